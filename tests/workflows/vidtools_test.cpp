// The video slots: which slot each type reaches, seeking bounds, image
// sequences standing in for a 3D video.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include "image/image.h"
#include "support/fake_host.h"
#include "support/fixtures.h"
#include "support/session.h"
#include "video/vidtools.h"
#include "video/vplayer.h"
#include "workflows/wclips.h"

namespace vist {
namespace {

// Drives the video slots of one test session with generated clips and PNG files, and checks what
// each open, seek, step and close leaves behind. The session is reached through TestSession() and
// keeps its state between calls, so the steps inside a test depend on their order: a Step reads on
// from where the last GoToFrame or ShowFrame landed. The fixture is built anew for each test,
// while TearDown closes the videos and removes the hooks from the session. Picture colours tell
// the frames apart, so a wrong landing shows up as a wrong value.
class VidtoolsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    test::TestSession().video.CloseAllVideos();
    // The tests' hooks capture local variables by reference; left in place they would refer to
    // variables that are gone once the test body returns.
    test::TestSession().video.SetHooks({});
  }
  // The first picture and the error text are dropped here; a test that checks the reason for a
  // failure calls OpenVideoForProcessing itself.
  bool Open(const std::string& path, int type, int32_t& n) {
    Image first;
    char err[kVideoErrorSize] = {};
    return test::TestSession().video.OpenVideoForProcessing(n, path.c_str(), first, type, err);
  }
  test::FakeHost host;
  test::LogCapture log;
};

TEST_F(VidtoolsTest, SlotsFollowTheVideoTypes) {
  const std::string left = test::EyeClip("eye_left40.avi", 40, "25", false, false);
  // The lengths differ (40 and 30 frames) so that an answer from the wrong slot cannot pass.
  const std::string right = test::EyeClip("eye_right30.avi", 30, "25", true, false);
  int32_t n = 0;
  ASSERT_TRUE(Open(left, VIDEO_LEFT, n));
  EXPECT_EQ(n, 40);
  EXPECT_FALSE(test::TestSession().video.CheckStereoVideosOpen());
  ASSERT_EQ(host.messages.size(), 1u);
  // rfind with position 0 matches only at the start, so this compares the beginning of the message
  // and leaves the rest of its wording free.
  EXPECT_EQ(host.messages[0].rfind("You must have either a valid 3D video", 0), 0u);

  ASSERT_TRUE(Open(right, VIDEO_RIGHT, n));
  EXPECT_TRUE(test::TestSession().video.IsVideoOpen(VIDEO_LEFT));  // opening the right keeps the left
  EXPECT_EQ(test::TestSession().video.GetVideoLength(VIDEO_LEFT), 40);
  EXPECT_EQ(test::TestSession().video.GetVideoLength(VIDEO_RIGHT), 30);
  EXPECT_TRUE(test::TestSession().video.CheckStereoVideosOpen());
  EXPECT_EQ(test::TestSession().video.State().stereoVideoMode, 0);

  // A 3D video starts from an empty main window: both slots close.
  int resets = 0;
  test::TestSession().video.SetHooks({[&] { ++resets; }, nullptr, nullptr});
  ASSERT_TRUE(Open(left, VIDEO_3D, n));
  EXPECT_EQ(resets, 1);
  EXPECT_FALSE(test::TestSession().video.IsVideoOpen(VIDEO_RIGHT));
  EXPECT_EQ(test::TestSession().video.State().stereoVideoMode, 1);
  EXPECT_TRUE(test::TestSession().video.CheckStereoVideosOpen());

  // Types outside the known ones get a plain false or 0, so callers may ask without checking
  // first.
  EXPECT_FALSE(test::TestSession().video.IsVideoOpen(5));
  EXPECT_EQ(test::TestSession().video.GetVideoLength(7), 0);
  EXPECT_TRUE(log.Contains("Invalid videoType 5.\n"));
}

