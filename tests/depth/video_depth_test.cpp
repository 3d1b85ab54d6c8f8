// Depth that follows a video: the keyframe detector, colour maps, the warp of
// the keyframe's depth in chain 0, the motion measure.
#include <gtest/gtest.h>

#include <clocale>

#include <fstream>
#include <vector>

#include "depth/video_depth.h"
#include "support/fake_host.h"
#include "support/fixtures.h"

namespace vist {
namespace {

using test::MakeImage;
using test::MakeTexture;
using test::Px;

// Scores fed to a fresh detector, and the frames it must call keyframes.
TEST(KeyframeDetector, CallsCutsOnlyAboveTheAverageAndTheFloorAfterElevenFrames) {
  struct Case {
    const char* what;
    std::vector<double> scores;
    std::vector<int> keyframes;
  };
  std::vector<double> steadyThenCut(20, 3.0);
  steadyThenCut.push_back(20);  // 20 > 3 x 1.8 and > 12
  // Right after the cut, eleven frames cannot be cuts, however they score.
  for (int i = 0; i < 11; ++i) steadyThenCut.push_back(50);
  steadyThenCut.push_back(200);  // the average restarted at 50: 200 > 90
  std::vector<double> lowCut(15, 2.0);
  lowCut.push_back(10);  // above 2 x 1.8 but not above 12
  std::vector<double> early = {3, 3, 3, 3, 3, 40, 3, 3, 3, 3};
  std::vector<double> notAboveAverage(14, 20.0);
  notAboveAverage.push_back(30);  // above 12 but not above 36
  const Case cases[] = {
      {"a cut at frame 5 of ten", early, {}},
      {"a steady shot then a cut", steadyThenCut, {20, 32}},
      {"a cut scoring 10 after an average of 2", lowCut, {}},
      {"a cut not above 1.8 times the average", notAboveAverage, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyframeDetector detector;
    std::vector<int> found;
    for (size_t i = 0; i < c.scores.size(); ++i)
      if (detector.IsKeyframe(c.scores[i])) found.push_back(static_cast<int>(i));
    EXPECT_EQ(found, c.keyframes);
  }
}

TEST(KeyframeDetector, LogsTheScoreTheAverageAndTheThreshold) {
  test::LogCapture log;
  KeyframeDetector detector;
  for (int i = 0; i < 11; ++i) detector.IsKeyframe(3);
  EXPECT_TRUE(log.Contains("Keyframe not detected. Avg Dif: 3.000000, Avg Dif Period: 3.000000, Threshold: 0.000000.\n"));
  EXPECT_TRUE(detector.IsKeyframe(20));
  EXPECT_TRUE(log.Contains("Keyframe detected. Avg Dif: 20.000000, Avg Dif Period: 3.000000\n"));
  EXPECT_EQ(detector.count, 0);
}

class ColourMap : public ::testing::Test {
 protected:
  std::string Write(const std::string& text) {
    const std::string path = test::TempDir() + "/colours.txt";
    std::ofstream(path) << text;
    return path;
  }
};

TEST_F(ColourMap, ColoursWithinTheToleranceTakeTheLevelAndLaterEntriesWin) {
  // Columns: the colour itself, 20 off in every channel, 21 off in red,
  // a colour for the second entry, and one nobody names.
  const uint8_t colours[5][3] = {{100, 150, 250}, {120, 130, 235}, {121, 150, 250}, {10, 10, 10}, {60, 60, 60}};
  Image picture = MakeImage(5, 2, 3, [&](int x, int, int c) { return colours[x][c]; });
  Image depth = MakeImage(5, 2, 3, [](int, int, int) { return 200; });
  const std::string path = Write(
      "sky 100 150 250 20 0\n"
      "shadow 10 10 10 5 90\n"
      "broken line 1 2\n"
      "bad 60 60 60 0 30\n"
      "over 10 10 10 0 40\n");
  test::LogCapture log;
  ASSERT_TRUE(ApplyColourMap(picture, depth, path));
  const int expected[5] = {0, 0, 200, 40, 200};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 5; ++x)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(Px(depth, x, y, c), expected[x]) << x << "," << y << "," << c;
  EXPECT_TRUE(log.Contains("sky 100 150 250 20 0\n"));
}

// Fields that are not whole numbers do not count as 0 or as their leading
// digits: the line is skipped with its reason. Read the same under a German
// locale (the file is the same file on every machine).
TEST_F(ColourMap, ALineWhoseNumbersAreNoNumbersIsSkippedWithItsReason) {
  const uint8_t colours[3][3] = {{100, 150, 250}, {10, 10, 10}, {60, 60, 60}};
  Image picture = MakeImage(3, 1, 3, [&](int x, int, int c) { return colours[x][c]; });
  const std::string path = Write(
      "sky 100 150 250 0 0abc\n"   // once level 0
      "shadow 10 10 10 0 9.5\n"    // once level 9
      "grey 60 60 6O 0 70\n"       // a letter O, once skipped only by luck
      "ground 60 60 60 0 80 trailing words\n");
  test::GermanLocale german(LC_ALL);
  ASSERT_TRUE(german.Active()) << german.Problem();
  Image depth = MakeImage(3, 1, 3, [](int, int, int) { return 200; });
  test::LogCapture log;
  ASSERT_TRUE(ApplyColourMap(picture, depth, path));
  EXPECT_EQ(Px(depth, 0, 0, 0), 200);
  EXPECT_EQ(Px(depth, 1, 0, 0), 200);
  EXPECT_EQ(Px(depth, 2, 0, 0), 80);
  EXPECT_TRUE(log.Contains("Colour map line 1 skipped: \"0abc\" is not a number.\n")) << log.text;
  EXPECT_TRUE(log.Contains("Colour map line 2 skipped: \"9.5\" is not a number.\n")) << log.text;
  EXPECT_TRUE(log.Contains("Colour map line 3 skipped: \"6O\" is not a number.\n")) << log.text;
}

TEST_F(ColourMap, AMissingFileLeavesTheDepthAsItWas) {
  Image picture = MakeTexture(8, 8);
  Image depth = MakeTexture(8, 8, 5);
  Image before;
  before.CopyFrom(depth);
  test::LogCapture log;
  EXPECT_FALSE(ApplyColourMap(picture, depth, test::TempDir() + "/none.txt"));
  EXPECT_TRUE(log.Contains("Unable to open colour map.\n"));
  EXPECT_TRUE(test::SameBytes(depth, before));
}

// Frame k shows the keyframe's picture moved k pixels to the left.
Image Moved(const Image& world, int k, int w) {
  return MakeImage(w, world.Height(), 3, [&](int x, int y, int c) { return Px(world, x + k, y, c); });
}

TEST(AdvCreateDepthmap, ChainZeroWarpsTheKeyframeDepthToEveryFrame) {
  const int w = 160, h = 96, frames = 6;
  Image world = MakeTexture(w + frames + 1, h, 7);
  Image depth0 = MakeImage(w, h, 3, [](int x, int y, int) { return static_cast<uint8_t>((x * 3 + y) & 255); });
  Image first = Moved(world, 0, w);
  AdvDepthRequest request;
  request.method = kWarpMethod;
  request.algorithmType = 1;
  request.keepUnmatched = 1;
  for (bool chain : {false, true}) {
    SCOPED_TRACE(chain ? "chain 1" : "chain 0");
    AdvCreateDepthmap engine(chain);
    engine.Reset(&first, &depth0);
    for (int k = 1; k < frames; ++k) {
      Image frame = Moved(world, k, w);
      Image depth;
      bool keyframe = true;
      engine.Go(frame, keyframe, depth, request);
      EXPECT_FALSE(keyframe);
      ASSERT_EQ(depth.Width(), w);
      // Inside the picture every depth value comes from k pixels further right
      // in the keyframe's map.
      int wrong = 0;
      for (int y = 2; y < h - 2; ++y)
        for (int x = 2; x < w - frames - 2; ++x) wrong += Px(depth, x, y, 0) != Px(depth0, x + k, y, 0);
      EXPECT_EQ(wrong, 0) << "frame " << k;
      EXPECT_NEAR(engine.LastMotion(), chain ? 1 : k, 0.01) << "frame " << k;
    }
  }
}

TEST(AdvCreateDepthmap, MotionIsPositiveWhenThePictureMovesLeft) {
  const int w = 160, h = 96;
  Image world = MakeTexture(w + 20, h, 3);
  for (int shift : {6, -6, 0}) {
    SCOPED_TRACE(shift);
    Image previous = Moved(world, 10, w);
    Image current = Moved(world, 10 + shift, w);
    AdvCreateDepthmap engine(true);
    engine.Reset(&previous, nullptr);
    AdvDepthRequest request;
    request.method = kMapsOnly;
    request.algorithmType = 2;
    Image depth;
    bool keyframe = false;
    engine.Go(current, keyframe, depth, request);
    EXPECT_NEAR(engine.LastMotion(), shift, 0.5);
    // Without a depth map the depth starts black and method 4 leaves it.
    EXPECT_EQ(Px(depth, 80, 40, 0), 0);
  }
}

TEST(AdvCreateDepthmap, GoBeforeResetBecomesOneAndADepthOfAnotherSizeIsFitted) {
  test::LogCapture log;
  AdvCreateDepthmap engine(true);
  Image picture = MakeTexture(40, 30);
  Image depth = MakeImage(20, 15, 3, [](int, int, int) { return 77; });
  bool keyframe = true;
  AdvDepthRequest request;
  engine.Go(picture, keyframe, depth, request);
  EXPECT_TRUE(log.Contains("***Go called without reset. AdvCreateDepthmap.\n"));
  EXPECT_FALSE(keyframe);
  EXPECT_TRUE(engine.Ready());
  // The next frame (the same picture) warps the fitted map onto itself.
  Image out;
  engine.Go(picture, keyframe, out, request);
  ASSERT_EQ(out.Width(), 40);
  ASSERT_EQ(out.Height(), 30);
  EXPECT_EQ(Px(out, 20, 15, 1), 77);

  engine.Reset(nullptr, nullptr);
  EXPECT_TRUE(log.Contains("Error reseting AdvCreateDepthMap.\n"));
  EXPECT_FALSE(engine.Ready());
}

}  // namespace
}  // namespace vist
