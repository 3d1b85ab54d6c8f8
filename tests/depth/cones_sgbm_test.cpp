// "Create Depthmap" with a range that covers the scene, against OpenCV's
// StereoSGBM on the Middlebury "Cones" pair, both measured in this run.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#ifdef VIST_HAVE_OPENCV
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#endif

#include "depth/depth_engine.h"
#include "image/imagefile.h"
#include "support/fixtures.h"

namespace vist {
namespace {

// Shares of bad pixels, disparity off by more than 1 and by more than 2 pixels,
// over the pixels of the mask with a known truth.
struct BadPixels {
  double over1, over2;
};

struct Cones {
  Image left, right, truth, mask;
  // From column x0 on (SGBM leaves the first columns, as many as its disparities, unknown).
  BadPixels Measure(const std::function<double(int, int)>& disparity, int x0 = 0) const {
    long n = 0, b1 = 0, b2 = 0;
    for (int y = 0; y < truth.Height(); ++y)
      for (int x = x0; x < truth.Width(); ++x) {
        const int t = truth.Row(y)[x * truth.BytesPerPixel()];
        if (mask.Row(y)[x * mask.BytesPerPixel()] == 0 || t == 0) continue;
        const double e = std::abs(disparity(x, y) - t);
        ++n, b1 += e > 1.0, b2 += e > 2.0;
      }
    return {100.0 * b1 / n, 100.0 * b2 / n};
  }
};

TEST(DepthQuality, ConesWithCoveringRangeNoWorseThanStereoSGBM) {
#ifndef VIST_HAVE_OPENCV
  GTEST_SKIP() << "built without OpenCV";
#else
  const std::string l = test::TestDataPath("real/cones_left.png"), r = test::TestDataPath("real/cones_right.png");
  const std::string g = test::TestDataPath("real/cones_gt.png"), m = test::TestDataPath("real/cones_mask.png");
  if (l.empty() || r.empty() || g.empty() || m.empty()) GTEST_SKIP() << "Middlebury test data not present";
  Cones c;
  ASSERT_TRUE(LoadImage(l, c.left) && LoadImage(r, c.right) && LoadImage(g, c.truth) && LoadImage(m, c.mask));
  const int w = c.left.Width(), h = c.left.Height();
  ASSERT_EQ(c.left.BytesPerPixel(), 3);

  cv::Mat lm(h, w, CV_8UC3, c.left.Pixels(), c.left.RowStride());
  cv::Mat rm(h, w, CV_8UC3, c.right.Pixels(), c.right.RowStride());
  cv::Mat disp;
  cv::StereoSGBM::create(0, 192, 5)->compute(lm, rm, disp);
  // Fixed point, four fractional bits; negative where SGBM found nothing.
  const BadPixels sgbm = c.Measure([&](int x, int y) {
    const short v = disp.at<short>(y, x);
    return v < 0 ? -1.0 : v / 16.0;
  });
  auto sgbmAt = [&](int x, int y) {
    const short v = disp.at<short>(y, x);
    return v < 0 ? -1.0 : v / 16.0;
  };
  const BadPixels sgbmRight = c.Measure(sgbmAt, 192);
  std::printf("StereoSGBM (192 disparities, block 5, colour): %.1f %% > 1 px, %.1f %% > 2 px"
              " (from column 192: %.1f %% / %.1f %%)\n", sgbm.over1, sgbm.over2, sgbmRight.over1, sgbmRight.over2);

  // Cones reaches about 55 pixels, 12 % of its width: a range of 15 % covers it.
  for (bool lrCheck : {false, true}) {
    SCOPED_TRACE(lrCheck ? "with the left-right check" : "without the left-right check");
    Image left, right;
    left.CopyFrom(c.left), right.CopyFrom(c.right);
    DepthmapSettings s;
    s.searchFraction = 0.15f;
    s.lrCheck = lrCheck;
    DepthmapPrecise p;
    ASSERT_TRUE(CreateDepthmap(left, right, true, false, s, &p));
    auto oursAt = [&](int x, int y) { return static_cast<double>(p.disparity.At(x, y)); };
    const BadPixels ours = c.Measure(oursAt), oursRight = c.Measure(oursAt, 192);
    const int s0 = static_cast<int>(w * s.searchFraction);
    const BadPixels grey =
        c.Measure([&](int x, int y) { return ((right.Row(y)[x * 3] + 0.5) / 255.0 - 0.5) * 2 * s0; });
    std::printf("Create Depthmap, range 15 %%%s: disparity %.1f %% > 1 px, %.1f %% > 2 px (from column 192: %.1f %% /"
                " %.1f %%); grey map %.1f %% / %.1f %%\n", lrCheck ? ", left-right check" : "", ours.over1, ours.over2,
                oursRight.over1, oursRight.over2, grey.over1, grey.over2);
    EXPECT_LE(ours.over1, sgbm.over1);
    EXPECT_LE(ours.over2, sgbm.over2);
    // The grey map as well, read back at its own scale.
    EXPECT_LE(grey.over1, sgbm.over1);
    EXPECT_LE(grey.over2, sgbm.over2);
    // With the check, also where SGBM has an answer for every pixel.
    if (lrCheck) {
      EXPECT_LE(oursRight.over1, sgbmRight.over1);
      EXPECT_LE(oursRight.over2, sgbmRight.over2);
    }
  }
#endif
}

}  // namespace
}  // namespace vist
