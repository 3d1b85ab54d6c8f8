// The convert workflow end to end: a side-by-side clip with sound through
// ConvertVideo into AVI files, checked with ffprobe / ffmpeg.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "image/image.h"
#include "stereo/stereo.h"
#include "support/fake_host.h"
#include "processing/filter_catalogue.h"
#include "support/fixtures.h"
#include "support/session.h"
#include "video/compressor.h"
#include "video/frame_image.h"
#include "video/ffplayer.h"
#include "video/vidtools.h"
#include "video/vplayer.h"
#include "workflows/video_jobs.h"
#include "workflows/wclips.h"

namespace vist {
namespace {

constexpr int kParallel = 0, kAboveBelow = 2, kColourAnaglyph = 4;

// Every decoded frame of `path` as our FFmpeg decoder gives it.
std::vector<Image> DecodeAll(const std::string& path) {
  vidPlayFF ff;
  int32_t length = 0;
  char err[kVideoErrorSize] = {};
  OpenOptions options;
  options.audioToCaller = 1;
  std::vector<Image> frames;
  if (!ff.Open(path.c_str(), length, options, err)) return frames;
  VideoFrame f;
  while (ff.GetNextFrame(f)) {
    Image img;
    CreateFromFrameGrab(&f, img);
    frames.push_back(std::move(img));
  }
  return frames;
}

Image Encoded(const Image& source, int format) {
  Image left, right, out;
  float aspect = 0;
  EXPECT_TRUE(Decode3DImage(source, left, right, kParallel, false));
  EXPECT_TRUE(Encode3DImage(aspect, left, out, nullptr, right, format, false));
  return out;
}

class ConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source = test::SideBySideClip(true);
    ASSERT_FALSE(source.empty());
    Image first;
    char err[kVideoErrorSize] = {};
    ASSERT_TRUE(test::TestSession().video.OpenVideoForProcessing(length, source.c_str(), first, VIDEO_3D, err)) << err;
    test::TestSession().video.SetVideoStereoFormat(kParallel);
    out = test::TempDir();
  }
  void TearDown() override { test::TestSession().video.CloseAllVideos(); }

  ConvertJob Job(const std::string& name, int encoder, int format) {
    ConvertJob job;
    job.output = out + "/" + name;
    job.encoderType = encoder;
    job.outputFormat = format;
    return job;
  }

  test::FakeHost host;
  test::LogCapture log;
  std::string source, out;
  int32_t length = 0;
};

TEST_F(ConvertTest, LosslessAboveBelowWritesEveryFrameAsTheEncoderMakesIt) {
  ConvertJob job = Job("ab.avi", ENCODER_LOSSLESS_AVI, kAboveBelow);
  ASSERT_TRUE(ConvertVideo(test::TestSession().video, test::TestSession().filters, test::TestSession().pool, job));
  EXPECT_EQ(job.end, JobEnd::Finished);
  EXPECT_TRUE(host.messages.empty()) << host.messages.front();
  EXPECT_EQ(host.progressTask, "Converting video");
  EXPECT_EQ(host.progressTotal, length);
  EXPECT_EQ(job.processing, 0);

  const std::vector<Image> decoded = DecodeAll(source);
  const std::vector<Image> written = test::ReadFrames(job.output);
  ASSERT_EQ(static_cast<int>(decoded.size()), length);
  ASSERT_EQ(written.size(), decoded.size());
  EXPECT_EQ(job.framesWritten, length);
  for (size_t i = 0; i < written.size(); ++i)
    ASSERT_TRUE(test::SameBytes(written[i], Encoded(decoded[i], kAboveBelow))) << "frame " << i;
  EXPECT_EQ(test::ProbeCodec(job.output, "v:0"), "huffyuv");
  // No "Save Audio": no sound, though the source has some.
  EXPECT_EQ(test::ProbeStreams(job.output, "audio"), 0);
  EXPECT_EQ(LastOutputVideo().lastOutputPath, job.output);
  EXPECT_EQ(LastOutputVideo().lastOutputFormat, kAboveBelow);
}

