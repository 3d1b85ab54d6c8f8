// The media-framework decoder (GStreamer): the same pictures as the FFmpeg
// decoder, frame-exact seeks, the hand-over to the consumer, the stream
// choice of a file shown in both slots, DVD titles, and the fallback of the
// chooser.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/uihost.h"
#include "support/fake_host.h"
#include "support/fixtures.h"
#include "video/clips.h"
#include "video/ffplayer.h"
#include "video/gstplayer.h"
#include "video/vplayer.h"

namespace vist {
namespace {

using test::ClipPath;
using test::LogCapture;

// Mean of one channel over a delivered picture.
double MeanChannel(const VideoFrame& f, int c) {
  const std::vector<uint8_t> px = test::FramePixels(f);
  double sum = 0;
  for (size_t i = c; i < px.size(); i += 3) sum += px[i];
  return sum / (px.size() / 3.0);
}

double MeanDifference(const VideoFrame& a, const VideoFrame& b) {
  const std::vector<uint8_t> pa = test::FramePixels(a), pb = test::FramePixels(b);
  if (pa.size() != pb.size() || pa.empty()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < pa.size(); ++i) sum += std::abs(int(pa[i]) - int(pb[i]));
  return sum / pa.size();
}

// A delivered picture copied out of the decoder's buffer.
struct Picture {
  VideoFrame f;
  std::vector<uint8_t> px;
};

// Takes the next picture the way the slots do: the pixels are copied before
// the frame is marked used (the decoder then writes the next one there).
bool Take(vidPlayClass& p, Picture& pic) {
  if (!p.GetNextFrame(pic.f)) return false;
  pic.px = test::FramePixels(pic.f);
  pic.f.data = pic.px.data();
  pic.f.dataSize = pic.f.width * 3 * pic.f.height;
  p.video.consumed = 1;
  p.audio.consumed = 1;  // sound not wanted
  p.audio.used = 0;
  return true;
}

OpenOptions Processing(int streamSelect = 0) {
  OpenOptions o;
  o.audioToCaller = 1;
  o.streamSelect = streamSelect;
  return o;
}


// Every picture of the generated clips, and the length and rate, as the
// FFmpeg decoder gives them: equal bytes where the codec is lossless, the
// colour conversion's rounding otherwise; each frame is the one whose blue
// is 4 x its number.
TEST(GstPlayer, GivesTheFFmpegDecodersFramesLengthAndRate) {
  for (const char* clip : {"h264_aac.mp4", "h264_2997.mp4", "mpeg4_mp3_2997.avi", "mjpeg_pcm.avi", "huffyuv.avi",
                           "mpeg4_mp3.mkv"}) {
    SCOPED_TRACE(clip);
    const std::string path = ClipPath(clip);
    ASSERT_FALSE(path.empty());
    dshowVideo gst(0, nullptr);
    vidPlayFF ff;
    int32_t gstLength = -1, ffLength = -1;
    char err[kVideoErrorSize] = {};
    ASSERT_TRUE(gst.Open(path.c_str(), gstLength, Processing(), err)) << err;
    ASSERT_TRUE(ff.Open(path.c_str(), ffLength, Processing(), err)) << err;
    EXPECT_EQ(gstLength, ffLength);
    EXPECT_EQ(gstLength, test::Clip(clip).frames);
    EXPECT_NEAR(gst.frameRate, ff.frameRate, 0.001);
    EXPECT_EQ(gst.hasAudio, ff.hasAudio);
    const bool lossless = test::Clip(clip).lossless;
    int n = 0;
    Picture pg, pf;
    while (Take(gst, pg)) {
      ASSERT_TRUE(Take(ff, pf)) << "frame " << n;
      const VideoFrame &g = pg.f, &f = pf.f;
      ASSERT_EQ(g.width, 64);
      ASSERT_EQ(g.height, 48);
      EXPECT_EQ(g.swapRedBlue, 0);
      EXPECT_EQ(g.flipVertical, 0);
      if (lossless) ASSERT_EQ(test::FramePixels(g), test::FramePixels(f)) << "frame " << n;
      else ASSERT_LT(MeanDifference(g, f), 1.5) << "frame " << n;
      ASSERT_NEAR(MeanChannel(g, 2), 4.0 * n, 2.0) << "frame " << n;
      // Times from the first picture, one frame apart.
      EXPECT_NEAR(static_cast<double>(g.startTime), n * 1000.0 / gst.frameRate, 1.5) << "frame " << n;
      ++n;
    }
    EXPECT_EQ(n, gstLength);
    EXPECT_FALSE(Take(ff, pf));
  }
}

// A jump lands on the frame asked for, not on the key frame before it, in
// both directions, as the FFmpeg decoder's does; after the last frame it
// finds nothing.
TEST(GstPlayer, SeeksAreFrameExact) {
  for (const char* clip : {"h264_aac.mp4", "mpeg4_mp3_2997.avi", "mpeg4_mp3.mkv"}) {
    SCOPED_TRACE(clip);
    const std::string path = ClipPath(clip);
    dshowVideo gst(0, nullptr);
    vidPlayFF ff;
    int32_t length = 0;
    char err[kVideoErrorSize] = {};
    ASSERT_TRUE(gst.Open(path.c_str(), length, Processing(), err)) << err;
    ASSERT_TRUE(ff.Open(path.c_str(), length, Processing(), err)) << err;
    for (int frame : {17, 3, 31, 0, 10, length - 1}) {
      SCOPED_TRACE(frame);
      ASSERT_TRUE(gst.Seek(frame));
      ASSERT_TRUE(ff.Seek(frame));
      Picture pg, pf;
      ASSERT_TRUE(Take(gst, pg));
      ASSERT_TRUE(Take(ff, pf));
      const VideoFrame &g = pg.f, &f = pf.f;
      EXPECT_NEAR(MeanChannel(g, 2), 4.0 * frame, 2.0);
      EXPECT_LT(MeanDifference(g, f), 1.5);
      EXPECT_NEAR(static_cast<double>(g.startTime), frame * 1000.0 / gst.frameRate, 1.5);
      // The next one follows.
      if (frame + 1 < length) {
        ASSERT_TRUE(Take(gst, pg));
        EXPECT_NEAR(MeanChannel(g, 2), 4.0 * (frame + 1), 2.0);
      }
    }
  }
}

// The consumer protocol with sound: blocks and pictures in time order, the
// whole sound of the clip, none of it before the first picture.
TEST(GstPlayer, HandsOverSoundAndPicturesInTimeOrder) {
  const std::string path = ClipPath("h264_aac.mp4");
  dshowVideo gst(0, nullptr);
  int32_t length = 0;
  char err[kVideoErrorSize] = {};
  ASSERT_TRUE(gst.Open(path.c_str(), length, Processing(), err)) << err;
  WaveFormat wf;
  gst.GetAudioFormat(wf);
  EXPECT_EQ(wf.channels, 2);
  EXPECT_EQ(wf.samplesPerSec, 44100u);
  EXPECT_EQ(wf.bitsPerSample, 16);
  EXPECT_EQ(wf.blockAlign, 4);
  int frames = 0;
  size_t bytes = 0;
  int64_t lastEnd = -1;
  VideoFrame f;
  while (gst.GetNextFrame(f)) {
    ++frames;
    gst.video.consumed = 1;
    while (gst.WaitForNextSample(nullptr, nullptr) == SAMPLE_AUDIO) {
      AudioFrame* a = nullptr;
      ASSERT_TRUE(gst.GetAudioFrame(&a));
      EXPECT_GE(a->startTime, 0);
      // Each block follows the one before it.
      if (lastEnd >= 0) {
        EXPECT_NEAR(static_cast<double>(a->startTime), static_cast<double>(lastEnd), 1.0);
      }
      EXPECT_GE(a->endTime, a->startTime);
      lastEnd = a->endTime;
      EXPECT_EQ(a->used % 4, 0);
      bytes += a->used;
      a->used = 0;
      a->consumed = 1;
    }
  }
  EXPECT_EQ(frames, 50);
  // Two seconds of 44.1 kHz stereo, 16-bit, give or take the codec's last frame.
  EXPECT_NEAR(static_cast<double>(bytes), 2.0 * 44100 * 4, 44100 * 4 * 0.05);
}

// A file with two picture streams (the first counts up in blue, the second
// is red) shown in both slots, as the player window opens a dual-stream
// file: slot 0 with stream choice 1 gets the first stream (the left eye),
// slot 1 with choice 0 the second. Slot 1 (instance 1) never delivers sound
// though the file has it.
TEST(GstPlayer, TwoStreamFileInBothSlotsDeliversOneStreamEachAndSoundOnlyInTheFirst) {
  const std::string path = test::MadeClip(
      "two_streams.mkv",
      "ffmpeg -nostdin -v error -y -f lavfi -i \"nullsrc=s=64x48:r=25:d=1,format=gbrp,geq=r='0':g='0':b='4*N'\" "
      "-f lavfi -i \"nullsrc=s=64x48:r=25:d=1,format=gbrp,geq=r='200':g='0':b='0'\" "
      "-f lavfi -i \"sine=frequency=440:sample_rate=44100:duration=1\" -map 0 -map 1 -map 2 "
      "-c:v mpeg4 -q:v 2 -c:a pcm_s16le");
  ASSERT_FALSE(path.empty());
  auto counters = std::make_shared<DeliveryCounters>();
  dshowVideo first(0, counters), second(1, counters);
  LogCapture log;
  int32_t length = 0;
  char err[kVideoErrorSize] = {};
  ASSERT_TRUE(first.Open(path.c_str(), length, Processing(1), err)) << err;
  ASSERT_TRUE(second.Open(path.c_str(), length, Processing(0), err)) << err;
  EXPECT_TRUE(log.Contains("Disconnecting second video renderer.\n"));
  EXPECT_EQ(first.hasAudio, 1);
  EXPECT_EQ(second.hasAudio, 1);  // the graph has sound, instance 1 drops it
  int frames = 0;
  size_t firstSound = 0;
  VideoFrame a, b;
  while (first.GetNextFrame(a)) {
    ASSERT_TRUE(second.GetNextFrame(b)) << frames;
    EXPECT_NEAR(MeanChannel(a, 0), 0, 3) << frames;  // the first stream
    EXPECT_NEAR(MeanChannel(a, 2), 4.0 * frames, 3.5) << frames;
    EXPECT_NEAR(MeanChannel(b, 0), 200, 3) << frames;  // the second stream
    EXPECT_NEAR(MeanChannel(b, 2), 0, 3) << frames;
    first.video.consumed = 1;
    second.video.consumed = 1;
    while (first.WaitForNextSample(nullptr, nullptr) == SAMPLE_AUDIO) {
      firstSound += first.audio.used;
      first.audio.used = 0;
      first.audio.consumed = 1;
    }
    EXPECT_NE(second.WaitForNextSample(nullptr, nullptr), SAMPLE_AUDIO);
    EXPECT_EQ(second.audio.consumed, 1);
    ++frames;
  }
  EXPECT_EQ(frames, 25);
  EXPECT_NEAR(static_cast<double>(firstSound), 44100 * 2, 44100 * 2 * 0.05);  // one second, mono
  EXPECT_EQ(second.audio.used, 0);
  WaveFormat wf;
  EXPECT_EQ(second.GetAudioFormat(wf).channels, 0);
}

// A DVD folder written by dvdauthor with two titles (blue, then red): the
// first plays when the disc opens, the next-title step plays the second,
// and a title the disc does not have is refused.
TEST(GstPlayer, DvdFolderPlaysATitleAndTheNextTitle) {
  const std::string dir = test::ClipFolder() + "/dvd";
  if (!std::filesystem::exists(dir + "/VIDEO_TS/VIDEO_TS.IFO")) {
    const std::string tmp = test::ClipFolder() + "/dvd-tmp." + std::to_string(getpid());
    std::filesystem::remove_all(tmp);
    std::string out;
    for (const char* colour : {"blue", "red"}) {
      const std::string mpg = tmp + "-" + colour + ".mpg";
      ASSERT_EQ(test::RunCommand(std::string("ffmpeg -nostdin -v error -y -f lavfi -i color=c=") + colour +
                                     ":s=352x288:r=25:d=1 -f lavfi -i sine=sample_rate=48000:duration=1 "
                                     "-target pal-dvd -s 352x288 -b:v 1500k '" + mpg + "'",
                                 &out),
                0)
          << out;
      ASSERT_EQ(test::RunCommand("VIDEO_FORMAT=PAL dvdauthor -o '" + tmp + "' -t '" + mpg + "'", &out), 0) << out;
      std::filesystem::remove(mpg);
    }
    ASSERT_EQ(test::RunCommand("VIDEO_FORMAT=PAL dvdauthor -o '" + tmp + "' -T", &out), 0) << out;
    std::filesystem::remove_all(dir);
    std::filesystem::rename(tmp, dir);
  }
  vPlayer player(0);
  OpenOptions o = Processing();
  o.dvd = 1;
  int32_t length = 0;
  char err[kVideoErrorSize] = {};
  ASSERT_TRUE(player.OpenFile(dir.c_str(), o, length, err)) << err;
  ASSERT_EQ(player.active, PLAYER_DSHOW);
  EXPECT_EQ(player.dshow->DvdTitleCount(), 2);
  EXPECT_FALSE(player.dshow->TitlePlayProhibited());
  auto colourOf = [&](VideoFrame& f) {
    if (!player.GetNextFrame(f)) return std::string("none");
    const double r = MeanChannel(f, 0), b = MeanChannel(f, 2);
    player.MarkVideoFrameUsed();
    player.MarkAudioFrameUsed();
    return r > 150 && b < 100 ? std::string("red") : b > 150 && r < 100 ? std::string("blue") : std::string("other");
  };
  VideoFrame f;
  EXPECT_EQ(colourOf(f), "blue");
  EXPECT_EQ(f.width, 352);
  EXPECT_EQ(player.dshow->PlayDvdTitle(2), 0);
  EXPECT_EQ(player.dshow->DvdTitle(), 2);
  EXPECT_EQ(colourOf(f), "red");
  int frames = 1;
  while (colourOf(f) == "red") ++frames;
  EXPECT_GE(frames, 20);  // the whole title, about 25 frames
  LogCapture log;
  EXPECT_LT(player.dshow->PlayDvdTitle(3), 0);
  EXPECT_TRUE(log.Contains("Failed to play title 3.\n"));
  player.Close();
}

// The chooser: the system's decoder by default; a file it cannot open (Snow
// video, which GStreamer has no decoder for) goes to FFmpeg with nothing shown
// and no trace of the framework's failure in the error text; with the
// configuration switch set the framework is never tried.
TEST(GstPlayer, ChooserPrefersTheSystemDecoderAndFallsBackQuietly) {
  const std::string other = test::MadeClip(
      "pattern_snow.avi",
      "ffmpeg -nostdin -v error -y -f lavfi -i \"nullsrc=s=64x48:r=25:d=1,format=gbrp,geq=r='2*X':g='3*Y':b='4*N'\" "
      "-c:v snow");
  ASSERT_FALSE(other.empty());
  test::FakeHost host;
  UiHost* previous = &Host();
  SetHost(&host);
  vPlayer player(0);
  OpenOptions o = Processing();
  int32_t length = 0;
  char err[kVideoErrorSize] = {};
  {
    LogCapture log;
    ASSERT_TRUE(player.OpenFile(ClipPath("mjpeg_pcm.avi").c_str(), o, length, err)) << err;
    EXPECT_TRUE(log.Contains("Selecting Dshow player by default.\n"));
    EXPECT_EQ(player.active, PLAYER_DSHOW);
    EXPECT_EQ(length, 50);
    VPlayerProps& props = player.GetVPlayerProps();
    EXPECT_NE(std::string(props.videoCodec).find("jpeg"), std::string::npos) << props.videoCodec;
    EXPECT_STREQ(props.audioCodec, "see video");
    EXPECT_EQ(props.channels, 2);
  }
  {
    LogCapture log;
    ASSERT_TRUE(player.OpenFile(other.c_str(), o, length, err)) << err;
    EXPECT_TRUE(log.Contains("DShow player didn't work, falling back to FFMPEG.\n"));
    EXPECT_EQ(player.active, PLAYER_FFMPEG);
    EXPECT_STREQ(err, "");
    EXPECT_EQ(length, 25);
    VideoFrame f;
    ASSERT_TRUE(player.GetNextFrame(f));
    EXPECT_LT(test::PatternError(f, 0), 3.0);
  }
  {
    player.settings.systemDecoderDisabled = true;
    LogCapture log;
    ASSERT_TRUE(player.OpenFile(ClipPath("mjpeg_pcm.avi").c_str(), o, length, err)) << err;
    EXPECT_TRUE(log.Contains("DShow disabled, using FFMPEG.\n"));
    EXPECT_FALSE(log.Contains("DShow player didn't work"));
    EXPECT_EQ(player.active, PLAYER_FFMPEG);
  }
  player.Close();
  SetHost(previous);
  EXPECT_TRUE(host.messages.empty());
}

// Opening what is no video fails with the framework's text and leaves the
// decoder closed and reusable.
TEST(GstPlayer, OpenFailureLeavesTheTextAndAClosedDecoder) {
  dshowVideo gst(0, nullptr);
  int32_t length = 0;
  char err[kVideoErrorSize] = {};
  const std::string text = test::TempDir() + "/not-a-video.avi";
  FILE* fp = fopen(text.c_str(), "w");
  ASSERT_NE(fp, nullptr);
  fputs("this is no video\n", fp);
  fclose(fp);
  for (const std::string& name : {std::string("/nowhere/missing.avi"), text}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(gst.Open(name.c_str(), length, Processing(), err));
    EXPECT_STREQ(err, "Unable to build playback graph. Please check required playback filters are present.");
    EXPECT_EQ(gst.isOpen, 0);
  }
  ASSERT_TRUE(gst.Open(ClipPath("huffyuv.avi").c_str(), length, Processing(), err)) << err;
  VideoFrame f;
  ASSERT_TRUE(gst.GetNextFrame(f));
  EXPECT_EQ(test::PatternError(f, 0), 0.0);
  dshowVideo third(2, nullptr);
  EXPECT_FALSE(third.Open(ClipPath("huffyuv.avi").c_str(), length, Processing(), err));
}

}  // namespace
}  // namespace vist

