// The automatic 2D-to-3D video conversion per 1080p frame, against doing one
// frame as a still: "Create Depthmap" on the frame and the one before it,
// then "Make 3D" of the frame from that depth map. The video side is the
// whole job (decoding, depth, rendering, encoding, writing) over a panning
// clip, divided by its frames. The ratio of this very run is printed at the
// end; above 1 the video path costs more per frame than the still one. Both
// sides are timed in processor seconds of every thread of the process.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "depth/depth_engine.h"
#include "depth/render.h"
#include "image/image.h"
#include "image/imagefile.h"
#include "platform/log.h"
#include "platform/memory.h"
#include "platform/uihost.h"
#include "video/compressor.h"
#include "video/vidtools.h"
#include "workflows/video_to3d.h"

#include "bench_main.h"

namespace {

constexpr int kW = 1920, kH = 1080, kFrames = 12, kPan = 3;

// The scene the camera pans over: the project's real stereo photograph (its
// left view, enlarged to cover the pan) where the test data is at hand,
// else smooth blobs over fine noise.
std::string PhotoPath() {
  char exe[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  // build/bench/<program> -> the repository's sibling shared/testdata.
  const std::filesystem::path p = std::filesystem::path(exe).parent_path() / "../../../shared/testdata/real/photo_left.jpg";
  return std::filesystem::exists(p) ? p.string() : "";
}

const vist::Image& World() {
  static vist::Image world = [] {
    const int w = kW + kPan * kFrames + 8;
    vist::Image img;
    if (const std::string photo = PhotoPath(); !photo.empty() && vist::LoadImage(photo, img)) {
      const int h = static_cast<int>(static_cast<long long>(img.Height()) * w / img.Width());
      if (img.Scale(w, std::max(h, kH), false)) {
        vist::Image cropped;
        if (vist::Image::CopyFromImagePart(img, cropped, w, kH, 0, (img.Height() - kH) / 2)) return cropped;
      }
    }
    img.CreateRGB(w, kH);
    std::mt19937 rng(5);
    for (int y = 0; y < kH; ++y) {
      uint8_t* p = img.Row(y);
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) {
          const int blob = static_cast<int>(96 + 80 * std::sin(x * 0.013 + c) * std::cos(y * 0.011 - c));
          p[x * 3 + c] = static_cast<uint8_t>(std::clamp(blob + static_cast<int>(rng() % 48) - 24, 0, 255));
        }
    }
    return img;
  }();
  return world;
}

vist::Image Frame(int n) {
  vist::Image f;
  vist::Image::CopyFromImagePart(World(), f, kW, kH, n * kPan, 0);
  return f;
}

// The clip, made once with the ffmpeg tool beside the benchmarks.
std::string Clip() {
  static std::string path = [] {
    const std::string dir = "bench-data";
    std::filesystem::create_directories(dir);
    const std::string clip = dir + "/to3d_pan_1080p_" + std::to_string(kFrames) + ".avi";
    if (std::filesystem::exists(clip)) return clip;
    const std::string raw = dir + "/to3d." + std::to_string(getpid()) + ".rgb";
    {
      std::ofstream out(raw, std::ios::binary);
      for (int n = 0; n < kFrames; ++n) {
        vist::Image f = Frame(n);
        for (int y = 0; y < kH; ++y) out.write(reinterpret_cast<const char*>(f.Row(y)), kW * 3);
      }
    }
    const std::string cmd = "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt rgb24 -s 1920x1080 -r 25 -i " + raw +
                            " -c:v mpeg4 -q:v 2 " + clip + ".tmp.avi && mv " + clip + ".tmp.avi " + clip;
    const int rc = std::system(cmd.c_str());
    std::filesystem::remove(raw);
    return rc == 0 ? clip : std::string();
  }();
  return path;
}

class QuietHost : public vist::UiHost {
 public:
  void ShowMessage(const std::string&, vist::MessageKind) override {}
  bool AskYesNo(const std::string&) override { return false; }
  void ProgressStart(const std::string&, int, void*) override {}
  bool ProgressStep(int) override { return false; }
  void ProgressEnd() override {}
};

// Both sides in processor seconds of the whole process (every thread: the
// decoder's and encoder's too), so a busy shared machine does not bend the
// comparison.
void BM_StillFramePerFrame(benchmark::State& state) {
  const vist::Image current = Frame(5), previous = Frame(4);
  vist::Make3DSettings settings;
  settings.magnitude = 0.5f;
  for (auto _ : state) {
    const double t0 = ProcessCpuSeconds();
    vist::Image left, right, out;
    left.CopyFrom(current);
    right.CopyFrom(previous);
    vist::CreateDepthmap(left, right, true, false);
    vist::Make3D_Wrapper(left, out, right, settings, false, true);
    benchmark::DoNotOptimize(out.Pixels());
    state.SetIterationTime(ProcessCpuSeconds() - t0);
  }
}
BENCHMARK(BM_StillFramePerFrame)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

void BM_VideoTo3DPerFrame(benchmark::State& state, int mode) {
  const std::string clip = Clip();
  if (clip.empty()) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  QuietHost host;
  vist::SetHost(&host);
  const std::string output = std::filesystem::temp_directory_path() / ("to3d_bench_" + std::to_string(getpid()) + ".avi");
  for (auto _ : state) {
    vist::VideoSlots video;
    vist::Image first;
    char err[vist::kVideoErrorSize] = {};
    int32_t length = 0;
    if (!video.OpenVideoForProcessing(length, clip.c_str(), first, vist::VIDEO_LEFT, err)) {
      state.SkipWithError(err);
      break;
    }
    vist::AutoTo3DJob job;
    job.output = output;
    job.encoderType = vist::ENCODER_MPEG4_AVI;
    job.mode = mode;
    const double t0 = ProcessCpuSeconds();
    const vist::Status done = vist::ConvertVideoTo3D(video, job);
    const double seconds = ProcessCpuSeconds() - t0;
    if (!done || job.framesWritten != kFrames) {
      state.SkipWithError("the conversion failed");
      break;
    }
    state.SetIterationTime(seconds / job.framesWritten);
  }
  std::filesystem::remove(output);
  vist::SetHost(nullptr);
}
BENCHMARK_CAPTURE(BM_VideoTo3DPerFrame, mode4, 4)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK_CAPTURE(BM_VideoTo3DPerFrame, mode1, 1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// Prints each video mode's time per frame as a ratio to the still frame's.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    double still = 0;
    for (auto& [name, t] : times_)
      if (name.find("BM_StillFramePerFrame") == 0) still = t;
    if (still <= 0) return;
    std::printf("\nProcessor seconds per 1080p frame as a ratio to a still frame's \"Create Depthmap\" + \"Make 3D\" "
                "(%.2f s; same run, lower is cheaper):\n",
                still / 1000);
    for (auto& [name, t] : times_)
      if (name.find("BM_VideoTo3DPerFrame") == 0) {
        std::printf("  %-45s %.3f  (%.2f s a frame)\n", name.c_str(), t / still, t / 1000);
        const bool motion = name.find("mode4") != std::string::npos;
        PrintSummaryRow(std::string("2D-to-3D video per 1080p frame / still frame (") + (motion ? "motion depth" : "frame shift") + ")",
                        Figure("%.2fx", t / still), "<= 1.0x");
      }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  vist::KeepFreedPicturesForReuse();  // as the program does at start-up
  if (!LimitBenchmarkThreads()) return 2;
  benchmark::Initialize(&argc, argv);
  vist::SetLogSink([](const std::string&) {});
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  return 0;
}
