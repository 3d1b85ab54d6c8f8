// Eight-tile rendering of the project's real photograph with the depth map
// "Create Depthmap" makes of it (sharp depth edges: wide holes to fill)
// against the same job with a smooth depth map (almost no holes), for each
// form of the hole-filling kernel this CPU runs. One thread unless
// VISTEREON_THREADS says otherwise; the two jobs are timed interleaved.
// Arguments: rounds (3), magnitude (2.0), the one form to time (all).
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "depth/depth_engine.h"
#include "depth/render.h"
#include "image/imagefile.h"
#include "platform/cpu_kernels.h"
#include "platform/log.h"
#include "platform/memory.h"
#include "platform/threads.h"

#include "bench_main.h"

namespace {

using vist::Image;

std::string TestData(const char* name) {
  char exe[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  const std::filesystem::path p = std::filesystem::path(exe).parent_path() / "../../../shared/testdata/real" / name;
  return std::filesystem::exists(p) ? p.string() : "";
}

double EightTilesSeconds(const Image& picture, const Image& depth, float magnitude) {
  vist::Make3DSettings s;
  s.magnitude = magnitude;
  s.centre = 1;
  s.backgroundLevel = 255;
  s.mode = vist::kEightTileMode;
  Image out;
  const double t0 = ProcessCpuSeconds();
  vist::Make3D_Wrapper(picture, out, depth, s, false, true);
  return ProcessCpuSeconds() - t0;
}

// Three passes of a (2r+1)-wide box blur each way: the same depths with
// their edges spread over about 6r pixels, so the warp stretches the picture
// where the sharp map tears it open.
Image Blurred(const Image& depth, int r) {
  Image out;
  out.CopyFrom(depth);
  const int w = out.Width(), h = out.Height(), bpp = out.BytesPerPixel();
  std::vector<int> line;
  for (int pass = 0; pass < 6; ++pass) {
    const bool across = pass % 2 == 0;
    const int lines = across ? h : w, len = across ? w : h;
    line.resize(static_cast<size_t>(len));
    for (int i = 0; i < lines; ++i)
      for (int c = 0; c < bpp; ++c) {
        auto at = [&](int k) -> uint8_t& {
          return across ? out.Row(i)[static_cast<size_t>(k) * bpp + c] : out.Row(k)[static_cast<size_t>(i) * bpp + c];
        };
        for (int k = 0; k < len; ++k) line[static_cast<size_t>(k)] = at(k);
        for (int k = 0; k < len; ++k) {
          int sum = 0;
          for (int j = -r; j <= r; ++j) sum += line[static_cast<size_t>(std::clamp(k + j, 0, len - 1))];
          at(k) = static_cast<uint8_t>(sum / (2 * r + 1));
        }
      }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  vist::KeepFreedPicturesForReuse();
  vist::SetLogSink([](const std::string&) {});
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const float magnitude = argc > 2 ? static_cast<float>(std::atof(argv[2])) : 2.0f;
  if (std::getenv(vist::kThreadsVariable)) {
    if (!LimitBenchmarkThreads()) return 2;
  } else {
    vist::LimitThreads(1);
  }
  const std::string left = TestData("photo_left.jpg"), right = TestData("photo_right.jpg");
  Image picture, depth, other;
  if (left.empty() || right.empty() || !vist::LoadImage(left, picture) || !vist::LoadImage(right, other)) {
    std::printf("render_bench: the real photograph pair (shared/testdata/real) is not at hand; skipped\n");
    return 0;
  }
  depth.CopyFrom(other);
  Image guide;
  guide.CopyFrom(picture);
  if (!vist::CreateDepthmap(guide, depth, true, false)) {
    std::fprintf(stderr, "render_bench: Create Depthmap failed\n");
    return 1;
  }
  const Image smooth = Blurred(depth, 24);

  std::printf("Eight tiles of %dx%d, magnitude %.2f, %d thread(s), processor seconds, medians of %d interleaved rounds\n",
              picture.Width(), picture.Height(), magnitude, vist::ActiveThreads(), rounds);
  std::printf("%-28s %12s %12s %8s\n", "hole filling form", "wide holes s", "smooth s", "ratio");
  const vist::cpu::FamilyBase* family = vist::cpu::FindFamily("depth.fill_holes");
  const std::vector<int> forms = family ? family->Runnable() : std::vector<int>{-1};
  const std::string only = argc > 3 ? argv[3] : "";
  for (int form : forms) {
    if (family && !only.empty() && only != family->FormName(form)) continue;
    std::vector<double> wide, flat;
    {
      std::unique_ptr<vist::cpu::FamilyBase::Force> forced;
      if (family) forced = std::make_unique<vist::cpu::FamilyBase::Force>(*family, form);
      for (int r = 0; r < rounds; ++r) {
        wide.push_back(EightTilesSeconds(picture, depth, magnitude));
        flat.push_back(EightTilesSeconds(picture, smooth, magnitude));
      }
    }
    const double a = Median(wide), b = Median(flat);
    std::printf("%-28s %12.3f %12.3f %8.2f\n", family ? family->FormName(form) : "(single form)", a, b, a / b);
    if (!family || form == family->Chosen())
      std::printf("summary|Eight tiles 1200x795, wide holes / smooth depth map (%s)|%.2fx|<= 1.5x\n",
                  family ? family->FormName(form) : "single form", a / b);
  }
  return 0;
}
