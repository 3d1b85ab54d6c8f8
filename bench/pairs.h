// Interleaved pairs: our operation and its peer's run one after the other,
// round after round, so that whatever else the machine does at a moment
// weighs on both. The ratio of each round is taken and the median of the
// ratios reported, with the median time of each side.
//
// Run the benchmark pinned to one core (`taskset -c 1 bench_...`) to compare
// one core with one core; the peers are asked for one thread themselves.
// Rounds: VIST_BENCH_ROUNDS.
#pragma once

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace vist::bench {

// The clock of the pairs: CPU time of the process by default, which a shared
// machine's other work does not stretch (pinned to one core, it is the time
// the work took on that core); wall time with VIST_BENCH_CLOCK=wall (for runs
// on several cores).
inline double NowMsPrecise() {
  static const bool wall = [] {
    const char* e = std::getenv("VIST_BENCH_CLOCK");
    return e != nullptr && std::string(e) == "wall";
  }();
  if (wall)
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct PairResult {
  double oursMs = 0, peerMs = 0, ratio = 0;  // medians
};

// Rounds from VIST_BENCH_ROUNDS (default `fallback`).
inline int Rounds(int fallback) {
  const char* e = std::getenv("VIST_BENCH_ROUNDS");
  const int n = e ? std::atoi(e) : 0;
  return n > 0 ? n : fallback;
}

// prepare() runs untimed before each of our runs (a fresh copy of the input
// for an operation that works in place); a warm-up round goes first.
inline PairResult MeasurePairs(int rounds, const std::function<void()>& prepare, const std::function<void()>& ours,
                               const std::function<void()>& peer) {
  std::vector<double> o, p, r;
  for (int i = -1; i < rounds; ++i) {
    if (prepare) prepare();
    const double t0 = NowMsPrecise();
    ours();
    const double t1 = NowMsPrecise();
    peer();
    const double t2 = NowMsPrecise();
    if (i < 0) continue;
    o.push_back(t1 - t0);
    p.push_back(t2 - t1);
    r.push_back((t1 - t0) / std::max(t2 - t1, 1e-9));
  }
  return {Median(o), Median(p), Median(r)};
}

inline void PrintPairHeader(const char* peerName) {
  std::printf("%-34s %10s %10s %12s\n", "job", "ours ms", (std::string(peerName) + " ms").c_str(), "ours/peer");
}
inline void PrintPair(const std::string& job, const PairResult& r, const char* note = "") {
  std::printf("%-34s %10.3f %10.3f %12.2f  %s\n", job.c_str(), r.oursMs, r.peerMs, r.ratio, note);
  std::fflush(stdout);
}

// Peak resident memory of this process so far, in MiB.
inline double PeakRssMiB() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

}  // namespace vist::bench