TEST_F(ConvertTest, AnaglyphMpeg4WithSoundKeepsTheBeepOnItsFrame) {
  ConvertJob job = Job("anaglyph.avi", ENCODER_MPEG4_AVI, kColourAnaglyph);
  job.withAudio = true;
  ASSERT_TRUE(ConvertVideo(test::TestSession().video, test::TestSession().filters, test::TestSession().pool, job));
  EXPECT_EQ(job.end, JobEnd::Finished);
  EXPECT_EQ(test::ProbeFrames(job.output), length);
  EXPECT_EQ(test::ProbeCodec(job.output, "v:0"), "mpeg4");
  EXPECT_EQ(test::ProbeTag(job.output, "v:0"), "XVID");
  ASSERT_EQ(test::ProbeStreams(job.output, "audio"), 1);
  // The tone starts with source frame 25 (1.00 s); in the output it must
  // start within one frame (40 ms) of output frame 25.
  const int rate = 8000;
  const std::vector<int16_t> sound = test::ReadSound(job.output, rate);
  const long loud = test::FirstLoud(sound, 3000);
  ASSERT_GE(loud, 0);
  EXPECT_NEAR(static_cast<double>(loud) / rate, 25 / 25.0, 1 / 25.0);
  // And the sound lasts as long as the pictures, within a frame.
  EXPECT_LE(std::abs(static_cast<double>(sound.size()) / rate - length / 25.0), 1 / 25.0 + 1e-9);
}

// The same run with the source read by the system's decoder, whose sound
// comes in blocks shorter than a frame and is handed over by time: the tone
// lands on the same output frame as with FFmpeg, in every run (a block left
// over from before the rewind once held the sound back by many frames).
TEST_F(ConvertTest, SystemDecoderKeepsTheBeepOnItsFrameToo) {
  Session& session = test::TestSession();
  DecoderSettings system;
  session.video.SetDecoderSettings(system);
  Image first;
  char err[kVideoErrorSize] = {};
  ASSERT_TRUE(session.video.OpenVideoForProcessing(length, source.c_str(), first, VIDEO_3D, err)) << err;
  session.video.SetVideoStereoFormat(kParallel);
  DecoderSettings ffmpeg;
  ffmpeg.systemDecoderDisabled = true;
  session.video.SetDecoderSettings(ffmpeg);
  ASSERT_EQ(session.video.Player(0).active, PLAYER_DSHOW);
  const int rate = 8000;
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    ConvertJob job = Job("system" + std::to_string(run) + ".avi", ENCODER_MPEG4_AVI, kColourAnaglyph);
    job.withAudio = true;
    ASSERT_TRUE(ConvertVideo(session.video, session.filters, session.pool, job));
    EXPECT_EQ(test::ProbeFrames(job.output), length);
    const std::vector<int16_t> sound = test::ReadSound(job.output, rate);
    const long loud = test::FirstLoud(sound, 3000);
    ASSERT_GE(loud, 0);
    EXPECT_NEAR(static_cast<double>(loud) / rate, 25 / 25.0, 1 / 25.0);
    EXPECT_LE(std::abs(static_cast<double>(sound.size()) / rate - length / 25.0), 1 / 25.0 + 1e-9);
  }
}

