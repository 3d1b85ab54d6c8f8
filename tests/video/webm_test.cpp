// The WebM decoder and compressor bindings. Stand-in libraries (entry points
// of this file) show what the bindings ask of the library; the real
// libraries show that a file written by the compressor is read right by
// ffprobe, by the WebM decoder and by the FFmpeg decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "image/image.h"
#include "support/fake_host.h"
#include "support/fixtures.h"
#include "video/clips.h"
#include "video/compressor.h"
#include "video/ffplayer.h"
#include "video/vidtools.h"
#include "video/vplayer.h"
#include "video/webmplayer.h"
#include "video/webmwriter.h"

namespace vist {
namespace {

using test::LogCapture;

// --- a stand-in Vireodec -------------------------------------------------------

// Picture k is filled with the byte k; sound bytes count on from 0 (mod 251).
struct FakeDecoder {
  // Four seconds at 25 pictures a second by default, so 100 pictures numbered 0 to 99.
  VireoStreamInfo info{64, 48, 25.0f, 2, 44100.0f, 4.0f};
  int64_t next = 0;       // picture the next grab returns
  int64_t overshoot = 0;  // SeekToFrame lands this far past the request
  // About a billion bytes, so in practice the sound lasts until a test sets this to 0.
  int64_t soundLeft = 1 << 30;
  int64_t soundByte = 0;
  std::vector<std::pair<int64_t, int64_t>> seeks;  // request, reached
  std::vector<float> videoSkips;
  // A capacity of 0 marks a call that only skips sound and fetches none.
  std::vector<std::pair<int32_t, float>> soundCalls;  // capacity, skip
} g_fake;

// Rounded, not cut: 2.002 s at 29.97 is 59.99994 in floats and has to count as 60 pictures.
int64_t Frames() { return std::llround(g_fake.info.duration * g_fake.info.frameRate); }

// The handle is the one global g_fake, and the other entry points ignore their handle and use that
// global too. Two players open at once would share one position, so a test has to be done with the
// first before it reads from the second.
int FakeOpen(void** h, const char*, VireoStreamInfo* info) {
  *h = &g_fake;
  *info = g_fake.info;
  return 0;
}
int FakeFree(void*) { return 0; }
int FakeDiscard(void*, int32_t) { return 0; }
// The assignment writes 0 through the pointer, and its value, also 0, serves as the success code.
int FakeGetDiscard(void*, int32_t* d) { return *d = 0; }
// Answers 1 where the other calls answer 0 for success, and leaves the time reached unwritten. Of
// the two seek calls only FakeSeekFrame moves the position and records the request.
int FakeSeekTime(void*, int64_t, int32_t, int64_t*) { return 1; }
// Lands on the request plus overshoot, which may be negative: request 100 with -1 reaches 99.
// Nothing holds the result inside the stream.
int FakeSeekFrame(void*, int64_t n, int32_t, int64_t* reached) {
  *reached = n + g_fake.overshoot;
  g_fake.next = *reached;
  g_fake.seeks.push_back({n, *reached});
  return 0;
}
int FakePlayTime(void*, int64_t* t) { return *t = 0; }
// The picture handed out last, so -1 before the first grab.
int FakeIndex(void*, int64_t* i) {
  *i = g_fake.next - 1;
  return 0;
}
// The skip is in milliseconds and becomes whole pictures before the grab: from 95, 160 ms at 25 a
// second moves on 4, so the grab returns picture 99 and leaves next at 100. At the end of the
// stream the call still succeeds but reports 0 bytes.
int FakeGrabVideo(void*, uint8_t* buffer, int32_t* bytes, float* skip) {
  g_fake.videoSkips.push_back(*skip);
  g_fake.next += std::llround(*skip * g_fake.info.frameRate / 1000);
  if (g_fake.next >= Frames()) {
    *bytes = 0;
    return 0;
  }
  *bytes = g_fake.info.width * g_fake.info.height * 3;
  // Only the low byte of the number is kept, so pictures 256 apart would look alike; the numbers
  // checked below, 3 and 100, stay under that.
  memset(buffer, static_cast<int>(g_fake.next++ & 0xFF), static_cast<size_t>(*bytes));
  return 0;
}
// On the way in *bytes is the room in the buffer, on the way out the count delivered. The skip is
// recorded but does not advance soundByte, so after a seek the bytes say nothing about the
// position; the tests look at the block's times instead.
int FakeGrabSound(void*, uint8_t* buffer, int32_t* bytes, float* skip) {
  g_fake.soundCalls.push_back({*bytes, *skip});
  const int32_t n = static_cast<int32_t>(std::min<int64_t>(*bytes, g_fake.soundLeft));
  for (int32_t i = 0; i < n; ++i) buffer[i] = static_cast<uint8_t>(g_fake.soundByte++ % 251);
  g_fake.soundLeft -= n;
  *bytes = n;
  return 0;
}
// Answers in two steps: a null buffer asks for the length, with the terminating zero counted, and
// a second call with a buffer fetches the text.
int FakeError(char* buffer, int32_t* length) {
  static const char kText[] = "stand-in failure";
  if (buffer == nullptr)
    *length = sizeof kText;
  else
    snprintf(buffer, static_cast<size_t>(*length), "%s", kText);
  return 0;
}

// Fills in the entry points by name. A binding left empty stands for a library that is not there,
// as the last WebmPlayer test uses it.
VireodecBinding FakeBinding() {
  VireodecBinding b;
  b.OpenVideo = FakeOpen;
  b.FreeVideo = FakeFree;
  b.SetDiscardAudio = FakeDiscard;
  b.GetDiscardAudio = FakeGetDiscard;
  b.SeekToTime = FakeSeekTime;
  b.SeekToFrame = FakeSeekFrame;
  b.GetPlayTime = FakePlayTime;
  b.GetFrameIndex = FakeIndex;
  b.GrabVideoFrame = FakeGrabVideo;
  b.GrabAudioData = FakeGrabSound;
  b.GetErrorMessage = FakeError;
  return b;
}

// A WebM decoder over the stand-in, opened on a stream described by `info`.
struct FakeOpened {
  explicit FakeOpened(VireoStreamInfo info = VireoStreamInfo{64, 48, 25.0f, 2, 44100.0f, 4.0f}) {
    // The reset has to come before Open, because FakeOpen copies g_fake.info to the player. It
    // also means that a test must set overshoot or soundLeft after building a FakeOpened, or the
    // setting is lost.
    g_fake = FakeDecoder{};
    g_fake.info = info;
    OpenOptions o;
    o.audioToCaller = 1;
    EXPECT_TRUE(player.Open("clip.webm", length, o, err)) << err;
  }
  // Members are built before the constructor's body runs, so Open finds the player, length and err
  // ready although they are declared below it.
  vidPlayWebm player{FakeBinding()};
  int32_t length = 0;
  char err[kVideoErrorSize] = {};
};

// The block is the sound of 10/3 frames, cut down to a multiple of 32 bytes. At 25 frames, 44100
// Hz stereo, a frame of 40 ms has 7056 bytes, which gives 23520, already a multiple of 32. At 8000
// Hz mono the same sum gives 2133.3, which is cut to 2112.
TEST(WebmPlayer, SoundBlocksHoldAThirdOfASecondOrSoInWholeUnitsOf32) {
  const struct {
    float rate;
    float sampleRate;
    int channels;
  } cases[] = {{25, 44100, 2}, {29.97f, 48000, 2}, {30, 22050, 1}, {25, 8000, 1}, {23.976f, 48000, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sampleRate);
    FakeOpened f(VireoStreamInfo{64, 48, c.rate, c.channels, c.sampleRate, 2.0f});
    // The frame's length is cut to whole milliseconds before it is used, so 29.97 counts as 33 ms
    // and not 33.37; keeping the fraction would give another capacity.
    const int frameMs = static_cast<int>(1000 / c.rate);
    const int expected = static_cast<int>(std::floor(frameMs * c.sampleRate * c.channels * 2 / 300.0 / 32)) * 32;
    EXPECT_EQ(f.player.AudioBlockCapacity(), expected);
    EXPECT_EQ(f.player.audio.capacity, expected);
  }
  FakeOpened common;
  EXPECT_EQ(common.player.AudioBlockCapacity(), 23520);
}

TEST(WebmPlayer, OpenReportsTheStreamAndASampleRateOfZeroMeansNoSound) {
  LogCapture log;
  FakeOpened f(VireoStreamInfo{64, 48, 29.97f, 2, 48000.0f, 2.002f});
  EXPECT_EQ(f.length, 60);  // 2.002 s x 29.97 is 59.99994 as floats; it is 60 pictures
  EXPECT_EQ(f.player.lengthFrames, 60);
  EXPECT_EQ(f.player.hasAudio, 1);
  // The buffer carries a message on success too. The rate is held as a float, and 29.97f printed
  // with six decimals reads 29.969999.
  EXPECT_STREQ(f.err,
               "Successfully opened video file. Framerate 29.969999, Dims 64x48, Audio Channels 2, Audio Freq "
               "48000.000000\n");
  WaveFormat w;
  f.player.GetAudioFormat(w);
  EXPECT_EQ(w.channels, 2);
  EXPECT_EQ(w.samplesPerSec, 48000u);
  EXPECT_EQ(w.avgBytesPerSec, 192000u);
  EXPECT_EQ(w.bitsPerSample, 16);

  // The stream still claims 2 channels here; the sample rate of 0 alone makes it silent.
  FakeOpened silent(VireoStreamInfo{64, 48, 25.0f, 2, 0.0f, 1.0f});
  EXPECT_EQ(silent.player.hasAudio, 0);
  // w still holds the 2 channels of the stream before, so the 0 shows that the call writes the
  // format even when there is no sound.
  silent.player.GetAudioFormat(w);
  EXPECT_EQ(w.channels, 0);
  EXPECT_EQ(silent.player.WaitForNextSample(nullptr, nullptr), SAMPLE_VIDEO);
}

TEST(WebmPlayer, SoundIsPulledABlockAtATimeAndItsEndLetsThePicturesThrough) {
  FakeOpened f;
  AudioFrame* first = nullptr;
  ASSERT_TRUE(f.player.GetAudioFrame(&first));
  // The frame pointer leads to the player's own block, so the bytes and the end time are copied
  // before the next GetAudioFrame can change them.
  const std::vector<uint8_t> a(first->data, first->data + first->used);
  const int64_t firstEnd = first->endTime;
  EXPECT_EQ(first->startTime, 0);
  EXPECT_EQ(firstEnd, 133);  // 23520 bytes at 176400 a second
  AudioFrame* second = nullptr;
  ASSERT_TRUE(f.player.GetAudioFrame(&second));
  EXPECT_EQ(second->startTime, firstEnd);
  EXPECT_EQ(second->endTime, 267);  // two blocks are 266.7 ms: times stay on the sound's own clock
  ASSERT_EQ(a.size(), 23520u);
  EXPECT_EQ(second->data[0], static_cast<uint8_t>(23520 % 251));  // the block after, not the same one again
  ASSERT_EQ(g_fake.soundCalls.size(), 2u);
  // The second request has the full room and no skip: the library carries on by itself from where
  // the first block stopped.
  EXPECT_EQ(g_fake.soundCalls[1], std::make_pair(23520, 0.0f));

  // The sound runs out: no block, and the pictures come first from now on.
  g_fake.soundLeft = 0;
  LogCapture log;
  AudioFrame* none = nullptr;
  // The call fails but still sets the pointer, to a block with nothing used, so a caller must go
  // by the result and not by the pointer.
  EXPECT_FALSE(f.player.GetAudioFrame(&none));
  EXPECT_EQ(none->used, 0);
  EXPECT_TRUE(log.Contains("*** Error: Audio frame of size 0 returned. WebM::PlayNextAudioFrame\n"));
  VideoFrame v;
  ASSERT_TRUE(f.player.GetNextFrame(v));
  // If this still answered SAMPLE_AUDIO, a caller that fetches sound for as long as it is offered
  // would never get back to the pictures.
  EXPECT_EQ(f.player.WaitForNextSample(nullptr, nullptr), SAMPLE_VIDEO);
}

// After landing, the player skips all but one of the pictures before the target and drops the last
// by reading it. From 95 towards 100 that is a skip of 100 - 95 - 1 = 4 pictures, or 160 ms; the
// grab takes picture 99 and the next one is 100.
TEST(WebmPlayer, SeekBacksOffUntilTheLibraryLandsAtOrBeforeTheFrame) {
  struct Case {
    int64_t overshoot;
    std::vector<std::pair<int64_t, int64_t>> seeks;
    float videoSkip;  // ms skipped before the picture dropped
  } cases[] = {
      // Landing 25 past: back by 10, 20, 30 frames, then four pictures
      // skipped and the fifth (frame 99) dropped.
      {25, {{100, 125}, {90, 115}, {80, 105}, {70, 95}}, 160.0f},
      // Landing right before: that one picture is still read and dropped.
      {-1, {{100, 99}}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.overshoot);
    // Eight seconds make 200 pictures. The default four seconds would end at picture 99, and frame
    // 100 could not be read after the seek.
    FakeOpened f(VireoStreamInfo{64, 48, 25.0f, 2, 44100.0f, 8.0f});
    g_fake.overshoot = c.overshoot;
    LogCapture log;
    ASSERT_TRUE(f.player.Seek(100));
    EXPECT_EQ(g_fake.seeks, c.seeks);
    const int64_t reached = c.seeks.back().second;
    EXPECT_TRUE(log.Contains("Seeking in file for frame " + std::to_string(c.seeks.back().first) + " found " +
                             std::to_string(reached)))
        << log.text;
    EXPECT_TRUE(log.Contains("Executing jump of " + std::to_string(100 - reached - 1) + " frames.\n"));
    ASSERT_EQ(g_fake.videoSkips.size(), 1u);
    EXPECT_FLOAT_EQ(g_fake.videoSkips[0], c.videoSkip);
    // The sound moves on to the frame's time without a block handed out.
    ASSERT_EQ(g_fake.soundCalls.size(), 1u);
    // No room is offered, so this call only skips. The sound has no picture to drop and moves the
    // whole distance: 5 frames, or 200 ms, from 95, and 1 frame, or 40 ms, from 99.
    EXPECT_EQ(g_fake.soundCalls[0].first, 0);
    EXPECT_FLOAT_EQ(g_fake.soundCalls[0].second, (100 - reached) * 40.0f);
    VideoFrame v;
    ASSERT_TRUE(f.player.GetNextFrame(v));
    EXPECT_EQ(v.data[0], 100);
    EXPECT_EQ(v.startTime, 4000);
    EXPECT_EQ(v.endTime, 4040);
    AudioFrame* block = nullptr;
    ASSERT_TRUE(f.player.GetAudioFrame(&block));
    // Both clocks restart at the target, frame 100 x 40 ms, whatever frame the library landed on.
    EXPECT_EQ(block->startTime, 4000);
  }
  // A library that never lands early enough fails the seek instead of
  // asking forever.
  FakeOpened f;
  // Even a request for frame 0 lands on 20, past the wanted 12, so no request can succeed. The
  // last one recorded is 0: the player goes back as far as the start and then gives up.
  g_fake.overshoot = 20;
  EXPECT_FALSE(f.player.Seek(12));
  EXPECT_EQ(g_fake.seeks.back().first, 0);
}

TEST(WebmPlayer, TimesFollowTheFrameRateWithoutDrifting) {
  FakeOpened f(VireoStreamInfo{64, 48, 29.97f, 0, 0.0f, 40.0f});
  VideoFrame v;
  // A hundred reads leave v on picture 99, as counting starts at 0.
  for (int k = 0; k < 100; ++k) ASSERT_TRUE(f.player.GetNextFrame(v));
  EXPECT_EQ(v.startTime, std::llround(99 * 1000 / 29.97));  // 3303, not 99 x 33
  // The duration is whole milliseconds, so it must not be added up to get start times: 99 x 33 is
  // 3267, already 36 ms short.
  EXPECT_EQ(f.player.frameDuration, 33);
}

TEST(WebmPlayer, PlayingSkipsWhatItIsLateForAndFeedsTheSoundOutput) {
  FakeOpened f;
  uint32_t now = 1000;
  // Clock and sleep are replaced together: sleeping moves the test's own clock on, so a player
  // that waits for its next picture sees time pass without a real delay.
  f.player.clockMs = [&now] { return now; };
  f.player.sleepMs = [&now](int ms) { now += static_cast<uint32_t>(ms); };
  VideoFrame* v = nullptr;
  int32_t advanced = 0;
  ASSERT_TRUE(f.player.PlayNextFrame(&v, advanced));
  EXPECT_EQ(advanced, 1);
  now += 130;  // three frames' time on top of the one due
  ASSERT_TRUE(f.player.PlayNextFrame(&v, advanced));
  EXPECT_EQ(advanced, 3);
  // Picture 0 was shown first, so an advance of 3 shows picture 3; pictures 1 and 2 were passed
  // over.
  EXPECT_EQ(v->data[0], 3);
  // With the sound for the caller, nothing went to the sound output.
  EXPECT_TRUE(g_fake.soundCalls.empty());

  g_fake = FakeDecoder{};
  vidPlayWebm playing(FakeBinding());
  int32_t length = 0;
  char err[kVideoErrorSize] = {};
  ASSERT_TRUE(playing.Open("clip.webm", length, OpenOptions{}, err));
  // Default options leave the sound to the player, unlike FakeOpened, which sets audioToCaller.
  EXPECT_EQ(playing.playAudioToSink, 1);
  ASSERT_TRUE(playing.Start());
  ProgramSoundQueue().Reset();
  ASSERT_TRUE(playing.PlayNextFrame(&v, advanced));
  ASSERT_EQ(g_fake.soundCalls.size(), 1u);
  // Feeding the sound output asks for 65536 bytes in one call, not for the 23520-byte block that
  // GetAudioFrame fetches.
  EXPECT_EQ(g_fake.soundCalls[0].first, 65536);
  playing.Stop();
}

TEST(WebmPlayer, WithoutItsLibraryTheDecoderRefusesAndTheSlotUsesFFmpeg) {
  vidPlayWebm alone{VireodecBinding{}};
  EXPECT_FALSE(alone.Available());
  int32_t length = 0;
  char err[kVideoErrorSize] = {};
  EXPECT_FALSE(alone.Open("clip.webm", length, OpenOptions{}, err));
  EXPECT_STREQ(err, "No webm decoder library.");

  const std::string dir = test::TempDir();
  const std::string path = dir + "/clip.webm";
  // This needs the ffmpeg program with libvpx. One second at 25 pictures gives the length of 25
  // expected below.
  ASSERT_EQ(
      test::RunCommand("ffmpeg -nostdin -v error -f lavfi -i testsrc=s=64x48:r=25:d=1 -c:v libvpx '" + path + "'"), 0);
  vPlayer slot(0);
  // The slot holds its WebM player by plain pointer, so the old one is deleted before the pointer
  // is overwritten; it would leak otherwise.
  delete slot.webm;
  slot.webm = new vidPlayWebm(VireodecBinding{});
  LogCapture log;
  OpenOptions o;
  ASSERT_TRUE(slot.OpenFile(path.c_str(), o, length, err)) << err;
  EXPECT_EQ(slot.active, PLAYER_FFMPEG);
  EXPECT_EQ(length, 25);
  EXPECT_TRUE(log.Contains("WebM player not available, using FFMPEG.\n"));
}

// --- a stand-in Vireoenc ---------------------------------------------------------

struct FakeEncoder {
  int32_t width = 0, height = 0, bytesPerPixel = 0, bitRate = 0, channels = 0, rate = 0;
  std::vector<std::vector<uint8_t>> pictures;
  std::vector<uint32_t> pictureTimes;
  // Only sizes and start times are kept; the samples themselves are not recorded.
  std::vector<std::pair<int32_t, uint32_t>> sound;  // bytes, start
  int freed = 0;
} g_enc;

int EncCreate(void** h, const char*, int32_t w, int32_t hh, float, int32_t bpp, int32_t bitRate, int32_t channels,
              int32_t rate) {
  // Creating an encoder wipes the earlier records, the freed count included, so a test has to
  // check one output before it opens the next. The file name and the frame rate are not kept.
  g_enc = FakeEncoder{};
  g_enc.width = w;
  g_enc.height = hh;
  g_enc.bytesPerPixel = bpp;
  g_enc.bitRate = bitRate;
  g_enc.channels = channels;
  g_enc.rate = rate;
  *h = &g_enc;
  return 0;
}
// The comma counts the call and then returns 0 for success.
int EncFree(void*) { return ++g_enc.freed, 0; }
int EncImage(void*, const uint8_t* buffer, uint32_t start) {
  // Reads exactly width x height x bytes per pixel as given to EncCreate, so the rows must arrive
  // packed, without padding between them.
  g_enc.pictures.emplace_back(buffer, buffer + static_cast<size_t>(g_enc.width) * g_enc.height * g_enc.bytesPerPixel);
  g_enc.pictureTimes.push_back(start);
  return 0;
}
int EncAudio(void*, const uint8_t*, int32_t bytes, uint32_t start) {
  g_enc.sound.push_back({bytes, start});
  return 0;
}
int EncError(char* buffer, int32_t* length) {
  snprintf(buffer, static_cast<size_t>(*length), "stand-in");
  return 0;
}

// Filled by position: the order has to follow the members of VireoencBinding.
VireoencBinding EncBinding() { return VireoencBinding{EncCreate, EncFree, EncImage, EncAudio, EncError}; }

// Block and byte rates are derived so that they agree with the other fields: 2 channels, 44100 Hz
// and 16 bits give a blockAlign of 4 and 176400 bytes a second.
WaveFormat Wave(int channels, int rate, int bits) {
  WaveFormat w;
  w.channels = uint16_t(channels);
  w.samplesPerSec = uint32_t(rate);
  w.bitsPerSample = uint16_t(bits);
  w.blockAlign = uint16_t(channels * bits / 8);
  w.avgBytesPerSec = uint32_t(channels * rate * bits / 8);
  return w;
}

// The division drops the remainder: 64 x 48 is 3072, and over 75 that is 40.96, passed on as 40.
// Pictures of fewer than 75 pixels come out as 0, and opening them still succeeds.
TEST(WebmCompressor, BitRateIsTheAreaOverSeventyFiveAndPixelsGoBlueGreenRed) {
  const struct {
    int w, h, channels;
    int32_t bitRate;
  } cases[] = {{1280, 720, 3, 12288}, {64, 48, 3, 40}, {1, 3, 3, 0}, {5, 2, 4, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    VidCompressorWebm w(EncBinding());
    // Channels differ by 10, so a swap shows. Pixel (1, 0) is 1, 11, 21 in the image and has to
    // reach the library as 21, 11, 1. The fourth channel of the last case is not compared.
    Image first =
        test::MakeImage(c.w, c.h, c.channels, [](int x, int y, int ch) { return uint8_t(10 * ch + x + 7 * y); });
    char err[kVideoErrorSize] = {};
    ASSERT_TRUE(w.Open("out.webm", first, 25.0f, err, nullptr)) << err;
    EXPECT_EQ(g_enc.bitRate, c.bitRate);
    EXPECT_EQ(g_enc.bytesPerPixel, c.channels);  // the picture's channels, not its padded stride over its width
    ASSERT_TRUE(w.WriteVideo(first, 40, 80, err));
    // One picture after one WriteVideo: Open uses its image for the size and format but does not
    // send it.
    ASSERT_EQ(g_enc.pictures.size(), 1u);
    // Of the two times given, only the first, the start, reaches the library.
    EXPECT_EQ(g_enc.pictureTimes[0], 40u);
    const std::vector<uint8_t>& b = g_enc.pictures[0];
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        for (int ch = 0; ch < 3; ++ch)
          ASSERT_EQ(b[(size_t(y) * c.w + x) * c.channels + ch], uint8_t(10 * (2 - ch) + x + 7 * y)) << x << "," << y;
    EXPECT_TRUE(w.Close());
    // Checked while w still exists, so it is Close that frees the encoder and not the destructor.
    EXPECT_EQ(g_enc.freed, 1);
  }
}

TEST(WebmCompressor, LaterPicturesOfAnotherSizeAreScaledWithoutSmoothing) {
  VidCompressorWebm w(EncBinding());
  // The picture given to Open fixes the output at 4 x 2 for the pictures that follow.
  Image first = test::MakeImage(4, 2, 3, [](int, int, int) { return uint8_t(0); });
  char err[kVideoErrorSize] = {};
  ASSERT_TRUE(w.Open("out.webm", first, 25.0f, err, nullptr));
  // Two pixels, 10 and 200: twice as wide and tall they stay 10 and 200,
  // never a blend.
  Image small = test::MakeImage(2, 1, 3, [](int x, int, int) { return uint8_t(x == 0 ? 10 : 200); });
  ASSERT_TRUE(w.WriteVideo(small, 0, 40, err));
  const std::vector<uint8_t>& b = g_enc.pictures.at(0);
  ASSERT_EQ(b.size(), 4u * 2 * 3);
  // Only the first byte of each pixel is compared. The source has the same value in its three
  // channels, so their order plays no part here.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(b[(size_t(y) * 4 + x) * 3], x < 2 ? 10 : 200) << x << "," << y;
}

TEST(WebmCompressor, SoundGoesAsSixteenBitAndASilentOutputRefusesIt) {
  char err[kVideoErrorSize] = {};
  Image first = test::MakeImage(8, 8, 3, [](int, int, int) { return uint8_t(0); });
  {
    // The scope ends this compressor before the silent one below opens and clears g_enc.
    VidCompressorWebm w(EncBinding());
    const WaveFormat wave = Wave(2, 22050, 8);
    ASSERT_TRUE(w.Open("out.webm", first, 25.0f, err, &wave));
    EXPECT_EQ(g_enc.channels, 2);
    EXPECT_EQ(g_enc.rate, 22050);
    std::vector<uint8_t> pcm(882, 128);
    AudioFrame block;
    block.data = pcm.data();
    // 441 stereo pairs of one byte a side, which is 20 ms at 22050 Hz. Widening doubles them to
    // 1764 bytes, while the start time passes unchanged.
    block.used = 882;
    block.startTime = 1234;
    ASSERT_TRUE(w.WriteAudio(block, err));
    ASSERT_EQ(g_enc.sound.size(), 1u);
    EXPECT_EQ(g_enc.sound[0], std::make_pair(1764, 1234u));  // 8-bit samples became 16-bit
    LogCapture log;
    block.used = 0;
    // An empty block is logged and counts as written, whereas sound for an output opened without a
    // format, further down, is an error for the caller.
    EXPECT_TRUE(w.WriteAudio(block, err));
    EXPECT_TRUE(log.Contains("Got an empty audio frame. VidCompressorWebm::WriteOutputAudioFrame()\n"));
    EXPECT_EQ(g_enc.sound.size(), 1u);
  }
  VidCompressorWebm silent(EncBinding());
  LogCapture log;
  ASSERT_TRUE(silent.Open("out.webm", first, 25.0f, err, nullptr));
  EXPECT_TRUE(log.Contains("No audio header.\n"));
  EXPECT_EQ(g_enc.channels, 0);
  std::vector<uint8_t> pcm(100);
  AudioFrame block;
  block.data = pcm.data();
  block.used = 100;
  EXPECT_FALSE(silent.WriteAudio(block, err));
  EXPECT_TRUE(log.Contains(
      "Got an audio frame for video without sound. Discarding. VidCompressorWebm::WriteOutputAudioFrame()\n"));
  EXPECT_TRUE(g_enc.sound.empty());
}

TEST(WebmCompressor, WithoutItsLibraryTheOutputIsRefused) {
  VidCompressorWebm w{VireoencBinding{}};
  // The missing library is already known after construction; Open then reports it through err.
  EXPECT_EQ(w.ready, 0);
  char err[kVideoErrorSize] = {};
  Image first = test::MakeImage(8, 8, 3, [](int, int, int) { return uint8_t(0); });
  EXPECT_FALSE(w.Open("out.webm", first, 25.0f, err, nullptr));
  EXPECT_STREQ(err, "Vireoenc is not ready.");
}

// --- the real libraries -----------------------------------------------------------

Image Picture(int n) {
  // The number goes into the pattern, so a reader that loses or repeats a picture is found out by
  // comparing with the frame count.
  return test::MakeImage(64, 48, 3, [n](int x, int y, int c) { return test::ExpectedChannel(n, x, y, c); });
}

// The compressor writes a WebM; ffprobe, the WebM decoder and the FFmpeg
// decoder all find its 50 pictures of 64 x 48, its two seconds and its sound.
TEST(WebmFiles, CompressorOutputIsReadByFfprobeAndBothDecoders) {
  const std::string path = test::TempDir() + "/out.webm";
  {
    VidCompressor c;
    char err[kVideoErrorSize] = {};
    const WaveFormat wave = Wave(2, 44100, 16);
    ASSERT_TRUE(c.CreateOutputVideo(path.c_str(), ENCODER_WEBM, Picture(0), 25.0f, err, &wave)) << err;
    // One frame's sound: 44100 / 25 = 1764 pairs, with left and right interleaved.
    std::vector<int16_t> tone(1764 * 2);
    // Runs on across the blocks, so the 440 Hz tone has no jump where one block meets the next.
    int64_t sample = 0;
    for (int n = 0; n < 50; ++n) {
      ASSERT_TRUE(c.WriteOutputFrame(nullptr, err, Picture(n))) << err;
      for (size_t i = 0; i < tone.size(); i += 2, ++sample)
        tone[i] = tone[i + 1] = int16_t(8000 * std::sin(2 * M_PI * 440 * double(sample) / 44100));
      AudioFrame block;
      block.data = reinterpret_cast<uint8_t*>(tone.data());
      // Counted in bytes: 3528 values of two bytes are 7056.
      block.used = block.capacity = int32_t(tone.size() * 2);
      block.startValid = 1;
      block.startTime = n * 40;
      ASSERT_TRUE(c.WriteOutputAudioFrame(&block, err)) << err;
    }
    // The file has to be closed before it is probed; it takes its final name only then, as the
    // next test shows.
    ASSERT_TRUE(c.CloseOutputVideo(ENCODER_WEBM));
  }
  auto v = test::ProbeStream(path, "v:0");
  EXPECT_EQ(v["codec_name"], "vp8");
  EXPECT_EQ(v["width"], "64");
  EXPECT_EQ(v["height"], "48");
  EXPECT_EQ(v["nb_read_frames"], "50");
  EXPECT_EQ(v["r_frame_rate"], "25/1");
  auto a = test::ProbeStream(path, "a:0");
  EXPECT_EQ(a["codec_name"], "vorbis");
  EXPECT_EQ(a["sample_rate"], "44100");
  EXPECT_EQ(a["channels"], "2");
  EXPECT_NEAR(test::ProbeEndTime(path, "v:0"), 2.0, 0.005);
  EXPECT_NEAR(test::ProbeEndTime(path, "a:0"), 2.0, 0.03);

  struct Reader {
    const char* name;
    vidPlayClass* player;
  };
  vPlayer slot(0);
  LogCapture log;
  OpenOptions o;
  o.audioToCaller = 1;
  int32_t length = 0;
  char err[kVideoErrorSize] = {};
  ASSERT_TRUE(slot.OpenFile(path.c_str(), o, length, err)) << err;
  EXPECT_EQ(slot.active, PLAYER_WEBM);
  EXPECT_TRUE(log.Contains("Selecting WebM player for WebM extension.\n"));
  vidPlayFF ffmpeg;
  ASSERT_TRUE(ffmpeg.Open(path.c_str(), length, o, err)) << err;
  // The same checks run on both decoders; the slot picked its own by the extension, while the
  // FFmpeg one was opened directly.
  for (Reader r : {Reader{"webm", slot.Active()}, Reader{"ffmpeg", &ffmpeg}}) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.player->lengthFrames, 50);
    EXPECT_NEAR(r.player->frameRate, 25.0f, 1e-4);
    EXPECT_EQ(r.player->hasAudio, 1);
    WaveFormat w;
    r.player->GetAudioFormat(w);
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.samplesPerSec, 44100u);
    int frames = 0;
    int64_t soundBytes = 0;
    VideoFrame f;
    while (r.player->GetNextFrame(f)) {
      EXPECT_EQ(f.width, 64);
      EXPECT_LT(test::PatternError(f, frames), 6.0) << "frame " << frames;
      ++frames;
      while (r.player->WaitForNextSample(nullptr, nullptr) == SAMPLE_AUDIO) {
        AudioFrame* block = nullptr;
        // Leaves the loop when the sound has run out, so the remaining pictures are still read.
        if (!r.player->GetAudioFrame(&block)) break;
        soundBytes += block->used;
        // The block is marked used by hand because this loop talks to the decoder and not to the
        // slot with its MarkAudioFrameUsed. Bytes left in used could be counted again on the next
        // round.
        block->consumed = 1;
        block->used = 0;
      }
    }
    EXPECT_EQ(frames, 50);
    // At 176400 bytes a second the margin of 0.15 s is a little more than one WebM block of 23520
    // bytes, or 0.133 s.
    EXPECT_NEAR(double(soundBytes) / 176400, 2.0, 0.15);
  }
}

