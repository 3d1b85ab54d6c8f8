// Under AddressSanitizer these tests record whole stacks for every
// allocation: GStreamer and GLib have no frame pointers, so the quick
// unwinder stops inside GLib and the block of quarks GLib abandons when
// GStreamer starts could not be told from a leak of ours, nor matched by the
// suppressions in scripts/lsan.supp.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
#endif
