// Automatic alignment of a 1920 x 1080 still pair, with one OpenCV rotation
// of the same picture measured in the same run for scale.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "image/image.h"
#include "platform/log.h"
#include "processing/alignment/alignment.h"
#include "bench_main.h"

#ifdef VIST_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using vist::Image;

// Blobs of a few pixels over a finer grain: enough texture for both stages.
Image Picture(int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  // At 1920 x 1090 this is a 240 x 136 grid of random RGB cells, which the scaling below stretches
  // into blobs about 8 pixels wide.
  std::vector<uint8_t> coarse(static_cast<size_t>(w / 8) * (h / 8) * 3);
  // Staying at or below 219 leaves room for the grain: 219 + 31 = 250 still fits a byte, so bright
  // blobs do not wrap to black.
  for (auto& v : coarse) v = static_cast<uint8_t>(rng() % 220);
  Image img;
  img.CreateFromData(coarse.data(), false, w / 8, h / 8, (w / 8) * 3);
  img.Scale(w, h);
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < w * 3; ++i) img.Row(y)[i] = static_cast<uint8_t>(img.Row(y)[i] + rng() % 32);
  return img;
}

struct Pair {
  Image left, right;
};

// Built on the first call and shared by the benchmarks, which must not alter it. That call also
// silences the log for the rest of the process.
const Pair& Source() {
  static Pair p = [] {
    vist::SetLogSink([](const std::string&) {});
    Image base = Picture(1920, 1090, 5);
    Pair q;
    // The left view starts 8 rows lower in the base than the right, so row 100 of the base is row
    // 92 on the left and row 100 on the right. The base needs at least 1088 rows for this.
    Image::CopyFromImagePart(base, q.left, 1920, 1080, 0, 8);
    Image::CopyFromImagePart(base, q.right, 1920, 1080, 0, 0);
    return q;
  }();
  return p;
}

// The operations change their pictures in place, so each iteration restores both from the source
// with the clock paused; otherwise later iterations would start from an already aligned pair.
template <typename Run>
void OnFreshCopies(benchmark::State& state, Run run) {
  const Pair& src = Source();
  Image left, right;
  for (auto _ : state) {
    state.PauseTiming();
    left.CopyFrom(src.left);
    right.CopyFrom(src.right);
    state.ResumeTiming();
    benchmark::DoNotOptimize(run(left, right));
  }
}

void BM_AutoVerticalAlign(benchmark::State& state) {
  OnFreshCopies(state, [](Image& l, Image& r) { return vist::AutoVerticalAlign(l, r, true, false); });
}
BENCHMARK(BM_AutoVerticalAlign)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AutoRotate(benchmark::State& state) {
  OnFreshCopies(state, [](Image& l, Image& r) { return vist::AutoRotate(l, r, true, false); });
}
BENCHMARK(BM_AutoRotate)->Unit(benchmark::kMillisecond)->UseRealTime();

// One candidate of the full-size angle search: both views turned (by +0.25
// and -0.25 degrees) and compared.
void BM_RotationCandidate(benchmark::State& state) {
  OnFreshCopies(state, [](Image& l, Image& r) { return vist::SearchRotation(l, r, true, 0.5f, 0.5f, 1.0f); });
}
BENCHMARK(BM_RotationCandidate)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef VIST_HAVE_OPENCV
// One bilinear rotation of the same left picture by OpenCV.
void BM_OpenCVWarpAffine(benchmark::State& state) {
  const Image& left = Source().left;
  // The Mat borrows the picture's pixels without copying; they stay valid because the source pair
  // is static.
  cv::Mat src(left.Height(), left.Width(), CV_8UC3, left.Pixels(), left.RowStride());
  cv::Mat dst;
  const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f((left.Width() - 1) / 2.0f, (left.Height() - 1) / 2.0f), -0.25, 1.0);
  for (auto _ : state) {
    cv::warpAffine(src, dst, m, src.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    benchmark::DoNotOptimize(dst.data);
  }
}
BENCHMARK(BM_OpenCVWarpAffine)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

int main(int argc, char** argv) {
  vist::KeepFreedPicturesForReuse();
  if (!LimitBenchmarkThreads()) return 2;
  benchmark::Initialize(&argc, argv);
  KeepingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Looked up by prefix because the reported names carry suffixes such as "/real_time". A
  // benchmark that was filtered out or not built gives 0.
  const double rotate = reporter.Time("BM_AutoRotate"), warp = reporter.Time("BM_OpenCVWarpAffine");
  // Both times are in milliseconds: 400 against 8 prints "50 OpenCV rotations" and "0.40 s".
  if (rotate > 0)
    PrintSummaryRow("Automatic Rotate 1080p (seconds" + std::string(warp > 0 ? Figure("; %.0f OpenCV rotations", rotate / warp) : "") + ")",
                    Figure("%.2f s", rotate / 1000), "<= 0.5 s");
  return 0;
}
