#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "image/imagefile.h"
#include "support/fake_host.h"
#include "support/fixtures.h"
#include "video/clips.h"
#include "video/ffplayer.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace vist {
namespace {

using test::ClipPath;
using test::LogCapture;

struct Opened {
  vidPlayFF player;
  int32_t length = -1;
  char err[kVideoErrorSize] = {};
  bool ok = false;
  explicit Opened(const std::string& clip, bool audioToCaller = true, bool allowAll = false) {
    if (allowAll) player.AllowAllCodecs();
    OpenOptions o;
    o.audioToCaller = audioToCaller;
    const std::string path = ClipPath(clip);
    ok = !path.empty() && player.Open(path.c_str(), length, o, err);
  }
};

std::vector<uint8_t> Bytes(const VideoFrame& f) { return test::FramePixels(f); }

// The clips with their exact frame counts (from the container's count or
// exact duration, never whole seconds), rate and frame duration.
TEST(FFPlayer, OpensEveryClipWithExactLengthRateAndFirstPicture) {
  struct Case {
    const char* clip;
    float rate;
    int64_t duration;
    uint8_t hasAudio;
  } cases[] = {
      {"h264_aac.mp4", 25, 40, 1},           {"h264_2997.mp4", 29.97f, 33, 0},
      {"mpeg4_mp3_2997.avi", 29.97f, 33, 1}, {"mpeg4.avi", 25, 40, 0},
      {"mjpeg_pcm.avi", 25, 40, 1},          {"huffyuv.avi", 25, 40, 0},
      {"huffyuv_pcm_2997.avi", 29.97f, 33, 1}, {"mpeg4_mp3.mkv", 25, 40, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip);
    Opened o(c.clip);
    ASSERT_TRUE(o.ok) << o.err;
    EXPECT_EQ(o.length, test::Clip(c.clip).frames);
    EXPECT_EQ(o.player.lengthFrames, o.length);
    EXPECT_NEAR(o.player.frameRate, c.rate, 0.001);
    EXPECT_EQ(o.player.frameDuration, c.duration);
    EXPECT_EQ(o.player.hasAudio, c.hasAudio);
    bool videoFlag = false;
    o.player.WaitForNextSample(nullptr, &videoFlag);
    EXPECT_TRUE(videoFlag);
    VideoFrame f;
    ASSERT_TRUE(o.player.GetNextFrame(f));
    EXPECT_EQ(f.width, 64);
    EXPECT_EQ(f.height, 48);
    EXPECT_EQ(f.bitsPerPixel, 24);
    EXPECT_EQ(f.dataSize, 64 * 48 * 3);
    EXPECT_EQ(f.swapRedBlue, 0);
    EXPECT_EQ(f.flipVertical, 0);
    EXPECT_EQ(f.startTime, 0);
    EXPECT_EQ(f.endTime, c.duration);
    if (test::Clip(c.clip).lossless)
      EXPECT_EQ(test::PatternError(f, 0), 0.0);
    else
      EXPECT_LT(test::PatternError(f, 0), 2.0);  // the next frame would be 4 off in blue
    // Every frame the clip holds is reachable, and no more.
    int count = 1;
    while (o.player.GetNextFrame(f)) ++count;
    EXPECT_EQ(count, o.length);
  }
}

TEST(FFPlayer, SeekLandsOnTheFrameItselfNotTheKeyFrameBefore) {
  for (const char* clip : {"h264_aac.mp4", "mpeg4_mp3_2997.avi", "mjpeg_pcm.avi", "huffyuv_pcm_2997.avi",
                           "mpeg4_mp3.mkv"}) {
    SCOPED_TRACE(clip);
    Opened o(clip);
    ASSERT_TRUE(o.ok) << o.err;
    std::vector<std::vector<uint8_t>> inOrder;
    VideoFrame f;
    while (o.player.GetNextFrame(f)) {
      inOrder.push_back(Bytes(f));
      o.player.audio.used = 0;
      o.player.audio.consumed = 1;
    }
    ASSERT_GT(inOrder.size(), 40u);
    for (int target : {37, 5, 0, 38}) {
      SCOPED_TRACE(target);
      LogCapture log;
      ASSERT_TRUE(o.player.Seek(target));
      EXPECT_TRUE(log.Contains("FF seek completed.\n"));
      ASSERT_TRUE(o.player.GetNextFrame(f));
      EXPECT_EQ(Bytes(f), inOrder[target]);
      EXPECT_EQ(f.startTime, target * o.player.frameDuration);
      if (test::Clip(clip).lossless) {
        EXPECT_EQ(test::PatternError(f, target), 0.0);
      }
      ASSERT_TRUE(o.player.GetNextFrame(f));
      EXPECT_EQ(Bytes(f), inOrder[target + 1]);
    }
    // The last frame is reachable; past the end there is nothing to land on.
    const int last = int(inOrder.size()) - 1;
    ASSERT_TRUE(o.player.Seek(last));
    ASSERT_TRUE(o.player.GetNextFrame(f));
    EXPECT_EQ(Bytes(f), inOrder[last]);
    EXPECT_FALSE(o.player.GetNextFrame(f));
    EXPECT_FALSE(o.player.Seek(last + 50));
  }
}

// Follows the consumer protocol and collects the sound.
struct AudioRun {
  std::vector<uint8_t> pcm;
  std::vector<AudioFrame> blocks;
  int frames = 0;
};

AudioRun Drain(vidPlayFF& p) {
  AudioRun run;
  auto takeAudio = [&] {
    while (p.WaitForNextSample(nullptr, nullptr) == SAMPLE_AUDIO) {
      AudioFrame* a = nullptr;
      EXPECT_TRUE(p.GetAudioFrame(&a));
      run.pcm.insert(run.pcm.end(), a->data, a->data + a->used);
      run.blocks.push_back(*a);
      a->consumed = 1;
      a->used = 0;
    }
  };
  VideoFrame f;
  while (p.GetNextFrame(f)) {
    ++run.frames;
    takeAudio();
  }
  takeAudio();
  return run;
}

TEST(FFPlayer, AudioBlocksCarryRunningTimeStampsAndTheWholeSound) {
  struct Case {
    const char* clip;
    bool exact;  // PCM keeps every sample
  } cases[] = {{"mjpeg_pcm.avi", true}, {"huffyuv_pcm_2997.avi", true}, {"h264_aac.mp4", false},
               {"mpeg4_mp3_2997.avi", false}, {"mpeg4_mp3.mkv", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip);
    Opened o(c.clip);
    ASSERT_TRUE(o.ok) << o.err;
    WaveFormat wf;
    o.player.GetAudioFormat(wf);
    EXPECT_EQ(wf.channels, 2);
    EXPECT_EQ(wf.samplesPerSec, 44100u);
    EXPECT_EQ(wf.bitsPerSample, 16);
    EXPECT_EQ(wf.avgBytesPerSec, 176400u);
    AudioRun run = Drain(o.player);
    EXPECT_EQ(run.frames, o.length);
    const size_t twoSeconds = 2 * 176400;
    if (c.exact) {
      ASSERT_EQ(run.pcm.size(), twoSeconds);
      // The sine's first samples: 0, then rising, the same on both channels.
      int16_t s[4];
      memcpy(s, run.pcm.data() + 400, sizeof s);
      EXPECT_EQ(s[0], s[1]);
      EXPECT_NE(s[0], s[2]);
    } else {
      EXPECT_NEAR(double(run.pcm.size()), double(twoSeconds), 0.05 * twoSeconds);
    }
    ASSERT_GE(run.blocks.size(), 10u);
    int64_t previousEnd = 0;
    for (const AudioFrame& b : run.blocks) {
      EXPECT_EQ(b.startValid, 1);
      EXPECT_EQ(b.endValid, 1);
      EXPECT_GE(b.startTime, previousEnd - 200);  // several packets may share a block
      EXPECT_GT(b.endTime, b.startTime);
      previousEnd = b.endTime;
    }
    EXPECT_NEAR(double(previousEnd), 2000.0, 100.0);
  }
}

TEST(FFPlayer, ClipWithoutSoundOpensSilently) {
  LogCapture log;
  Opened o("huffyuv.avi");
  ASSERT_TRUE(o.ok);
  EXPECT_TRUE(log.Contains("Audio stream not found. Continuing without audio.\n"));
  WaveFormat wf;
  EXPECT_EQ(o.player.GetAudioFormat(wf).channels, 0);
  EXPECT_EQ(o.player.WaitForNextSample(nullptr, nullptr), SAMPLE_VIDEO);
  EXPECT_EQ(o.player.AudioCodecName(), "No audio");
}

// Every codec the installed FFmpeg decodes is accepted, with or without
// the start-up word that once lifted a list.
TEST(FFPlayer, EveryCodecFFmpegDecodesIsAccepted) {
  for (bool allowAll : {false, true}) {
    SCOPED_TRACE(allowAll);
    {
      Opened o("cinepak.avi", true, allowAll);
      ASSERT_TRUE(o.ok) << o.err;
      EXPECT_EQ(o.player.VideoCodecName(), "cinepak");
      VideoFrame f;
      EXPECT_TRUE(o.player.GetNextFrame(f));
    }
    {
      Opened o("mpeg4_eac3.mkv", true, allowAll);
      ASSERT_TRUE(o.ok) << o.err;
      EXPECT_EQ(o.player.hasAudio, 1);
      EXPECT_EQ(o.player.AudioCodecName(), "eac3");
      EXPECT_EQ(o.player.SoundProblem(), "");
      AudioRun run = Drain(o.player);
      EXPECT_EQ(run.frames, 50);
      EXPECT_NEAR(double(run.pcm.size()), 2.0 * 176400, 0.02 * 176400);
    }
  }
}

TEST(FFPlayer, UnreadAudioStopsAtTheBufferFullRule) {
  // A caller that never takes the sound: once 576000 bytes wait, every
  // further packet is dropped.
  {
    LogCapture log;
    Opened o("mjpeg_pcm_long.avi");
    ASSERT_TRUE(o.ok) << o.err;
    VideoFrame f;
    while (o.player.GetNextFrame(f)) {
    }
    EXPECT_TRUE(log.Contains("Audio Buffer Full. vidPlayFF::DecodeAudioFrame\n"));
    EXPECT_GE(o.player.audio.used, vidPlayFF::kAudioBufferSize - vidPlayFF::kAudioHeadroom);
    EXPECT_LT(o.player.audio.used, 5 * 176400);
  }
  {
    // Marking the audio used after each frame keeps it from filling.
    LogCapture log;
    Opened o("mjpeg_pcm_long.avi");
    ASSERT_TRUE(o.ok);
    VideoFrame f;
    while (o.player.GetNextFrame(f)) {
      o.player.audio.consumed = 1;
      o.player.audio.used = 0;
    }
    EXPECT_FALSE(log.Contains("Audio Buffer Full"));
  }
}

TEST(FFPlayer, PlayNextFrameSkipsWhatItIsLateForAndConvertsOnlyTheLast) {
  Opened o("huffyuv.avi");
  ASSERT_TRUE(o.ok);
  uint32_t now = 5000;
  o.player.clockMs = [&] { return now; };
  o.player.sleepMs = [&](int ms) { now += ms; };
  o.player.Start();  // no sound to open; it only resets the pacing
  VideoFrame* f = nullptr;
  int32_t advanced = 0;
  ASSERT_TRUE(o.player.PlayNextFrame(&f, advanced));  // the first frame never waits
  EXPECT_EQ(advanced, 1);
  EXPECT_EQ(now, 5000u);
  EXPECT_EQ(test::PatternError(*f, 0), 0.0);
  // On time: waits out one frame duration.
  ASSERT_TRUE(o.player.PlayNextFrame(&f, advanced));
  EXPECT_EQ(advanced, 1);
  EXPECT_GE(now, 5040u);  // one frame duration, plus the poll that noticed it
  EXPECT_LE(now, 5041u);
  EXPECT_EQ(test::PatternError(*f, 1), 0.0);
  // Three frame durations late: four pictures on.
  now += 4 * 40;
  LogCapture log;
  ASSERT_TRUE(o.player.PlayNextFrame(&f, advanced));
  EXPECT_EQ(advanced, 4);
  EXPECT_TRUE(log.Contains("Frameskip active: 3\n"));
  EXPECT_EQ(test::PatternError(*f, 5), 0.0);
  EXPECT_EQ(f, &o.player.video);
  EXPECT_EQ(f->startTime, 2 * 40);  // the clock moves one frame per call
  EXPECT_TRUE(o.player.Stop());
}

TEST(FFPlayer, PlayingHandsTheSoundToTheSinkNotTheCaller) {
  LogCapture log;
  Opened o("mjpeg_pcm.avi", /*audioToCaller=*/false);
  ASSERT_TRUE(o.ok) << o.err;
  ASSERT_TRUE(o.player.Start());
  EXPECT_TRUE(log.Contains("SDL opened. Sample rate: 44100. Channels: 2. Bits: 16\n"));
  VideoFrame* f = nullptr;
  int32_t advanced = 0;
  // The sound of the first pictures, and some ahead of them, waits in the
  // queue before the device is let run.
  for (int i = 0; i < 2 && ProgramSoundQueue().Fill() == 0; ++i) ASSERT_TRUE(o.player.PlayNextFrame(&f, advanced));
  EXPECT_GT(ProgramSoundQueue().Fill(), 0);
  EXPECT_EQ(ProgramSoundQueue().Fill() % 4, 0);
  EXPECT_EQ(o.player.audio.used, 0);
  EXPECT_EQ(o.player.WaitForNextSample(nullptr, nullptr), SAMPLE_VIDEO);
  EXPECT_TRUE(o.player.Stop());
}

// A file held in memory (read through the custom I/O) gives what the file on
// disk gives: length, pictures in order, seeks that read from the start.
TEST(FFPlayer, AFileInMemoryPlaysAsTheFileOnDisk) {
  for (const char* clip : {"h264_aac.mp4", "mpeg4_mp3_2997.avi", "mpeg4_mp3.mkv"}) {
    SCOPED_TRACE(clip);
    Opened disk(clip);
    ASSERT_TRUE(disk.ok) << disk.err;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadFileBytes(ClipPath(clip), bytes));
    vidPlayFF memory;
    int32_t length = -1;
    char err[kVideoErrorSize] = {};
    ASSERT_TRUE(memory.OpenFromMemory(bytes.data(), bytes.size(), length, OpenOptions{}, err)) << err;
    EXPECT_EQ(length, disk.length);
    VideoFrame a, b;
    for (int target : {0, 1, 2, 30, 3}) {
      SCOPED_TRACE(target);
      ASSERT_TRUE(disk.player.Seek(target));
      ASSERT_TRUE(memory.Seek(target));
      ASSERT_TRUE(disk.player.GetNextFrame(a));
      ASSERT_TRUE(memory.GetNextFrame(b));
      EXPECT_EQ(Bytes(a), Bytes(b));
    }
  }
  // Bytes that are no video fail like a file that is none.
  const std::vector<uint8_t> junk(4096, 0x47);
  vidPlayFF memory;
  int32_t length = -1;
  char err[kVideoErrorSize] = {};
  EXPECT_FALSE(memory.OpenFromMemory(junk.data(), junk.size(), length, OpenOptions{}, err));
}

