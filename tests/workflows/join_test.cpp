// Joining a left and a right video: which frames pair up, where the sound
// comes from, how runs end.
#include <gtest/gtest.h>

#include "image/image.h"
#include "support/fake_host.h"
#include "support/fixtures.h"
#include "support/session.h"
#include "video/compressor.h"
#include "video/vidtools.h"
#include "video/vplayer.h"
#include "workflows/video_jobs.h"
#include "workflows/wclips.h"

namespace vist {
namespace {

// Runs JoinVideos end to end on generated clips whose pixels carry their frame number, so the
// joined file itself shows which frames were paired. A test puts two clips into the left and right
// slots of the shared session with Open, describes the run with Job and calls JoinVideos, which
// writes its results back into that job. The checks then read those fields, the recorded host
// messages and log, and the output file. The session outlives a test, so its slots have to be
// emptied before the next one starts.
constexpr int kAboveBelow = 2;

// The frame number a lossless eye picture shows (blue is 4n).
int FrameShown(const Image& img, int y) { return test::Px(img, 5, y, 2) / 4; }

class JoinTest : public ::testing::Test {
 protected:
  // A failed ASSERT in here returns from Open alone; the calling test still goes on to its join.
  void Open(const std::string& leftPath, const std::string& rightPath) {
    ASSERT_FALSE(leftPath.empty());
    ASSERT_FALSE(rightPath.empty());
    Image first;
    char err[kVideoErrorSize] = {};
    int32_t n = 0;
    ASSERT_TRUE(test::TestSession().video.OpenVideoForProcessing(n, leftPath.c_str(), first, VIDEO_LEFT, err)) << err;
    ASSERT_TRUE(test::TestSession().video.OpenVideoForProcessing(n, rightPath.c_str(), first, VIDEO_RIGHT, err)) << err;
  }
  // The refusal test begins by expecting empty slots, which holds because videos left open by an
  // earlier test are closed here.
  void TearDown() override { test::TestSession().video.CloseAllVideos(); }
  JoinJob Job(long start, long delay) {
    JoinJob job;
    job.output = test::TempDir() + "/joined.avi";
    // Lossless, because FrameShown divides a blue value by 4, and a codec that shifted it by a few
    // steps would make it read as another frame.
    job.encoderType = ENCODER_LOSSLESS_AVI;
    job.outputFormat = kAboveBelow;
    job.start = start;
    job.delay = delay;
    return job;
  }

