// Under AddressSanitizer the batch tests record whole stacks for every
// allocation: video output runs through GStreamer and GLib, which have no
// frame pointers, so the quick unwinder stops inside GLib and their
// process-long caches could not be matched by scripts/lsan.supp.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
#endif