// Damaged files the fuzzer found: sound frames whose channel layout differs
// from the stream's once overran the sound buffer. Opened and read whole
// (the sanitizer run checks every byte), they give pictures or fail cleanly.
TEST(FFPlayer, DamagedFilesFromTheFuzzerReadCleanly) {
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadFileBytes(std::string(VIST_SOURCE_DIR) + "/tests/video/data/damaged_sound_layout.bin", bytes));
  vidPlayFF player;
  int32_t length = -1;
  char err[kVideoErrorSize] = {};
  OpenOptions options;
  options.audioToCaller = 1;
  if (!player.OpenFromMemory(bytes.data(), bytes.size(), length, options, err)) return;
  EXPECT_GE(length, 0);
  VideoFrame f;
  for (int n = 0; n < 8 && player.GetNextFrame(f); ++n) {
    EXPECT_EQ(Bytes(f).size(), static_cast<size_t>(f.width) * f.height * 3);
    EXPECT_LE(player.audio.used, player.audio.capacity);
    player.audio.used = 0;
    player.audio.consumed = 1;
  }
}

TEST(FFPlayer, OpenFailuresLeaveTheirTextAndACloseDecoder) {
  vidPlayFF p;
  int32_t length = 0;
  char err[kVideoErrorSize] = {};
  OpenOptions o;
  EXPECT_FALSE(p.Open("/nonexistent/clip.avi", length, o, err));
  EXPECT_STREQ(err, "Unable to open file: /nonexistent/clip.avi (No such file or directory)");
  EXPECT_EQ(p.isOpen, 0);
  // A file with sound only has no pictures.
  const std::string wav = test::TempDir() + "/tone.wav";
  ASSERT_EQ(test::RunCommand("ffmpeg -nostdin -v error -f lavfi -i sine=duration=0.2 '" + wav + "'"), 0);
  EXPECT_FALSE(p.Open(wav.c_str(), length, o, err));
  EXPECT_STREQ(err, "Couldn't find video stream.");
  VideoFrame f;
  EXPECT_FALSE(p.GetNextFrame(f));
  // Reopening after failures works, and reopening an open decoder too.
  const std::string clip = ClipPath("huffyuv.avi");
  ASSERT_TRUE(p.Open(clip.c_str(), length, o, err));
  ASSERT_TRUE(p.Open(clip.c_str(), length, o, err));
  EXPECT_TRUE(p.GetNextFrame(f));
  p.Close();
  EXPECT_EQ(p.isOpen, 0);
  EXPECT_EQ(p.lengthFrames, 0);
  EXPECT_FALSE(p.GetNextFrame(f));
  EXPECT_FALSE(p.Seek(3));
}