TEST_F(VidtoolsTest, GoToFrameStopsAtTheLengthAndStepReadsOn) {
  int32_t n = 0;
  ASSERT_TRUE(Open(test::EyeClip("eye_left40.avi", 40, "25", false, false), VIDEO_LEFT, n));
  Image img;
  ASSERT_TRUE(test::TestSession().video.GoToFrame(VIDEO_LEFT, 38, img));
  // EyeClip gives frame n the blue value 4n, so frame 38 reads 152 and the frame after it 156.
  EXPECT_EQ(test::Px(img, 1, 1, 2), 4 * 38);
  ASSERT_TRUE(test::TestSession().video.Step(VIDEO_LEFT, img));
  EXPECT_EQ(test::Px(img, 1, 1, 2), 4 * 39);
  EXPECT_TRUE(log.Contains("Got Image. Vidtools::Step\n"));
  // Frames count from 0, so 39 is the last of 40: reading on fails, and so does seeking to 40.
  EXPECT_FALSE(test::TestSession().video.Step(VIDEO_LEFT, img));
  EXPECT_FALSE(test::TestSession().video.GoToFrame(VIDEO_LEFT, 40, img));
  EXPECT_TRUE(log.Contains("Frame off end of video.\n"));
  // Running off the end does not spoil the slot; an earlier frame can still be shown.
  ASSERT_TRUE(test::TestSession().video.ShowFrame(3, VIDEO_LEFT, img));
  EXPECT_EQ(test::Px(img, 1, 1, 2), 4 * 3);
  EXPECT_FALSE(test::TestSession().video.GoToFrame(VIDEO_RIGHT, 0, img));  // nothing in slot 1
}

TEST_F(VidtoolsTest, NoSuchFileFailsWithTheDecodersReason) {
  Image first;
  char err[kVideoErrorSize] = {};
  int32_t n = 0;
  EXPECT_FALSE(test::TestSession().video.OpenVideoForProcessing(n, "/nonexistent/clip.avi", first, VIDEO_3D, err));
  // The buffer starts zeroed, so a first character other than zero proves that the failed open
  // wrote a reason.
  EXPECT_NE(err[0], '\0');
  EXPECT_TRUE(log.Contains("Unable to open video file: /nonexistent/clip.avi\n"));
  EXPECT_EQ(test::TestSession().video.State().stereoVideoMode, 0);
}

TEST_F(VidtoolsTest, AnImageSequenceStepsThroughItsFiles) {
  const std::string dir = test::TempDir();
  std::vector<std::string> files;
  for (int i = 0; i < 3; ++i) {
    // The files are filled with 10, 50 and 90; PNG is lossless, so these values can be compared
    // exactly.
    Image img = test::MakeImage(8, 4, 3, [i](int, int, int) { return static_cast<uint8_t>(40 * i + 10); });
    files.push_back(dir + "/seq" + std::to_string(i) + ".png");
    ASSERT_TRUE(gdk_pixbuf_save(img.Pixbuf(), files.back().c_str(), "png", nullptr, nullptr));
  }
  int cleared = 0;
  std::vector<std::string> shown;
  test::TestSession().video.SetHooks({nullptr, [&] { ++cleared; }, [&](const std::string& p) { shown.push_back(p); }});
  int32_t count = 0;
  EXPECT_FALSE(test::TestSession().video.OpenImageSequence({}, 0, count));
  ASSERT_TRUE(test::TestSession().video.OpenImageSequence(files, 2, count));
  EXPECT_EQ(count, 3);
  // Two seconds for each picture make 0.5 frames per second.
  EXPECT_FLOAT_EQ(test::TestSession().video.GetVideoFrameRate(VIDEO_LEFT), 0.5f);
  EXPECT_EQ(test::TestSession().video.GetVideoLength(VIDEO_3D), 3);
  EXPECT_TRUE(test::TestSession().video.IsVideoOpen(VIDEO_LEFT));
  EXPECT_FALSE(test::TestSession().video.GetVideoAudio(VIDEO_LEFT, nullptr));

  Image img;
  ASSERT_TRUE(test::TestSession().video.ShowFrame(0, VIDEO_3D, img));
  EXPECT_EQ(test::Px(img, 0, 0, 0), 10);
  ASSERT_TRUE(test::TestSession().video.Step(VIDEO_3D, img));
  ASSERT_TRUE(test::TestSession().video.Step(VIDEO_3D, img));
  EXPECT_EQ(test::Px(img, 0, 0, 0), 90);
  EXPECT_EQ(shown.back(), files[2]);
  EXPECT_FALSE(test::TestSession().video.Step(VIDEO_3D, img));
  EXPECT_EQ(test::TestSession().video.State().sequenceIndex, 3);  // left beyond the end
  // A lower bound: the hook may run more often than the four requests for a picture made above.
  EXPECT_GE(cleared, 4);

  test::TestSession().video.CloseAllVideos();
  EXPECT_EQ(test::TestSession().video.State().sequenceMode, 0);
  EXPECT_FALSE(test::TestSession().video.IsVideoOpen(VIDEO_LEFT));
}

}  // namespace
}  // namespace vist