// A file that cannot take its name when finished (here a folder has it) is
// a failed close with the reason, and nothing is left behind.
TEST(WebmFiles, AFileThatCannotBeFinishedFailsTheClose) {
  const std::string dir = test::TempDir();
  const std::string path = dir + "/taken.webm";
  // Creating and writing still succeed with the name taken, so the output is kept elsewhere until
  // the close and the error can only come from there.
  std::filesystem::create_directory(path);
  VidCompressor c;
  char err[kVideoErrorSize] = {};
  ASSERT_TRUE(c.CreateOutputVideo(path.c_str(), ENCODER_WEBM, Picture(0), 25.0f, err, nullptr)) << err;
  ASSERT_TRUE(c.WriteOutputFrame(nullptr, err, Picture(1)));
  EXPECT_FALSE(c.CloseOutputVideo(ENCODER_WEBM, err));
  EXPECT_STREQ(err, ("Could not finish the output video: Unable to finish " + path + ": Is a directory.").c_str());
  int entries = 0;
  // Adds 1 for whatever is in the folder apart from the blocking directory, so a leftover working
  // file would show.
  for (const auto& e : std::filesystem::directory_iterator(dir)) entries += e.path() != path;
  EXPECT_EQ(entries, 0);
}

}  // namespace
}  // namespace vist
