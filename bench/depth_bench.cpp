// Depth engine, matching and rendering on a 1920 x 1080 pair, against
// OpenCV's StereoSGBM on the same pair; ratios printed at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "depth/depth_engine.h"
#include "depth/match_depth.h"
#include "depth/match_walk.h"
#include "depth/render.h"
#include "platform/log.h"
#include "platform/memory.h"

#include "bench_main.h"

namespace {

using vist::Image;

// A textured scene of a few planes at different depths, and its right view.
struct Pair {
  Image left, right;
  Pair(int w, int h) {
    std::mt19937 rng(5);
    std::vector<uint8_t> tex(static_cast<size_t>(w + 64) * h * 3);
    for (auto& t : tex) t = static_cast<uint8_t>(rng() & 255);
    auto disparity = [&](int x, int y) { return (x > w / 3 && x < w / 2 && y > h / 4) ? 40 : (y > h * 2 / 3 ? 25 : 10); };
    left.CreateRGB(w, h);
    right.CreateRGB(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) {
          const int sx = x / 3 * 3;  // small blobs rather than pixel noise
          left.Row(y)[x * 3 + c] = tex[(static_cast<size_t>(y) * (w + 64) + sx) * 3 + c] / 2 + (x * 255 / w) / 2;
        }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int sx = x;
        for (int d = 60; d >= 0; --d)  // the nearest surface that lands on x
          if (x + d < w && disparity(x + d, y) == d) {
            sx = x + d;
            break;
          }
        for (int c = 0; c < 3; ++c) right.Row(y)[x * 3 + c] = left.Row(y)[sx * 3 + c];
      }
  }
};

Pair& TestPair() {
  static Pair p(1920, 1080);
  return p;
}

std::map<std::string, double>& Times() {
  static std::map<std::string, double> t;
  return t;
}

void BM_StereoSGBM(benchmark::State& state) {
  Pair& p = TestPair();
  cv::Mat l(p.left.Height(), p.left.Width(), CV_8UC3, p.left.Pixels(), p.left.RowStride());
  cv::Mat r(p.right.Height(), p.right.Width(), CV_8UC3, p.right.Pixels(), p.right.RowStride());
  auto sgbm = cv::StereoSGBM::create(0, 192, 5);
  cv::Mat disp;
  for (auto _ : state) sgbm->compute(l, r, disp);
}
BENCHMARK(BM_StereoSGBM)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_CreateDepthmap(benchmark::State& state) {
  Pair& p = TestPair();
  for (auto _ : state) {
    state.PauseTiming();
    Image l, r;
    l.CopyFrom(p.left);
    r.CopyFrom(p.right);
    state.ResumeTiming();
    vist::CreateDepthmap(l, r, true, false);
  }
}
BENCHMARK(BM_CreateDepthmap)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// "Create Depthmap" with a range of 15 % of the width (288 pixels here, wider
// than SGBM's 192 disparities): arg 0 the grey map only, 1 also the disparity
// in pixels, 2 the disparity with the left-right check.
void BM_CreateDepthmapWideRange(benchmark::State& state) {
  Pair& p = TestPair();
  vist::DepthmapSettings settings;
  settings.searchFraction = 0.15f;
  settings.lrCheck = state.range(0) == 2;
  static const char* const kLabels[] = {"grey map", "disparity", "disparity, left-right check"};
  state.SetLabel(kLabels[state.range(0)]);
  for (auto _ : state) {
    state.PauseTiming();
    Image l, r;
    l.CopyFrom(p.left);
    r.CopyFrom(p.right);
    vist::DepthmapPrecise precise;
    state.ResumeTiming();
    vist::CreateDepthmap(l, r, true, false, settings, state.range(0) > 0 ? &precise : nullptr);
  }
}
BENCHMARK(BM_CreateDepthmapWideRange)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2.0)
    ->UseRealTime();

