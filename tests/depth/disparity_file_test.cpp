// Disparity files as other tools read them: OpenCV's own PNG and PFM readers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#ifdef VIST_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#endif

#include "depth/disparity_file.h"
#include "support/fixtures.h"

namespace vist {
namespace {

// Three rows that differ, so a map written upside down shows.
const std::vector<float> kMap = {0.0f, 0.03f, 1.5f, 54.97f,  //
                                 -2.0f, 5000.0f, 7.0625f, 12.4f,
                                 std::numeric_limits<float>::quiet_NaN(), 3.2f, 0.5f, 63.99f};

// Writes the 4 x 3 map with SaveDisparity and reads it back with OpenCV, so the stored numbers are
// checked by a reader independent of the writer.
TEST(DisparityFile, SixteenBitPngHoldsSixteenthsOfAPixel) {
#ifndef VIST_HAVE_OPENCV
  GTEST_SKIP() << "built without OpenCV";
#else
  const std::string path = test::TempDir() + "/d.png";
  ASSERT_TRUE(SaveDisparity(path, 4, 3, kMap));
  // Without IMREAD_UNCHANGED, imread would convert to 8-bit colour and the sixteenths would be
  // lost.
  const cv::Mat m = cv::imread(path, cv::IMREAD_UNCHANGED);
  ASSERT_EQ(m.type(), CV_16UC1);
  ASSERT_EQ(m.cols, 4);
  ASSERT_EQ(m.rows, 3);
  // Rounded to sixteenths; below zero, beyond 4095.94 and not-a-number are clamped (0 reads as unknown).
  const uint16_t want[] = {0, 0, 24, 880, 0, 65535, 113, 198, 0, 51, 8, 1024};
  // i runs row by row: entry 5 is row 1, column 1, where 5000 is clamped to 65535; entry 3 is
  // 54.97 * 16 = 879.52, stored as 880.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(m.at<uint16_t>(i / 4, i % 4), want[i]) << i;
#endif
}

// PFM keeps its rows bottom to top and the reader turns them back, so a writer that forgot the
// order would return kMap's last row first.
TEST(DisparityFile, PfmHoldsTheFloatsTopRowFirstWhenRead) {
#ifndef VIST_HAVE_OPENCV
  GTEST_SKIP() << "built without OpenCV";
#else
  const std::string path = test::TempDir() + "/d.pfm";
  ASSERT_TRUE(SaveDisparity(path, 4, 3, kMap));
  const cv::Mat m = cv::imread(path, cv::IMREAD_UNCHANGED);
  ASSERT_EQ(m.type(), CV_32FC1);
  ASSERT_EQ(m.cols, 4);
  ASSERT_EQ(m.rows, 3);
  for (int i = 0; i < 12; ++i) {
    // Not-a-number is unequal even to itself, so it needs its own test; the other floats must come
    // back exactly.
    if (std::isnan(kMap[i])) EXPECT_TRUE(std::isnan(m.at<float>(i / 4, i % 4))) << i;
    else EXPECT_EQ(m.at<float>(i / 4, i % 4), kMap[i]) << i;
  }
#endif
}

TEST(DisparityFile, OtherNamesAndSizesAreRefusedWithTheReason) {
  const std::string dir = test::TempDir();
  const Status jpg = SaveDisparity(dir + "/d.jpg", 4, 3, kMap);
  EXPECT_FALSE(jpg);
  EXPECT_NE(jpg.reason().find(".pfm"), std::string::npos) << jpg.reason();
  // 5 x 3 asks for 15 values, but kMap holds 12.
  EXPECT_FALSE(SaveDisparity(dir + "/d.png", 5, 3, kMap));
  EXPECT_FALSE(SaveDisparity(dir + "/missing/d.pfm", 4, 3, kMap));
  EXPECT_TRUE(IsDisparityFileName("a/b.PNG"));
  // Only the end of the last path component counts as the extension, and its case does not matter.
  EXPECT_FALSE(IsDisparityFileName("a.png/b"));
}

}  // namespace
}  // namespace vist
