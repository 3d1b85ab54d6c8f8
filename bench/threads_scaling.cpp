// How whole operations scale from one worker thread to two (or to the count
// given as the first argument): wall-clock medians of interleaved runs on a
// 1920 x 1080 side-by-side pair, each operation's own scaling printed as a
// table. Run on an otherwise idle machine for meaningful figures.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "depth/depth_engine.h"
#include "depth/render.h"
#include "image/fileformats.h"
#include "image/image.h"
#include "image/imagefile.h"
#include "platform/log.h"
#include "platform/memory.h"
#include "platform/threads.h"
#include "processing/edges.h"
#include "processing/tone.h"
#include "stereo/catalogue.h"
#include "stereo/stereo.h"

#include "bench_main.h"

namespace {

using vist::Image;

// Smooth blobs over fine noise, and the same shifted: a pair with depth.
Image Texture(int w, int h, int shift) {
  Image img;
  img.CreateRGB(w, h);
  // The fixed seed gives both calls the same noise, so the left and right pictures differ only by
  // the shift.
  std::mt19937 rng(9);
  // Each noise row is 64 columns wider than the picture, so a column moved right by the shift
  // still finds noise of its own row.
  std::vector<uint8_t> noise(static_cast<size_t>(w + 64) * h);
  for (auto& n : noise) n = static_cast<uint8_t>(rng() & 63);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The comparison yields 0 or 1, so only a block in the middle third of the width, below the
      // top third, moves. With shift 24, pixel (700, 400) samples column 724, while (100, 400)
      // stays at 100. The clamp keeps the index inside the noise row for larger shifts.
      const int sx = std::min(w + 63, x + shift * (y > h / 3 && x > w / 3 && x < w * 2 / 3));
      for (int c = 0; c < 3; ++c)
        img.Row(y)[x * 3 + c] = static_cast<uint8_t>(((sx / 37 + y / 29 + c) % 5) * 40 + noise[y * (w + 64) + sx]);
    }
  return img;
}

// Elapsed time on a clock that never steps back, so work spread over several threads counts once
// and a speed-up shows.
double Seconds(const std::function<void()>& run) {
  const auto t0 = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  vist::KeepFreedPicturesForReuse();
  // An empty sink drops log lines, which would otherwise mix with the table.
  vist::SetLogSink([](const std::string&) {});
  int many = 2;
  if (argc > 1 && !vist::ParseThreadCount(argv[1], many)) {
    std::fprintf(stderr, "usage: %s [THREADS]\n", argv[0]);
    return 2;
  }
  const Image left = Texture(1920, 1080, 0), right = Texture(1920, 1080, 24);
  Image sbs;
  float aspect = 0;
  // The first two operations decode this picture, so without it there is nothing to measure.
  if (!vist::Encode3DImage(aspect, left, sbs, nullptr, right, vist::kParallel, false)) return 1;
  // The process number keeps two runs at once from writing the same file.
  const std::string jpeg = "/tmp/vistereon_threads_scaling_" + std::to_string(::getpid()) + ".jpg";

  struct Op {
    const char* name;
    std::function<void()> run;
  };
  // The operations capture the inputs above by reference and build their own outputs, so each
  // round starts from the same state. Picture copies and allocation are part of the time.
  const std::vector<Op> ops = {
      {"side-by-side to colour anaglyph", [&] {
         Image l, r, out;
         float a = 0;
         (void)vist::Decode3DImage(sbs, l, r, vist::kParallel, false);
         (void)vist::Encode3DImage(a, l, out, nullptr, r, vist::kColourAnaglyph, false);
       }},
      {"side-by-side to above/below", [&] {
         Image l, r, out;
         float a = 0;
         (void)vist::Decode3DImage(sbs, l, r, vist::kParallel, false);
         (void)vist::Encode3DImage(a, l, out, nullptr, r, vist::kAboveBelow, false);
       }},
      {"Smooth 1080p", [&] {
         Image img;
         // Smooth changes its picture in place, so it gets a fresh copy; otherwise later rounds
         // would smooth an already smoothed one.
         img.CopyFrom(left);
         vist::Smooth(img);
       }},
      {"Find Edges 1080p", [&] {
         Image img;
         img.CopyFrom(left);
         vist::FindEdges(img);
       }},
      {"JPEG save 1080p", [&] { (void)vist::SaveImage(jpeg, left, vist::kFormatJpeg); }},
      {"Create Depthmap 1080p", [&] {
         Image l, r;
         l.CopyFrom(left);
         r.CopyFrom(right);
         vist::CreateDepthmap(l, r, true, false);
       }},
      {"Make 3D 1080p", [&] {
         Image out;
         vist::Make3DSettings s;
         s.magnitude = 0.5f;
         vist::Make3D(left, out, right, s, false, true);
       }},
  };
  constexpr int kRounds = 5;
  std::printf("Wall-clock medians of %d interleaved runs, 1 thread against %d\n", kRounds, many);
  std::printf("%-34s %12s %12s %9s\n", "operation", "1 thread ms", "threads ms", "speed-up");
  for (const Op& op : ops) {
    std::vector<double> one, all;
    for (int r = 0; r < kRounds; ++r) {
      // The limit stays in force until it is set again, so it is set before each run. Alternating
      // the two counts lets a drift in machine load touch both alike.
      vist::LimitThreads(1);
      one.push_back(Seconds(op.run));
      vist::LimitThreads(many);
      all.push_back(Seconds(op.run));
    }
    // A median lets one disturbed round pass without bending the figure. With 80 ms against 50 ms
    // the last column shows 1.60x; below 1 the extra threads cost time.
    const double a = Median(one), b = Median(all);
    std::printf("%-34s %12.1f %12.1f %8.2fx\n", op.name, a * 1000, b * 1000, a / b);
  }
  std::remove(jpeg.c_str());
  return 0;
}
