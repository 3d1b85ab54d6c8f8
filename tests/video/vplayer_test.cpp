#include <gtest/gtest.h>

#include <cstring>

#include "support/fake_host.h"
#include "video/clips.h"
#include "video/gstplayer.h"
#include "video/vidtools.h"
#include "video/vplayer.h"

namespace vist {
namespace {

using test::ClipPath;
using test::LogCapture;

DecoderSettings FFmpegOnly(bool disabled = true) {
  DecoderSettings s;
  s.systemDecoderDisabled = disabled;
  return s;
}

// The slots these tests open files in, with FFmpeg: the system's decoder has
// its own tests (gstplayer_test.cpp).
VideoSlots& Slots() {
  static VideoSlots slots;
  static const bool ffmpeg = (slots.SetDecoderSettings(FFmpegOnly()), true);
  (void)ffmpeg;
  return slots;
}

// Sets the configuration switch for one test and restores it.
struct DecoderSwitch {
  explicit DecoderSwitch(bool disabled) { Slots().SetDecoderSettings(FFmpegOnly(disabled)); }
  ~DecoderSwitch() { Slots().SetDecoderSettings(FFmpegOnly()); }
};

TEST(VPlayer, TwoSlotsNumberedInOrderAndAThirdIsInvalid) {
  LogCapture log;
  VideoSlots slots;
  EXPECT_EQ(slots.Player(0).instance, 0);
  EXPECT_EQ(slots.Player(1).instance, 1);
  EXPECT_NE(&slots.Player(0), &slots.Player(1));
  vPlayer third(2);
  EXPECT_EQ(third.instance, 2);
  EXPECT_TRUE(log.Contains("Invalid video requested (2).\n"));
  EXPECT_NE(third.ffmpeg, nullptr);
  // The media-framework decoders: instance 0 and 1, none for a third slot.
  ASSERT_NE(slots.Player(0).dshow, nullptr);
  ASSERT_NE(slots.Player(1).dshow, nullptr);
  EXPECT_EQ(slots.Player(0).dshow->instance, 0);
  EXPECT_EQ(slots.Player(1).dshow->instance, 1);
  EXPECT_EQ(third.dshow, nullptr);
  EXPECT_TRUE(log.Contains("Run out of dshowVideo instances.\n"));
}

TEST(VPlayer, DecoderChoiceByOptionNameAndConfiguration) {
  struct Case {
    const char* name;
    bool dvd;
    bool dshowDisabled;
    const char* selection;
    int32_t player;  // the decoder whose failure is reported
  } cases[] = {
      {"/nowhere/clip.WEBM", false, false, "Selecting WebM player for WebM extension.\n", PLAYER_WEBM},
      {"/nowhere/clipwebm", false, false, "Selecting WebM player for WebM extension.\n", PLAYER_WEBM},
      {"/nowhere/clip.webm.avi", false, false, "Selecting Dshow player by default.\n", PLAYER_FFMPEG},
      {"/nowhere/clip.webm", true, true, "Selecting dshow player for DVD.\n", PLAYER_FFMPEG},
      {"/nowhere/clip.avi", false, true, "DShow disabled, using FFMPEG.\n", PLAYER_FFMPEG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecoderSwitch sw(c.dshowDisabled);
    LogCapture log;
    OpenOptions o;
    o.dvd = c.dvd;
    int32_t length = -1;
    char err[kVideoErrorSize] = {};
    EXPECT_FALSE(Slots().Player(0).OpenFile(c.name, o, length, err));
    EXPECT_TRUE(log.Contains(c.selection)) << log.text;
    // The file does not exist: the WebM decoder, or FFmpeg as the last
    // resort, says so.
    EXPECT_EQ(std::string(err), std::string("Unable to open file: ") + c.name + " (No such file or directory)");
    EXPECT_EQ(Slots().Player(0).active, c.player);  // a failed open keeps the type that failed
    EXPECT_FALSE(Slots().Player(0).IsOpen());
  }
}

// The switch decides which decoder holds the open file: the system's when
// it is off, FFmpeg's (and the system's never tried) when it is on.
TEST(VPlayer, ConfigurationSwitchKeepsTheSystemDecoderOut) {
  vPlayer& p = Slots().Player(0);
  for (bool disabled : {false, true}) {
    SCOPED_TRACE(disabled ? "system decoder disabled" : "system decoder allowed");
    DecoderSwitch sw(disabled);
    LogCapture log;
    OpenOptions o;
    int32_t length = 0;
    char err[kVideoErrorSize] = {};
    ASSERT_TRUE(p.OpenFile(ClipPath("huffyuv.avi").c_str(), o, length, err)) << err;
    EXPECT_EQ(p.active, disabled ? PLAYER_FFMPEG : PLAYER_DSHOW);
    EXPECT_EQ(p.Active(), disabled ? static_cast<vidPlayClass*>(p.ffmpeg) : static_cast<vidPlayClass*>(p.dshow));
    EXPECT_EQ(log.Contains("DShow disabled, using FFMPEG.\n"), disabled) << log.text;
    EXPECT_FALSE(log.Contains("DShow player didn't work")) << log.text;
    p.Close();
    EXPECT_EQ(p.active, PLAYER_NONE);
  }
}

TEST(VPlayer, PropertiesFollowTheOpenFileAndSurviveClose) {
  vPlayer& p = Slots().Player(1);
  OpenOptions o;
  o.audioToCaller = 1;
  int32_t length = 0;
  char err[kVideoErrorSize] = {};
  ASSERT_TRUE(p.OpenFile(ClipPath("h264_aac.mp4").c_str(), o, length, err)) << err;
  p.Active()->stereoFormat = 7;
  VPlayerProps& props = p.GetVPlayerProps();
  EXPECT_EQ(props.hasAudio, 1);
  EXPECT_FLOAT_EQ(props.frameRate, 25);
  EXPECT_EQ(props.lengthFrames, 50);
  EXPECT_EQ(props.stereoFormat, 7);
  EXPECT_FLOAT_EQ(props.sampleRate, 44100);
  EXPECT_EQ(props.bitsPerSample, 16);
  EXPECT_EQ(props.channels, 2);
  EXPECT_STREQ(props.videoCodec, "h264");
  EXPECT_STREQ(props.audioCodec, "aac");

  // The calling protocol through the slot: frames, and sound marked used.
  bool videoFlag = false;
  p.WaitForNextSample(nullptr, &videoFlag);
  EXPECT_TRUE(videoFlag);
  VideoFrame f;
  int frames = 0;
  size_t sound = 0;
  while (p.GetNextFrame(f)) {
    ++frames;
    p.MarkVideoFrameUsed();
    EXPECT_EQ(p.Active()->video.consumed, 1);
    while (p.WaitForNextSample(nullptr, nullptr) == SAMPLE_AUDIO) {
      AudioFrame* a = nullptr;
      ASSERT_TRUE(p.GetAudioFrame(&a));
      sound += a->used;
      p.MarkAudioFrameUsed();
      EXPECT_EQ(a->used, 0);
    }
  }
  EXPECT_EQ(frames, 50);
  EXPECT_GT(sound, 300000u);
  EXPECT_TRUE(p.Rewind());
  ASSERT_TRUE(p.GetNextFrame(f));
  EXPECT_LT(test::PatternError(f, 0), 2.0);

  // A file without sound.
  ASSERT_TRUE(p.OpenFile(ClipPath("huffyuv.avi").c_str(), o, length, err));
  p.GetVPlayerProps();
  EXPECT_EQ(props.hasAudio, 0);
  EXPECT_EQ(props.channels, 0);
  EXPECT_STREQ(props.audioCodec, "No audio");
  EXPECT_STREQ(props.videoCodec, "huffyuv");

  // Closed: the error line, and the previous properties stay.
  p.Close();
  LogCapture log;
  p.GetVPlayerProps();
  EXPECT_TRUE(log.Contains("Error in GetVPlayerProps(), no video player configured.\n"));
  EXPECT_STREQ(props.videoCodec, "huffyuv");
  EXPECT_EQ(props.lengthFrames, 50);
  // Forwarded operations on a closed player answer false and touch nothing.
  EXPECT_FALSE(p.GetNextFrame(f));
  EXPECT_FALSE(p.Seek(3));
  EXPECT_FALSE(p.Start());
  EXPECT_EQ(p.WaitForNextSample(nullptr, nullptr), SAMPLE_NONE);
  WaveFormat wf;
  EXPECT_EQ(p.GetAudioFormat(wf), nullptr);
}

// Both slots open a codec outside the old list, before and after the
// start-up word "audio".
TEST(VPlayer, BothSlotsOpenEveryCodecWithOrWithoutAllowAllCodecs) {
  OpenOptions o;
  int32_t length = 0;
  char err[kVideoErrorSize] = {};
  EXPECT_TRUE(Slots().Player(0).OpenFile(ClipPath("cinepak.avi").c_str(), o, length, err)) << err;
  Slots().Player(0).Close();
  Slots().AllowAllCodecs();
  for (int slot : {0, 1}) {
    EXPECT_TRUE(Slots().Player(slot).OpenFile(ClipPath("cinepak.avi").c_str(), o, length, err)) << err;
    Slots().Player(slot).Close();
  }
}

}  // namespace
}  // namespace vist
