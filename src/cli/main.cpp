#include "cli/cli.h"
#include "platform/memory.h"

int main(int argc, char** argv) {
  vist::KeepFreedPicturesForReuse();
  return vist::cli::Main(argc, argv);
}