// What a run carries from frame to frame (here the running gain of "Auto
// Scale") starts afresh with every run, even when the job record is used
// again as the convert window does: a second conversion in the same session
// writes what the first one did.
TEST_F(ConvertTest, SecondRunInTheSameSessionWritesWhatTheFirstDid) {
  Session& session = test::TestSession();
  session.filters.Clear();
  // Halve the contrast first, so that "Auto Scale" wants a gain near 2.
  const int halve = session.pool.Take();
  session.pool.At(halve).p = {0, 510, 1, 0, 0, 0};
  AddFilterEntry(session.filters, "Gamma", kFilterGamma, halve);
  AddFilterEntry(session.filters, "Auto Scale", kFilterAutoScale, session.pool.Take());
  std::vector<std::vector<Image>> runs;
  ConvertJob job = Job("first.avi", ENCODER_LOSSLESS_AVI, kAboveBelow);
  job.stopAfter = true;
  job.stopCount = 12;
  for (const char* name : {"first.avi", "second.avi"}) {
    job.output = out + "/" + name;
    ASSERT_TRUE(ConvertVideo(session.video, session.filters, session.pool, job));
    runs.push_back(test::ReadFrames(job.output));
  }
  ASSERT_EQ(runs[0].size(), 12u);
  ASSERT_EQ(runs[1].size(), runs[0].size());
  for (size_t i = 0; i < runs[0].size(); ++i) ASSERT_TRUE(test::SameBytes(runs[0][i], runs[1][i])) << "frame " << i;
  session.filters.Clear();
}

TEST_F(ConvertTest, StopAfterTenWritesTenFromTheStartFrame) {
  ConvertJob job = Job("ten.avi", ENCODER_LOSSLESS_AVI, kAboveBelow);
  job.startFrame = 20;
  job.stopAfter = true;
  job.stopCount = 10;
  ASSERT_TRUE(ConvertVideo(test::TestSession().video, test::TestSession().filters, test::TestSession().pool, job));
  EXPECT_EQ(job.end, JobEnd::Stopped);
  const std::vector<Image> written = test::ReadFrames(job.output);
  ASSERT_EQ(written.size(), 10u);
  const std::vector<Image> decoded = DecodeAll(source);
  for (size_t i = 0; i < written.size(); ++i)
    EXPECT_TRUE(test::SameBytes(written[i], Encoded(decoded[20 + i], kAboveBelow))) << "frame " << i;
}

TEST_F(ConvertTest, StopAfterBelowOneIsNoLimit) {
  ConvertJob job = Job("all.avi", ENCODER_LOSSLESS_AVI, kColourAnaglyph);
  job.stopAfter = true;
  job.stopCount = 0;
  ASSERT_TRUE(ConvertVideo(test::TestSession().video, test::TestSession().filters, test::TestSession().pool, job));
  EXPECT_EQ(test::ProbeFrames(job.output), length);
}

TEST_F(ConvertTest, StartAtOrPastTheEndIsRefusedBeforeAnyOutput) {
  for (long start : {static_cast<long>(length), static_cast<long>(length) + 7}) {
    host.messages.clear();
    ConvertJob job = Job("late.avi", ENCODER_LOSSLESS_AVI, kAboveBelow);
    job.startFrame = start;
    EXPECT_FALSE(ConvertVideo(test::TestSession().video, test::TestSession().filters, test::TestSession().pool, job));
    EXPECT_EQ(job.end, JobEnd::Refused);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0],
              "Please check the start time. It is after the end of at least one of the video clips.");
    EXPECT_FALSE(std::filesystem::exists(job.output));
    EXPECT_EQ(host.progressStarts, 0);
  }
}

TEST_F(ConvertTest, CancelLeavesAClosedPlayableFile) {
  ConvertJob job = Job("cancel.avi", ENCODER_MPEG4_AVI, kColourAnaglyph);
  job.withAudio = true;
  host.cancelAfter = 7;
  ASSERT_TRUE(ConvertVideo(test::TestSession().video, test::TestSession().filters, test::TestSession().pool, job));
  EXPECT_EQ(job.end, JobEnd::Cancelled);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(host.progressEnds, 1);
  EXPECT_EQ(test::ProbeFrames(job.output), 7);
  // Our own player opens it again as well.
  vidPlayFF ff;
  int32_t n = 0;
  char err[kVideoErrorSize] = {};
  EXPECT_TRUE(ff.Open(job.output.c_str(), n, OpenOptions{}, err)) << err;
  EXPECT_EQ(n, 7);
}

