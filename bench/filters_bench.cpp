// Smooth, one 3 x 3 pass, levels with gamma, Find Edges and Rotate on a
// 1920 x 1080 picture, against OpenCV doing the same job on the same
// picture: filter2D, a lookup table, the same chain of steps, warpAffine.
// Interleaved pairs, medians of the per-round ratios (bench/pairs.h), OpenCV
// on one thread; run pinned to one core:
//   taskset -c 1 build/bench/bench_filters_bench
// Our operations work in place: each round first copies the picture into the
// working one, untimed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "image/image.h"
#include "pairs.h"
#include "platform/cpu_kernels.h"
#include "platform/memory.h"
#include "processing/building_blocks.h"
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

vist::Image MakePicture(int channels) {
  vist::Image i;
  if (channels == 4) i.CreateRGBA(kW, kH);
  else i.CreateRGB(kW, kH);
  std::mt19937 rng(7);
  for (int y = 0; y < kH; ++y) {
    uint8_t* p = i.Row(y);
    for (int x = 0; x < kW * channels; ++x) p[x] = static_cast<uint8_t>((x / channels + y) % 200 + (rng() & 31));
  }
  return i;
}

void CopyInto(const vist::Image& from, vist::Image& to) {
  const size_t rowBytes = static_cast<size_t>(from.Width()) * from.BytesPerPixel();
  for (int y = 0; y < from.Height(); ++y) std::memcpy(to.Row(y), from.Row(y), rowBytes);
}

constexpr int kLevelMin = 12, kLevelMax = 235;
constexpr float kGamma = 1.4f;

}  // namespace