namespace vist {
namespace {

// Real-time playing: nothing is delivered before Start; then the pictures
// come at the clip's pace, PlayNextFrame counting those it missed. With the
// sound played by the system (no sound device here), the pictures still come.
TEST(GstPlayer, RealTimePlayingDeliversAfterStart) {
  for (uint8_t toCaller : {1, 0}) {
    SCOPED_TRACE(toCaller);
    dshowVideo gst(0, nullptr);
    OpenOptions o;
    o.realtime = 1;
    o.audioToCaller = toCaller;
    int32_t length = 0;
    char err[kVideoErrorSize] = {};
    ASSERT_TRUE(gst.Open(ClipPath("h264_aac.mp4").c_str(), length, o, err)) << err;
    VideoFrame* f = nullptr;
    int32_t advanced = -1;
    EXPECT_FALSE(gst.PlayNextFrame(&f, advanced));
    EXPECT_EQ(advanced, 0);
    ASSERT_TRUE(gst.Start());
    int shown = 0, passed = 0;
    for (int tries = 0; tries < 2000 && passed < 10; ++tries) {
      SleepMs(2);
      if (!gst.PlayNextFrame(&f, advanced)) continue;
      ASSERT_EQ(f, &gst.video);
      EXPECT_GE(advanced, 1);
      passed += advanced;
      ++shown;
      gst.video.consumed = 1;
      gst.audio.consumed = 1;
    }
    EXPECT_GE(passed, 10);
    EXPECT_GE(shown, 1);
    EXPECT_TRUE(gst.Stop());
  }
}

}  // namespace
}  // namespace vist