// A token set before the start (Ctrl-C in the command-line tool) stops the
// run inside the first frame's filter list: nothing is written and the
// outcome says cancelled, not failed.
TEST_F(ConvertTest, ASetTokenStopsTheRunBeforeAnyFrame) {
  ConvertJob job = Job("token.avi", ENCODER_MPEG4_AVI, kColourAnaglyph);
  CancelFlag stop;
  stop.Request();
  job.cancel = stop.Token();
  const Status outcome =
      ConvertVideo(test::TestSession().video, test::TestSession().filters, test::TestSession().pool, job);
  EXPECT_TRUE(outcome.cancelled()) << outcome.reason();
  EXPECT_EQ(job.end, JobEnd::Cancelled);
  EXPECT_FALSE(std::filesystem::exists(job.output));
  EXPECT_TRUE(host.messages.empty());
}

// Cancelled over an older file of the same name: the older one stays, the
// part written is not left beside it.
TEST_F(ConvertTest, CancelKeepsAnOlderFileOfThatName) {
  ConvertJob job = Job("older.avi", ENCODER_MPEG4_AVI, kColourAnaglyph);
  { std::ofstream(job.output, std::ios::binary) << "older"; }
  host.cancelAfter = 3;
  ASSERT_TRUE(ConvertVideo(test::TestSession().video, test::TestSession().filters, test::TestSession().pool, job));
  EXPECT_EQ(job.end, JobEnd::Cancelled);
  std::ifstream in(job.output, std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == "older") << "the older file was replaced";
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(job.output).parent_path()))
    EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos) << e.path();
}

TEST_F(ConvertTest, RefusalsComeBeforeAnyWork) {
  ConvertJob noOutput = Job("", ENCODER_MPEG4_AVI, kAboveBelow);
  noOutput.output.clear();
  EXPECT_FALSE(ConvertVideo(test::TestSession().video, test::TestSession().filters, test::TestSession().pool, noOutput));
  test::TestSession().video.CloseAllVideos();
  ConvertJob noVideo = Job("x.avi", ENCODER_MPEG4_AVI, kAboveBelow);
  EXPECT_FALSE(ConvertVideo(test::TestSession().video, test::TestSession().filters, test::TestSession().pool, noVideo));
  EXPECT_EQ(host.messages,
            (std::vector<std::string>{"Please select an output filename.", "Please open a 3D video first."}));
  EXPECT_EQ(host.progressStarts, 0);
}

TEST_F(ConvertTest, AviSizeQuestionComesOnceBeforeTheFileAndItsAnswerSizesTheVideo) {
  // "Above/Below" of the 64 x 48 eyes is 64 x 96: nothing to ask.
  ConvertJob job = Job("ok.avi", ENCODER_LOSSLESS_AVI, kAboveBelow);
  ASSERT_TRUE(ConvertVideo(test::TestSession().video, test::TestSession().filters, test::TestSession().pool, job));
  EXPECT_TRUE(host.questions.empty());

  struct Case {
    int w, h;
    bool yes;
    int ew, eh;
    bool asked;
  };
  for (const Case& c : {Case{720, 576, true, 720, 576, false}, Case{722, 480, true, 736, 480, true},
                        Case{70, 40, false, 70, 40, true}, Case{70, 40, true, 80, 48, true}}) {
    host.questions.clear();
    host.answers = {c.yes};
    Image img;
    ASSERT_TRUE(img.CreateRGB(c.w, c.h));
    CheckAviSize(img);
    EXPECT_EQ(img.Width(), c.ew);
    EXPECT_EQ(img.Height(), c.eh);
    EXPECT_EQ(host.questions.size(), c.asked ? 1u : 0u);
  }
}

}  // namespace
}  // namespace vist
