#include "cli/cli.h"
#include "platform/memory.h"

// Under AddressSanitizer the tool records whole stacks for every allocation:
// the AV writer loads GStreamer, whose libraries have no frame pointers, and
// the quick unwinder would stop inside GLib where the suppressions of
// scripts/lsan.supp cannot match (GLib's abandoned first block of quarks).
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
#endif

int main(int argc, char** argv) {
  vist::KeepFreedPicturesForReuse();
  return vist::cli::Main(argc, argv);
}
