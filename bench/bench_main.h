// The main of a benchmark program that needs nothing of its own: the process
// set up as the program sets itself up at start-up, then the benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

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

// Processor seconds of the whole process, every thread included: on a shared
// machine it is what a job cost, whatever else ran.
inline double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One row of the table `make bench` prints at the end (scripts/run-benchmarks.sh
// gathers these lines from every benchmark): the job, what this run measured
// and the figure aimed at.
inline void PrintSummaryRow(const std::string& job, const std::string& measured, const std::string& target) {
  std::printf("summary|%s|%s|%s\n", job.c_str(), measured.c_str(), target.c_str());
}

inline std::string Figure(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The console report, keeping each benchmark's time (in its display unit)
// by full name for the ratios printed after it.
class KeepingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  // The time of the first benchmark whose name starts with prefix, 0 if none ran.
  double Time(const std::string& prefix) const {
    for (const auto& [name, t] : times)
      if (name.rfind(prefix, 0) == 0) return t;
    return 0;
  }
  std::map<std::string, double> times;
};

inline int RunBenchmarksAsTheProgramRuns(int argc, char** argv) {
  vist::KeepFreedPicturesForReuse();
  if (!LimitBenchmarkThreads()) return 2;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