// Pictures of every width the scaler has special cases for (portrait phone
// clips, tiny and odd sizes, widths that are no multiple of the vector
// width) decode whole, row for row as the ffmpeg tool decodes them, and the
// decoder survives them: an exactly sized RGB buffer was overrun here.
TEST(FFPlayer, DecodesPicturesOfOddSizesIntoWholeRows) {
  struct Case {
    int w, h;
    const char* pixels;
  } cases[] = {
      {1080, 1920, "yuv420p"}, {56, 70, "yuv420p"},   {40, 30, "yuv420p"},  {24, 16, "yuv420p"},
      {360, 240, "yuv420p"},   {856, 480, "yuv420p"}, {1912, 1080, "yuv420p"}, {25, 17, "yuv444p"},
      {33, 9, "yuv444p"},      {2, 2, "yuv444p"},
  };
  const std::string dir = test::TempDir();
  for (const Case& c : cases) {
    const std::string size = std::to_string(c.w) + "x" + std::to_string(c.h);
    SCOPED_TRACE(size);
    const std::string clip = dir + "/odd_" + size + ".mp4", raw = dir + "/odd_" + size + ".rgb";
    ASSERT_EQ(test::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=s=" + size +
                               ":r=25:d=0.12 -c:v libx264 -crf 1 -pix_fmt " + c.pixels + " '" + clip + "'"),
              0);
    ASSERT_EQ(test::RunCommand("ffmpeg -nostdin -v error -y -i '" + clip +
                               "' -frames:v 1 -sws_flags bicubic -f rawvideo -pix_fmt rgb24 '" + raw + "'"),
              0);
    std::ifstream in(raw, std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(expected.size(), static_cast<size_t>(c.w) * c.h * 3);

    vidPlayFF player;
    int32_t length = 0;
    char err[kVideoErrorSize] = {};
    ASSERT_TRUE(player.Open(clip.c_str(), length, OpenOptions{}, err)) << err;
    VideoFrame f;
    ASSERT_TRUE(player.GetNextFrame(f));
    ASSERT_EQ(f.width, c.w);
    ASSERT_EQ(f.height, c.h);
    const int stride = f.dataSize / f.height;
    ASSERT_GE(stride, c.w * 3);
    // The same scaler on the same planes: the same bytes, every row whole.
    int differing = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w * 3; ++x)
        differing += f.data[static_cast<size_t>(y) * stride + x] !=
                     static_cast<uint8_t>(expected[static_cast<size_t>(y) * c.w * 3 + x]);
    EXPECT_EQ(differing, 0);
    int count = 1;
    while (player.GetNextFrame(f)) ++count;
    EXPECT_EQ(count, 3);
  }
}

}  // namespace
}  // namespace vist
