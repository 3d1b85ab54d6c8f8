// Under AddressSanitizer these tests record whole stacks for every
// allocation: GStreamer and GLib have no frame pointers, so the quick
// unwinder stops inside GLib and the suppressions in scripts/lsan.supp
// (GLib's abandoned first block of quarks) could not be matched.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
#endif
