// Under AddressSanitizer the GUI tests record whole stacks for every
// allocation: the toolkit's libraries have no frame pointers, so the quick
// unwinder stops inside GLib and a leak of GTK's own could not be told from
// one of ours, nor matched by the suppressions in scripts/lsan.supp.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
#endif