  test::FakeHost host;
  test::LogCapture log;
};

TEST(JoinStartsTest, TheLaterEyeStartsByTheOffset) {
  struct Case {
    long start, delay, left, right;
  };
  // A negative start becomes 0 before the offset is added: -3 with 2 gives left 2 and right 0,
  // whereas adding first would give -1 and -3.
  for (const Case& c : {Case{100, 10, 110, 100}, Case{0, -5, 0, 5}, Case{7, 0, 7, 7}, Case{-3, 2, 2, 0}}) {
    long l = -1, r = -1;
    JoinStarts(c.start, c.delay, l, r);
    EXPECT_EQ(l, c.left) << c.start << " " << c.delay;
    EXPECT_EQ(r, c.right) << c.start << " " << c.delay;
  }
}

TEST_F(JoinTest, StartAndOffsetPickTheFramesAndTheShorterEyeEndsTheRun) {
  Open(test::EyeClip("eye_left40.avi", 40, "25", false, false), test::EyeClip("eye_right30.avi", 30, "25", true, false));
  JoinJob job = Job(3, 2);  // left from frame 5, right from frame 3
  ASSERT_TRUE(JoinVideos(test::TestSession().video, test::TestSession().filters, test::TestSession().pool, job));
  EXPECT_EQ(job.leftStart, 5);
  EXPECT_EQ(job.rightStart, 3);
  // This is the length of the shorter clip, not the 27 frames that get written.
  EXPECT_EQ(job.frameCount, 30);
  EXPECT_EQ(job.end, JobEnd::Finished);
  EXPECT_TRUE(log.Contains("No more frames from right eye.\n"));
  EXPECT_EQ(host.messages, std::vector<std::string>{"Done"});

  const std::vector<Image> written = test::ReadFrames(job.output);
  ASSERT_EQ(written.size(), 27u);  // the right eye has 30 - 3 frames left
  EXPECT_EQ(job.framesDone, 27);
  // The first picture shows blue 20 above 12, frames 5 and 3; the last, i = 26, pairs left 31 with
  // right 29, the right clip's final frame.
  for (size_t i = 0; i < written.size(); ++i) {
    const int h = written[i].Height();
    EXPECT_EQ(FrameShown(written[i], h / 4), 5 + static_cast<int>(i)) << i;      // top: left eye
    EXPECT_EQ(FrameShown(written[i], 3 * h / 4), 3 + static_cast<int>(i)) << i;  // bottom: right eye
    EXPECT_EQ(test::Px(written[i], 5, 3 * h / 4, 0), 255 - 10);                  // and it is the right clip
  }
  EXPECT_EQ(LastOutputVideo().lastOutputPath, job.output);
}

TEST_F(JoinTest, NegativeOffsetDelaysTheRightEyeAndStopAfterCounts) {
  Open(test::EyeClip("eye_left40.avi", 40, "25", false, false), test::EyeClip("eye_right30.avi", 30, "25", true, false));
  JoinJob job = Job(0, -5);
  // The right eye starts at 5 and has 25 frames left, so the count of 4 is reached first. The run
  // then ends as Stopped, yet JoinVideos still returns true.
  job.stopAfter = true;
  job.stopCount = 4;
  ASSERT_TRUE(JoinVideos(test::TestSession().video, test::TestSession().filters, test::TestSession().pool, job));
  EXPECT_EQ(job.end, JobEnd::Stopped);
  const std::vector<Image> written = test::ReadFrames(job.output);
  ASSERT_EQ(written.size(), 4u);
  EXPECT_EQ(FrameShown(written[0], written[0].Height() / 4), 0);
  EXPECT_EQ(FrameShown(written[0], 3 * written[0].Height() / 4), 5);
}

TEST_F(JoinTest, SoundComesFromTheLeftVideoOnly) {
  // Right with sound, left without: "Save Audio" still gives a silent output.
  Open(test::EyeClip("eye_left40.avi", 40, "25", false, false),
       test::EyeClip("eye_right30_pcm.avi", 30, "25", true, true));
  JoinJob job = Job(0, 0);
  job.withAudio = true;
  ASSERT_TRUE(JoinVideos(test::TestSession().video, test::TestSession().filters, test::TestSession().pool, job));
  EXPECT_EQ(test::ProbeStreams(job.output, "audio"), 0);
  EXPECT_TRUE(log.Contains("Creating output video without sound.\n"));

  // The next join writes to the same path, so the first output had to be probed before this point.
  test::TestSession().video.CloseAllVideos();
  Open(test::EyeClip("eye_left30_pcm.avi", 30, "25", false, true), test::EyeClip("eye_right30.avi", 30, "25", true, false));
  JoinJob withSound = Job(0, 0);
  withSound.withAudio = true;
  ASSERT_TRUE(JoinVideos(test::TestSession().video, test::TestSession().filters, test::TestSession().pool, withSound));
  EXPECT_EQ(test::ProbeStreams(withSound.output, "audio"), 1);
  EXPECT_EQ(test::ProbeFrames(withSound.output), 30);
}

TEST_F(JoinTest, DifferentRatesWarnAndGoOnAtTheLeftRate) {
  Open(test::EyeClip("eye_left40.avi", 40, "25", false, false), test::EyeClip("eye_right30_30fps.avi", 30, "30", true, false));
  JoinJob job = Job(0, 0);
  ASSERT_TRUE(JoinVideos(test::TestSession().video, test::TestSession().filters, test::TestSession().pool, job));
  EXPECT_EQ(host.messages.front(), "Warning: Frame rates of input files don't match. They will drift over time.");
  EXPECT_FLOAT_EQ(job.frameRate, 25.0f);
  // Frames pair by index, not by time: all 30 right frames are written, and what lasted 1 second
  // at 30 frames per second takes 1.2 seconds at 25.
  EXPECT_EQ(test::ProbeFrames(job.output), 30);
}

TEST_F(JoinTest, RefusedWithoutTwoVideosOrWithAStartPastTheEnd) {
  JoinJob none = Job(0, 0);
  EXPECT_FALSE(JoinVideos(test::TestSession().video, test::TestSession().filters, test::TestSession().pool, none));
  Open(test::EyeClip("eye_left40.avi", 40, "25", false, false), test::EyeClip("eye_right30.avi", 30, "25", true, false));
  // The left clip has 40 frames and so does hold a frame 30, but no right frame could be paired
  // with it.
  JoinJob late = Job(25, 5);  // left would start at 30, the shorter length
  EXPECT_FALSE(JoinVideos(test::TestSession().video, test::TestSession().filters, test::TestSession().pool, late));
  EXPECT_EQ(host.messages,
            (std::vector<std::string>{
                "You must have a separate left and right video file open to use this function.",
                "Please check the start time. It is after the end of at least one of the video clips."}));
  // Both refusals come before any progress display is started.
  EXPECT_EQ(host.progressStarts, 0);
}

}  // namespace
}  // namespace vist
