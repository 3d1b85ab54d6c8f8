// The main of a benchmark program that needs nothing of its own: the process
// set up as the program sets itself up at start-up, then the benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include "platform/memory.h"

inline int RunBenchmarksAsTheProgramRuns(int argc, char** argv) {
  vist::KeepFreedPicturesForReuse();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