int main() {
  vist::KeepFreedPicturesForReuse();  // as the program does at start-up
  // VIST_BENCH_FORM=family:form runs that form of a kernel family throughout
  // (forms compared in whole operations).
  std::unique_ptr<vist::cpu::FamilyBase::Force> forced;
  if (const char* e = std::getenv("VIST_BENCH_FORM")) {
    const std::string spec = e;
    const size_t colon = spec.find(':');
    const vist::cpu::FamilyBase* family = vist::cpu::FindFamily(spec.substr(0, colon));
    const int form = family && colon != std::string::npos ? family->Find(spec.substr(colon + 1)) : -1;
    if (form < 0 || !vist::cpu::Supports(family->FormNeeds(form))) {
      std::fprintf(stderr, "no runnable form %s\n", e);
      return 2;
    }
    forced = std::make_unique<vist::cpu::FamilyBase::Force>(*family, form);
    std::printf("forced %s\n", e);
  }
  const int rounds = vist::bench::Rounds(30);
  const vist::Image picture = MakePicture(3);
  vist::Image work;
  work.CopyFrom(picture);
  const auto prepare = [&] { CopyInto(picture, work); };
  struct Job {
    const char* name;
    std::function<void(vist::Image&)> ours;
    std::function<void()> peer;
  };
#ifdef VIST_HAVE_OPENCV
  cv::setNumThreads(1);
  const cv::Mat src = cv::Mat(kH, kW, CV_8UC3, picture.Pixels(), picture.RowStride()).clone();
  cv::Mat dst, a, b, grey;
  const cv::Mat smoothK = (cv::Mat_<float>(3, 3) << 0.7f, 1, 0.7f, 1, 2, 1, 0.7f, 1, 0.7f) / 8.8f;
  const cv::Mat kx = (cv::Mat_<float>(3, 3) << -1, 0, 1, -2, 0, 2, -1, 0, 1);
  const cv::Mat ky = (cv::Mat_<float>(3, 3) << 1, 2, 1, 0, 0, 0, -1, -2, -1);
  const cv::Mat ks = (cv::Mat_<float>(3, 3) << -1, -1, -1, -1, 10, -1, -1, -1, -1) / 18.0f;
  const cv::Mat rotation = cv::getRotationMatrix2D(cv::Point2f(kW / 2.0f, kH / 2.0f), -5.0, 1.0);
  const Job jobs[] = {
      {"Smooth", [](vist::Image& i) { vist::Smooth(i); }, [&] { cv::filter2D(src, dst, -1, smoothK); }},
      {"one 3x3 pass (absolute)",
       [](vist::Image& i) { vist::Convolve(i, {-1, 0, 1, -2, 0, 2, -1, 0, 1}, true, false); },
       [&] {
         cv::filter2D(src, a, CV_16S, kx);
         cv::convertScaleAbs(a, dst);
       }},
      {"levels and gamma", [](vist::Image& i) { vist::GammaLevels(i, kLevelMin, kLevelMax, kGamma); },
       [&] {
         // The same job as a lookup table built per call.
         cv::Mat lut(1, 256, CV_8U);
         for (int v = 0; v < 256; ++v) {
           const double level = std::clamp(v - kLevelMin, 0, 255) * 255.0 / (kLevelMax - kLevelMin);
           lut.at<uint8_t>(v) = cv::saturate_cast<uint8_t>(255.0 * std::pow(std::min(level, 255.0) / 255.0, 1 / kGamma));
         }
         cv::LUT(src, lut, dst);
       }},
      // The same chain as Find Edges: two absolute edge passes, their mean,
      // grey, the sharpening pass and the threshold.
      {"Find Edges", vist::FindEdges,
       [&] {
         cv::filter2D(src, a, CV_16S, kx);
         cv::filter2D(src, b, CV_16S, ky);
         cv::convertScaleAbs(a, a);
         cv::convertScaleAbs(b, b);
         cv::addWeighted(a, 0.5, b, 0.5, 0, a);
         cv::cvtColor(a, grey, cv::COLOR_RGB2GRAY);
         cv::filter2D(grey, dst, -1, ks);
         cv::threshold(dst, dst, 10, 255, cv::THRESH_BINARY);
       }},
      {"Rotate 5 degrees (bilinear)", [](vist::Image& i) { vist::RotateImage(i, 5.0f); },
       [&] { cv::warpAffine(src, dst, rotation, src.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT); }},
  };
  std::printf("%dx%d RGB, %d interleaved rounds, medians\n\n", kW, kH, rounds);
  vist::bench::PrintPairHeader("OpenCV");
  for (const Job& job : jobs) {
    const vist::bench::PairResult r = vist::bench::MeasurePairs(rounds, prepare, [&] { job.ours(work); }, job.peer);
    vist::bench::PrintPair(job.name, r);
    PrintSummaryRow(std::string(job.name) + " 1080p / OpenCV", Figure("%.2fx", r.ratio), "<= 1.0x");
  }
#endif
  // Our own operations on a picture with alpha, against a memcpy of it.
  const vist::Image withAlpha = MakePicture(4);
  vist::Image workAlpha;
  workAlpha.CopyFrom(withAlpha);
  std::vector<uint8_t> floorDst(withAlpha.DataLength());
  std::printf("\nwith alpha (4 channels), against a memcpy of the picture\n");
  vist::bench::PrintPairHeader("memcpy");
  const std::pair<const char*, std::function<void(vist::Image&)>> own[] = {
      {"Smooth", [](vist::Image& i) { vist::Smooth(i); }},
      {"levels and gamma", [](vist::Image& i) { vist::GammaLevels(i, kLevelMin, kLevelMax, kGamma); }},
      {"Find Edges", vist::FindEdges},
  };
  for (const auto& [name, fn] : own) {
    const vist::bench::PairResult r = vist::bench::MeasurePairs(
        rounds, [&] { CopyInto(withAlpha, workAlpha); }, [&] { fn(workAlpha); },
        [&] {
          std::memcpy(floorDst.data(), withAlpha.Pixels(), floorDst.size());
          asm volatile("" : : "r"(floorDst.data()) : "memory");
        });
    vist::bench::PrintPair(name, r);
  }
  std::printf("\npeak resident memory %.1f MiB\n", vist::bench::PeakRssMiB());
  return 0;
}
