// Our baseline JPEG encoder against libjpeg-turbo's cjpeg at the same
// settings (baseline, no subsampling, quality 50 = the unscaled Annex K
// tables) on a 3840 x 1080 picture. cjpeg runs as a process on a PPM file,
// as a user would run it; the ratio of the two is printed at the end.
//   VIST_BENCH_PHOTO=path/to/photo.jpg  picture to scale up (default: a
//   synthetic textured picture)
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "image/image.h"
#include "image/imagefile.h"
#include "image/jpegencoder.h"
#include "platform/log.h"
#include "platform/memory.h"

namespace {

constexpr int kW = 3840, kH = 1080;

// CPU time in ms: this process (all its threads) or its finished children.
double ProcessCpuMs() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
double ChildrenCpuMs() {
  rusage u;
  getrusage(RUSAGE_CHILDREN, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

vist::Image& Picture() {
  static vist::Image img = [] {
    vist::Image p;
    const char* photo = std::getenv("VIST_BENCH_PHOTO");
    if (photo && vist::LoadImage(photo, p) && p.Scale(kW, kH)) return p;
    p.CreateRGB(kW, kH);
    uint32_t seed = 1;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        seed = seed * 1664525u + 1013904223u;
        uint8_t* px = p.Row(y) + x * 3;
        for (int c = 0; c < 3; ++c) px[c] = uint8_t((x / 7 + y / 5 + c * 60) % 200 + (seed >> 27));
      }
    return p;
  }();
  return img;
}

const std::string& PpmPath() {
  static std::string path = [] {
    std::string p = "/tmp/vist_bench_jpeg_" + std::to_string(getpid()) + ".ppm";
    FILE* f = std::fopen(p.c_str(), "wb");
    std::fprintf(f, "P6\n%d %d\n255\n", kW, kH);
    for (int y = 0; y < kH; ++y) std::fwrite(Picture().Row(y), 1, kW * 3, f);
    std::fclose(f);
    return p;
  }();
  return path;
}

void BM_OurEncoder(benchmark::State& state) {
  const vist::Image& img = Picture();
  std::vector<uint8_t> out(vist::JpegEncodeBound(kW, kH));
  size_t n = 0;
  const double cpu0 = ProcessCpuMs();
  for (auto _ : state) {
    std::vector<uint8_t> ycc = vist::ConvertToYCbCr(img);
    n = vist::EncodeJpeg(kW, kH, ycc.data(), out.data(), out.size());
    benchmark::DoNotOptimize(n);
  }
  state.counters["bytes"] = static_cast<double>(n);
  state.counters["cpu_ms"] = (ProcessCpuMs() - cpu0) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OurEncoder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Cjpeg(benchmark::State& state) {
  const std::string cmd = "cjpeg -baseline -sample 1x1 -quality 50 " + PpmPath() + " > " + PpmPath() + ".jpg";
  const double cpu0 = ChildrenCpuMs();
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("cjpeg failed");
  state.counters["cpu_ms"] = (ChildrenCpuMs() - cpu0) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Cjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      times[r.benchmark_name()] = r.GetAdjustedRealTime();
      auto c = r.counters.find("cpu_ms");
      if (c != r.counters.end()) cpu[r.benchmark_name()] = c->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times, cpu;
};

}  // namespace

int main(int argc, char** argv) {
  vist::KeepFreedPicturesForReuse();  // as the program does at start-up
  vist::SetLogSink([](const std::string&) {});
  benchmark::Initialize(&argc, argv);
  Picture();  // made once, outside every timing
  PpmPath();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.times["BM_OurEncoder/real_time"], theirs = reporter.times["BM_Cjpeg/real_time"];
  if (ours > 0 && theirs > 0)
    std::printf("our encoder / cjpeg time ratio: %.2f wall, %.2f CPU (target <= 2.0)\n", ours / theirs,
                reporter.cpu["BM_OurEncoder/real_time"] / reporter.cpu["BM_Cjpeg/real_time"]);
  std::remove(PpmPath().c_str());
  std::remove((PpmPath() + ".jpg").c_str());
  return 0;
}
