// vistereon-cli depth: the search range, the disparity file and the
// left-right check.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cmath>

#ifdef VIST_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#endif

#include "image/image.h"
#include "image/imagefile.h"
#include "support/fixtures.h"

namespace vist {
namespace {

using test::Px;

int Cli(const std::string& args, std::string* out = nullptr) {
  return test::RunCommand(std::string(VIST_BUILD_DIR) + "/vistereon-cli " + args, out);
}

double Smooth(double x, int y, int c) {
  return 128 + 50 * std::sin(0.37 * x + 0.21 * y + 1.3 * c) + 35 * std::sin(0.11 * x - 0.29 * y + 0.7 * c) +
         20 * std::sin(0.83 * x + 0.05 * y * y + c);
}

// A 240 x 120 pair: the top half a plane at disparity 6.5, the bottom half one at 21.
constexpr int kW = 240, kH = 120;
double Truth(int y) { return y < kH / 2 ? 6.5 : 21.0; }

class CliDepth : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::TempDir();
    Image left = test::MakeImage(kW, kH, 3, [](int x, int y, int c) {
      return static_cast<uint8_t>(std::lround(Smooth(x, y, c)));
    });
    Image right = test::MakeImage(kW, kH, 3, [](int x, int y, int c) {
      return static_cast<uint8_t>(std::lround(Smooth(x + Truth(y), y, c)));
    });
    ASSERT_TRUE(gdk_pixbuf_save(left.Pixbuf(), P("l.png").c_str(), "png", nullptr, nullptr));
    ASSERT_TRUE(gdk_pixbuf_save(right.Pixbuf(), P("r.png").c_str(), "png", nullptr, nullptr));
  }
  std::string P(const std::string& n) const { return dir + "/" + n; }
  std::string Depth(const std::string& out, const std::string& options) const {
    return "depth " + P("l.png") + " " + P("r.png") + " " + P(out) + " " + options;
  }
  std::string dir;
};

TEST_F(CliDepth, BadOptionsAreUsageErrors) {
  for (const char* options : {"--range 0", "--range -5", "--range 150", "--range wide", "--disparity-out d.txt",
                              "--disparity-out d"}) {
    std::string out;
    EXPECT_EQ(Cli(Depth("d.png", options), &out), 2) << options << "\n" << out;
  }
}

// Ten per cent is the default, byte for byte; asking for the disparity file
// leaves the depth map as it is; a wider range scales the grey by its width.
TEST_F(CliDepth, RangeScalesTheGreyAndTheDefaultIsTenPerCent) {
  std::string out;
  ASSERT_EQ(Cli(Depth("default.png", ""), &out), 0) << out;
  ASSERT_EQ(Cli(Depth("ten.png", "--range 10"), &out), 0) << out;
  ASSERT_EQ(Cli(Depth("wide.png", "--range 20"), &out), 0) << out;
  ASSERT_EQ(Cli(Depth("wide2.png", "--range 20 --disparity-out " + P("d.pfm")), &out), 0) << out;
  Image def, ten, wide, wide2;
  ASSERT_TRUE(LoadImage(P("default.png"), def) && LoadImage(P("ten.png"), ten) && LoadImage(P("wide.png"), wide) &&
              LoadImage(P("wide2.png"), wide2));
  EXPECT_TRUE(test::SameBytes(def, ten));
  EXPECT_TRUE(test::SameBytes(wide, wide2));
  // s0 = 24 pixels at 10 %, 48 at 20 %: the bottom plane (21) is at 0.94 of the first scale and 0.72 of the second.
  const int x = 150, yTop = 20, yBottom = 100;
  EXPECT_NEAR(Px(def, x, yBottom, 0), (21 / 48.0 + 0.5) * 255, 3);
  EXPECT_NEAR(Px(wide, x, yBottom, 0), (21 / 96.0 + 0.5) * 255, 3);
  EXPECT_NEAR(Px(wide, x, yTop, 0), (6.5 / 96.0 + 0.5) * 255, 3);
}

TEST_F(CliDepth, DisparityFilesHoldPixelsAsOtherToolsReadThem) {
#ifndef VIST_HAVE_OPENCV
  GTEST_SKIP() << "built without OpenCV";
#else
  for (const char* check : {"", "--lr-check"}) {
    SCOPED_TRACE(check);
    std::string out;
    ASSERT_EQ(Cli(Depth("d.png", std::string("--range 15 --disparity-out ") + P("disp.png") + " " + check), &out), 0)
        << out;
    ASSERT_EQ(Cli(Depth("e.png", std::string("--range 15 --disparity-out ") + P("disp.pfm") + " " + check), &out), 0)
        << out;
    const cv::Mat png = cv::imread(P("disp.png"), cv::IMREAD_UNCHANGED);
    const cv::Mat pfm = cv::imread(P("disp.pfm"), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(png.type(), CV_16UC1);
    ASSERT_EQ(pfm.type(), CV_32FC1);
    ASSERT_EQ(png.cols, kW);
    ASSERT_EQ(png.rows, kH);
    ASSERT_EQ(pfm.size(), png.size());
    long bad = 0, n = 0;
    for (int y = 4; y < kH - 4; ++y) {
      if (std::abs(y - kH / 2) < 4) continue;  // the seam between the planes
      for (int x = 40; x < kW - 8; ++x, ++n) {
        const double fromPng = png.at<uint16_t>(y, x) / 16.0, fromPfm = pfm.at<float>(y, x);
        EXPECT_NEAR(fromPng, fromPfm, 1 / 32.0 + 1e-6) << x << "," << y;
        bad += std::abs(fromPfm - Truth(y)) > 0.25;
      }
    }
    EXPECT_LT(bad, n / 100) << "of " << n;
  }
#endif
}

}  // namespace
}  // namespace vist
