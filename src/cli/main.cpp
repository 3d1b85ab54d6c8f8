#include "cli/cli.h"
#include "platform/memory.h"

#include <cstdlib>

// Under AddressSanitizer the tool records whole stacks for every allocation:
// with --decoder system or the AV writer it starts GStreamer, whose libraries
// and GLib have no frame pointers; the quick unwinder would stop inside GLib,
// and the block of quarks GLib abandons then could be matched by no
// suppression narrower than "everything GLib allocates" (scripts/lsan.supp).
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
#endif

int main(int argc, char** argv) {
#if defined(__SANITIZE_ADDRESS__)
  // With whole stacks on every allocation, Mesa's llvmpipe deadlocks: its JIT
  // allocates while it holds the unwinder's lock, and the sanitizer then
  // unwinds, waiting for that lock. `show` draws with softpipe instead (only
  // in a sanitizer build; a setting of the person's own stays).
  setenv("GALLIUM_DRIVER", "softpipe", 0);
#endif
  vist::KeepFreedPicturesForReuse();
  return vist::cli::Main(argc, argv);
}