void BM_EnginePasses(benchmark::State& state) {
  Pair& p = TestPair();
  for (auto _ : state) {
    state.PauseTiming();
    Image l, r;
    l.CopyFrom(p.left);
    r.CopyFrom(p.right);
    vist::Functions engine;
    vist::CDMS req;
    req.imageA = &l;
    req.imageB = &r;
    req.algorithmType = 1;
    state.ResumeTiming();
    vist::RunDepthEngine(req, engine, true);
  }
}
BENCHMARK(BM_EnginePasses)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

Image& TestDepth() {
  static Image d = [] {
    Image l, r;
    l.CopyFrom(TestPair().left);
    r.CopyFrom(TestPair().right);
    vist::CreateDepthmap(l, r, true, false);
    return r;
  }();
  return d;
}

// Option 2 with the given form of the walk (-1: the one the program picks).
void MatchOption2(benchmark::State& state, int form) {
  using vist::depthkernel::kMatchWalkForms;
  Image& d = TestDepth();
  const int chosen = form < 0 ? kMatchWalkForms.Chosen() : form;
  const vist::cpu::FamilyBase::Force forced(kMatchWalkForms, chosen);
  state.SetLabel(kMatchWalkForms.FormName(chosen));
  for (auto _ : state) {
    state.PauseTiming();
    Image m;
    m.CopyFrom(d);
    state.ResumeTiming();
    vist::MatchDepthMap(TestPair().left, m, 2, true);
  }
}

void BM_MatchDepthMapOption2(benchmark::State& state) { MatchOption2(state, -1); }
BENCHMARK(BM_MatchDepthMapOption2)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The same with the eight-lane walk that machines without AVX-512 run.
void BM_MatchDepthMapOption2EightLanes(benchmark::State& state) {
  using vist::depthkernel::kMatchWalkForms;
  const int avx2 = kMatchWalkForms.Find("columns8-avx2");
  MatchOption2(state, avx2 >= 0 && vist::cpu::Supports(kMatchWalkForms.FormNeeds(avx2)) ? avx2
                                                                                         : kMatchWalkForms.Find("columns8"));
}
BENCHMARK(BM_MatchDepthMapOption2EightLanes)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_Make3D(benchmark::State& state) {
  Image& d = TestDepth();
  vist::Make3DSettings settings;
  settings.magnitude = 0.2f;
  for (auto _ : state) {
    Image out;
    vist::Make3D(TestPair().left, out, d, settings, false, true);
  }
}
BENCHMARK(BM_Make3D)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Collects the mean real time per run of each benchmark and prints the
// ratios against StereoSGBM of this very run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) Times()[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // Each time against SGBM's of the same kind (a single run, or the mean
    // or median of repetitions).
    const std::string sgbmName = "BM_StereoSGBM/min_time:2.000/real_time";
    bool header = false;
    for (auto& [name, t] : Times()) {
      const size_t at = name.find("real_time");
      if (name.find("SGBM") != std::string::npos || at == std::string::npos) continue;
      const std::string kind = name.substr(at + 9);
      if (kind != "" && kind != "_mean" && kind != "_median") continue;
      const auto sgbm = Times().find(sgbmName + kind);
      if (sgbm == Times().end() || sgbm->second <= 0) continue;
      if (!header) std::printf("\nRatios to StereoSGBM (same run, lower is faster):\n");
      header = true;
      std::printf("  %-50s %.3f  (%.1f ms)\n", name.c_str(), t / sgbm->second, t);
      if (name == "BM_CreateDepthmap/min_time:2.000/real_time" + kind && kind.empty())
        PrintSummaryRow("Create Depthmap 1080p / OpenCV StereoSGBM", Figure("%.2fx", t / sgbm->second), "<= 1.0x");
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  vist::KeepFreedPicturesForReuse();  // as the program does at start-up
  if (!LimitBenchmarkThreads()) return 2;
  benchmark::Initialize(&argc, argv);
  vist::SetLogSink([](const std::string&) {});  // the render's step lines would bury the table
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return 0;
}
