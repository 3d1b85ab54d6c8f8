// Rotate (bilinear), Smooth and Find Edges on a 1920 x 1080 picture, against
// OpenCV on the same picture: warpAffine (bilinear) and filter2D (3 x 3).
// Compare the times of each pair printed in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "image/image.h"
#include "processing/convolution.h"
#include "processing/edges.h"
#include "processing/geometric.h"
#include "processing/tone.h"
#include "bench_main.h"

#ifdef VIST_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kW = 1920, kH = 1080;

const vist::Image& Picture() {
  static vist::Image img = [] {
    vist::Image i;
    i.CreateRGB(kW, kH);
    std::mt19937 rng(7);
    for (int y = 0; y < kH; ++y) {
      uint8_t* p = i.Row(y);
      for (int x = 0; x < kW * 3; ++x) p[x] = static_cast<uint8_t>((x / 3 + y) % 200 + (rng() & 31));
    }
    return i;
  }();
  return img;
}

template <typename Fn>
void RunOurs(benchmark::State& state, Fn fn) {
  vist::Image work;
  for (auto _ : state) {
    state.PauseTiming();
    work.CopyFrom(Picture());
    state.ResumeTiming();
    fn(work);
    benchmark::DoNotOptimize(work.Pixels());
  }
}

void BM_Rotate_Ours(benchmark::State& s) {
  RunOurs(s, [](vist::Image& i) { vist::RotateImage(i, 5.0f); });
}
void BM_Smooth_Ours(benchmark::State& s) { RunOurs(s, vist::Smooth); }
void BM_FindEdges_Ours(benchmark::State& s) { RunOurs(s, vist::FindEdges); }
BENCHMARK(BM_Rotate_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Smooth_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindEdges_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef VIST_HAVE_OPENCV
cv::Mat PictureMat() {
  const vist::Image& img = Picture();
  return cv::Mat(kH, kW, CV_8UC3, img.Pixels(), img.RowStride()).clone();
}

void BM_Rotate_OpenCV(benchmark::State& state) {
  cv::Mat src = PictureMat(), dst;
  cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(kW / 2.0f, kH / 2.0f), -5.0, 1.0);
  for (auto _ : state) {
    cv::warpAffine(src, dst, m, src.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    benchmark::DoNotOptimize(dst.data);
  }
}

void BM_Smooth_OpenCV(benchmark::State& state) {
  cv::Mat src = PictureMat(), dst;
  cv::Mat k = (cv::Mat_<float>(3, 3) << 0.7f, 1, 0.7f, 1, 2, 1, 0.7f, 1, 0.7f) / 8.8f;
  for (auto _ : state) {
    cv::filter2D(src, dst, -1, k);
    benchmark::DoNotOptimize(dst.data);
  }
}

// The same chain as Find Edges: two absolute Sobel-like passes, their mean,
// grey, the sharpening pass and the threshold.
void BM_FindEdges_OpenCV(benchmark::State& state) {
  cv::Mat src = PictureMat(), a, b, grey, out;
  cv::Mat kx = (cv::Mat_<float>(3, 3) << -1, 0, 1, -2, 0, 2, -1, 0, 1);
  cv::Mat ky = (cv::Mat_<float>(3, 3) << 1, 2, 1, 0, 0, 0, -1, -2, -1);
  cv::Mat ks = (cv::Mat_<float>(3, 3) << -1, -1, -1, -1, 10, -1, -1, -1, -1) / 18.0f;
  for (auto _ : state) {
    cv::filter2D(src, a, CV_16S, kx);
    cv::filter2D(src, b, CV_16S, ky);
    cv::convertScaleAbs(a, a);
    cv::convertScaleAbs(b, b);
    cv::addWeighted(a, 0.5, b, 0.5, 0, a);
    cv::cvtColor(a, grey, cv::COLOR_RGB2GRAY);
    cv::filter2D(grey, out, -1, ks);
    cv::threshold(out, out, 10, 255, cv::THRESH_BINARY);
    benchmark::DoNotOptimize(out.data);
  }
}

// One 3 x 3 pass alone, for the kernel-to-kernel comparison.
void BM_Convolve_Ours(benchmark::State& s) {
  RunOurs(s, [](vist::Image& i) { vist::Convolve(i, {-1, 0, 1, -2, 0, 2, -1, 0, 1}, true, false); });
}
void BM_Convolve_OpenCV(benchmark::State& state) {
  cv::Mat src = PictureMat(), dst;
  cv::Mat k = (cv::Mat_<float>(3, 3) << -1, 0, 1, -2, 0, 2, -1, 0, 1);
  for (auto _ : state) {
    cv::filter2D(src, dst, CV_16S, k);
    cv::convertScaleAbs(dst, dst);
    benchmark::DoNotOptimize(dst.data);
  }
}

BENCHMARK(BM_Rotate_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Smooth_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindEdges_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Convolve_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Convolve_OpenCV)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

int main(int argc, char** argv) { return RunBenchmarksAsTheProgramRuns(argc, argv); }
