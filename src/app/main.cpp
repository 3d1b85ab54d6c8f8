/*
 * Sets up memory before RunProgram starts and returns its result.
 */
#include "app/startup.h"
#include "platform/memory.h"

int main(int argc, char** argv) {
  vist::KeepFreedPicturesForReuse();
  return vist::RunProgram(argc, argv);
}
