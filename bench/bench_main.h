// The main of a benchmark program that needs nothing of its own: the process
// set up as the program sets itself up at start-up, then the benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>

#include "platform/memory.h"
#include "platform/threads.h"

// VISTEREON_THREADS limits the worker threads as it does for the program.
inline bool LimitBenchmarkThreads() {
  if (vist::Status s = vist::LimitThreadsFromEnvironment(); !s) {
    std::fprintf(stderr, "%s\n", s.reason().c_str());
    return false;
  }
  return true;
}

inline int RunBenchmarksAsTheProgramRuns(int argc, char** argv) {
  vist::KeepFreedPicturesForReuse();
  if (!LimitBenchmarkThreads()) return 2;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
