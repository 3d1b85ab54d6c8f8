// Per-frame cost of converting a 3840 x 1080 "Parallel" picture (fast) into
// other layouts, against FFmpeg's stereo3d filter on the same raw frame and
// against the memory floor (one memcpy of the pair).
//
// FFmpeg's per-frame cost is taken from a 60- and a 300-frame run of the
// same frame (the difference divided by 240), so its start-up drops out.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "image/image.h"
#include "platform/clock.h"
#include "stereo/catalogue.h"
#include "stereo/stereo.h"
#include "platform/memory.h"

using namespace vist;

namespace {

constexpr int kW = 3840, kH = 1080;

struct Target {
  int id;
  const char* ffmpegOut;  // stereo3d output for the same conversion
};
const Target kTargets[] = {
    {kAboveBelow, "ab2l"}, {kInterlaced, "irl"}, {kDLP3D, "chl"}, {kColourAnaglyph, "arcc"}, {kGreyAnaglyph, "arcg"},
};

Image& Source() {
  static Image img = [] {
    Image i;
    i.CreateRGB(kW, kH);
    uint32_t s = 12345;
    for (int y = 0; y < kH; ++y) {
      uint8_t* p = i.Row(y);
      for (int x = 0; x < kW * 3; ++x) {
        s = s * 1664525u + 1013904223u;
        p[x] = static_cast<uint8_t>((x / 3 + y) / 8 + (s >> 28));
      }
    }
    return i;
  }();
  return img;
}

void BM_MemoryFloor(benchmark::State& state) {
  const Image& src = Source();
  std::vector<uint8_t> dst(src.DataLength());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.Pixels(), dst.size());
    benchmark::DoNotOptimize(dst.data());
  }
}

void BM_Convert(benchmark::State& state, int id) {
  const Image& src = Source();
  Image l, r, out;
  float aspect = 0;
  for (auto _ : state) {
    if (!Decode3DImage(src, l, r, kParallel, true) || !Encode3DImage(aspect, l, out, nullptr, r, id, true))
      state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(out.Pixels());
  }
}

// Collects the real time per iteration of every run, in milliseconds.
class Collector : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ms;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) ms[r.run_name.function_name] = r.GetAdjustedRealTime();  // in the unit asked for: ms
    ConsoleReporter::ReportRuns(runs);
  }
};

double RunFFmpeg(const std::string& raw, const char* out, int frames) {
  char cmd[1024];
  std::snprintf(cmd, sizeof cmd,
                "ffmpeg -nostdin -loglevel error -f rawvideo -pix_fmt rgb24 -s %dx%d -stream_loop %d -i %s "
                "-vf stereo3d=sbsl:%s -f null - 2>/dev/null",
                kW, kH, frames - 1, raw.c_str(), out);
  int64_t t0 = NowMs();
  if (std::system(cmd) != 0) return -1;
  return static_cast<double>(NowMs() - t0);
}

}  // namespace

int main(int argc, char** argv) {
  vist::KeepFreedPicturesForReuse();  // as the program does at start-up
  benchmark::RegisterBenchmark("floor/memcpy_pair", BM_MemoryFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
  for (const Target& t : kTargets)
    benchmark::RegisterBenchmark(("convert/" + NameOfID(t.id)).c_str(), BM_Convert, t.id)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);

  // The same frame for FFmpeg.
  std::string raw = "/tmp/vistereon_stereo_bench.rgb";
  if (FILE* f = std::fopen(raw.c_str(), "wb")) {
    const Image& src = Source();
    for (int y = 0; y < kH; ++y) std::fwrite(src.Row(y), 1, kW * 3, f);
    std::fclose(f);
  }
  const double floor = collector.ms["floor/memcpy_pair"];
  std::printf("\n%-18s %10s %10s %12s %12s\n", "layout", "ours ms", "ffmpeg ms", "ours/ffmpeg", "ours/floor");
  for (const Target& t : kTargets) {
    double ours = collector.ms["convert/" + NameOfID(t.id)];
    double t60 = RunFFmpeg(raw, t.ffmpegOut, 60), t300 = RunFFmpeg(raw, t.ffmpegOut, 300);
    double ff = (t60 < 0 || t300 < 0) ? -1 : (t300 - t60) / 240.0;
    std::printf("%-18s %10.3f %10.3f %12.2f %12.2f   (stereo3d %s)\n", NameOfID(t.id).c_str(), ours, ff,
                ff > 0 ? ours / ff : 0.0, floor > 0 ? ours / floor : 0.0, t.ffmpegOut);
  }
  std::printf("memory floor (memcpy of the pair): %.3f ms\n", floor);
  std::remove(raw.c_str());
  return 0;
}
