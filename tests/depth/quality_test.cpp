// How well "Create Depthmap" finds known disparities: a synthetic scene of
// planes and the Middlebury "Cones" pair with its ground truth.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

#include "depth/depth_engine.h"
#include "support/fixtures.h"

namespace vist {
namespace {

Image Load(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration. A file that can't
  // be opened yields no bytes.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  Image img;
  img.LoadFromBuffer(bytes.data(), bytes.size());
  return img;
}

// Disparity read back from the grey scale: zero at 127.5, s0 pixels at 0 and 255.
double Disparity(int grey, int width) {
  // Must stay in step with the range CreateDepthmap searches by default, a tenth of the width; 480
  // columns give 48.
  const int s0 = static_cast<int>(width * 0.1f);
  // The half puts the value in the middle of its grey step, since the map was cut to whole levels:
  // 127 reads back as exactly 0, and 159 at width 400 as about 10.04.
  return ((grey + 0.5) / 255.0 - 0.5) * 2 * s0;
}

// Share of known pixels (truth > 0) within 2 pixels of the truth.
double ShareWithin2(const Image& depth, const std::vector<int>& truth, const std::vector<bool>& known) {
  long good = 0, total = 0;
  const int w = depth.Width();
  for (int y = 0; y < depth.Height(); ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      if (!known[i]) continue;
      ++total;
      good += std::abs(Disparity(depth.Row(y)[x * depth.BytesPerPixel()], w) - truth[i]) <= 2.0;
    }
  // With no known pixel the share is 0, which fails the callers' thresholds instead of dividing by
  // zero.
  return total ? static_cast<double>(good) / total : 0;
}

TEST(DepthQuality, SyntheticPlanesAtKnownDisparities) {
  const int w = 480, h = 270;
  // Blobby texture, and a scene of three planes: background 4, a box 16, a floor 10.
  std::mt19937 rng(9);
  // Halving the coordinates below makes blobs of 2 x 2 pixels. The sum stays within a byte: at
  // most 127 from the texture and 99 from the ramp.
  std::vector<uint8_t> tex(static_cast<size_t>(w) * h * 3);
  for (auto& t : tex) t = rng() & 255;
  auto disparity = [&](int x, int y) { return (x > w / 3 && x < w / 2 && y > h / 4 && y < h * 3 / 4) ? 16 : (y > h * 3 / 4 ? 10 : 4); };
  Image left = test::MakeImage(w, h, 3, [&](int x, int y, int c) {
    return static_cast<uint8_t>(tex[((y / 2) * w + x / 2) * 3 + c] / 2 + x * 100 / w);
  });
  std::vector<int> truth(static_cast<size_t>(w) * h);
  std::vector<bool> known(truth.size());
  Image right = test::MakeImage(w, h, 3, [&](int x, int y, int c) {
    // Right column x shows the left point x + d whose own disparity is d. Trying large d first
    // lets the nearest surface win: in the box's rows, x = 150 finds 166 inside the box at 16
    // before the background at 154.
    for (int d = 20; d >= 0; --d)
      if (x + d < w && disparity(x + d, y) == d) return test::Px(left, x + d, y, c);
    // No surface lands here, as beside the box where background is uncovered, so the hole is
    // filled with the left view's own column.
    return test::Px(left, x, y, c);
  });
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      truth[static_cast<size_t>(y) * w + x] = disparity(x, y);
      // Known where the point is visible in the right view.
      const int d = disparity(x, y);
      bool visible = x - d >= 0;
      // A nearer surface landing on the same right column hides this point: background at x = 150
      // goes to column 146, but so does box column 162 with disparity 16.
      for (int e = d + 1; e <= 20 && visible; ++e)
        if (x - d + e < w && disparity(x - d + e, y) == e) visible = false;
      known[static_cast<size_t>(y) * w + x] = visible;
    }
  CreateDepthmap(left, right, true, false);
  const double share = ShareWithin2(right, truth, known);
  std::printf("Create Depthmap, synthetic planes: %.1f %% within 2 px\n", share * 100);
  EXPECT_GT(share, 0.80);
}

TEST(DepthQuality, MiddleburyCones) {
  const std::string l = test::TestDataPath("real/cones_left.png"), r = test::TestDataPath("real/cones_right.png");
  const std::string g = test::TestDataPath("real/cones_gt.png"), m = test::TestDataPath("real/cones_mask.png");
  if (l.empty() || r.empty() || g.empty() || m.empty()) GTEST_SKIP() << "Middlebury test data not present";
  Image left = Load(l), right = Load(r), gt = Load(g), mask = Load(m);
  // Checked before the sizes are used.
  ASSERT_FALSE(left.IsEmpty());
  ASSERT_EQ(gt.Width(), left.Width());
  const int w = left.Width(), h = left.Height();
  std::vector<int> truth(static_cast<size_t>(w) * h);
  std::vector<bool> known(truth.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      truth[i] = gt.Row(y)[x * gt.BytesPerPixel()];
      // A truth of 0 means unknown, and a mask of 0 takes the pixel out as well.
      known[i] = truth[i] > 0 && mask.Row(y)[x * mask.BytesPerPixel()] != 0;
    }
  CreateDepthmap(left, right, true, false);
  const double share = ShareWithin2(right, truth, known);
  std::printf("Create Depthmap, Middlebury Cones (non-occluded): %.1f %% within 2 px\n", share * 100);
  // The grey scale ends at about a tenth of the width, so points whose truth lies more than about
  // 2 pixels beyond that count as bad however well they are matched.
  EXPECT_GT(share, 0.30);
}

}  // namespace
}  // namespace vist
