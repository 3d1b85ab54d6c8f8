/*
 * Exercises the AVI writer by encoding generated pictures and sound to a temporary file, then
 * examining the result from outside. A shared helper runs the whole writing sequence: create the
 * output, write a picture and its block of sound in turn, close, release the encoders. It hands
 * back the path and the source pixels, so tests can check stream properties by probing the file
 * and picture content by decoding it with the player. Tests that need special sound, a change of
 * picture size or a failing path drive the compressor directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/image.h"
#include "support/fake_host.h"
#include "support/fixtures.h"
#include "video/clips.h"
#include "video/compressor.h"
#include "video/ffplayer.h"

namespace vist {
namespace {

using test::LogCapture;
using test::ProbeStream;

Image Texture(int n, int w, int h, int channels = 3) { return test::MakeTexture(w, h, uint32_t(n + 1), channels); }

struct Written {
  std::string path;
  std::vector<std::vector<uint8_t>> frames;  // RGB rows as written
};

// Takes three channels even from a four-channel picture, so the result has the same layout as the
// decoded frames it is compared with.
std::vector<uint8_t> RgbBytes(const Image& img) {
  std::vector<uint8_t> v;
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width(); ++x)
      for (int c = 0; c < 3; ++c) v.push_back(test::Px(img, x, y, c));
  return v;
}

// Writes `count` textured frames at `rate` with one block of sound per frame.
Written Write(int type, int w, int h, int count, float rate, const WaveFormat* wave, int channels = 3) {
  Written out;
  out.path = test::TempDir() + "/out.avi";
  VidCompressor c;
  char err[kVideoErrorSize] = {};
  Image first = Texture(0, w, h, channels);
  // EXPECT rather than ASSERT throughout this helper, because the fatal gtest macros only compile
  // in functions returning void. A failure here is recorded and the calls below still run.
  EXPECT_TRUE(c.CreateOutputVideo(out.path.c_str(), type, first, rate, err, wave)) << err;
  std::vector<uint8_t> sound;
  // One picture's share of the byte rate, truncated, plus 64 spare bytes: 176400 / 25 gives 7056,
  // so the buffer holds 7120. At 29.97 the share is 5885.
  if (wave != nullptr) sound.assign(size_t(wave->avgBytesPerSec / rate) + 64, 0x40);
  for (int i = 0; i < count; ++i) {
    Image pic = Texture(i, w, h, channels);
    EXPECT_TRUE(c.WriteOutputFrame(nullptr, err, pic)) << err;
    out.frames.push_back(RgbBytes(pic));
    if (wave != nullptr) {
      AudioFrame a;
      a.data = sound.data();
      // Leaves out the spare bytes, which stay allocated past the part declared as used.
      a.used = int32_t(sound.size()) - 64;  // one frame's worth
      a.startValid = 1;
      EXPECT_TRUE(c.WriteOutputAudioFrame(&a, err)) << err;
    }
  }
  EXPECT_TRUE(c.CloseOutputVideo(c.type));
  c.ReleaseEncoders();
  return out;
}

TEST(AviWriter, HuffYuvFramesComeBackIdentical) {
  // Odd sizes as well: the RGB form of HuffYUV takes them.
  for (auto [w, h, channels] : {std::tuple{64, 48, 3}, std::tuple{63, 47, 3}, std::tuple{33, 20, 4}}) {
    SCOPED_TRACE(w);
    Written out = Write(ENCODER_LOSSLESS_AVI, w, h, 6, 25, nullptr, channels);
    auto v = ProbeStream(out.path, "v:0");
    EXPECT_EQ(v["codec_name"], "huffyuv");
    EXPECT_EQ(v["width"], std::to_string(w));
    EXPECT_EQ(v["nb_read_frames"], "6");
    EXPECT_EQ(v["r_frame_rate"], "25/1");
    // A null wave format must give a file with a picture stream alone.
    EXPECT_EQ(test::ProbeStreamCount(out.path), 1);
    vidPlayFF p;
    int32_t length = 0;
    char err[kVideoErrorSize] = {};
    ASSERT_TRUE(p.Open(out.path.c_str(), length, OpenOptions{}, err)) << err;
    EXPECT_EQ(length, 6);
    VideoFrame f;
    for (int i = 0; i < 6; ++i) {
      ASSERT_TRUE(p.GetNextFrame(f));
      // Lossless coding allows an exact comparison of bytes, with no tolerance.
      EXPECT_EQ(test::FramePixels(f), out.frames[i]) << i;
    }
    EXPECT_FALSE(p.GetNextFrame(f));
  }
}

TEST(AviWriter, Mpeg4IsTaggedXvidAndKeepsEveryFrame) {
  const WaveFormat wave = [] {
    WaveFormat w;
    w.channels = 2;
    w.samplesPerSec = 44100;
    w.bitsPerSample = 16;
    w.avgBytesPerSec = 176400;
    return w;
  }();
  Written out = Write(ENCODER_MPEG4_AVI, 64, 48, 30, 29.97f, &wave);
  auto v = ProbeStream(out.path, "v:0");
  EXPECT_EQ(v["codec_name"], "mpeg4");
  EXPECT_EQ(v["codec_tag_string"], "XVID");
  // The float 29.97 must be stored as the exact fraction 2997/100, and the time base is its
  // inverse.
  EXPECT_EQ(v["time_base"], "100/2997");
  EXPECT_EQ(v["avg_frame_rate"], "2997/100");
  EXPECT_EQ(v["nb_read_frames"], "30");  // frames the encoder held back are flushed
  auto a = ProbeStream(out.path, "a:0");
  EXPECT_EQ(a["codec_name"], "pcm_s16le");
  EXPECT_EQ(a["sample_rate"], "44100");
  EXPECT_EQ(a["channels"], "2");
  // The pictures survive lossy coding closely.
  vidPlayFF p;
  int32_t length = 0;
  char err[kVideoErrorSize] = {};
  ASSERT_TRUE(p.Open(out.path.c_str(), length, OpenOptions{}, err)) << err;
  VideoFrame f;
  ASSERT_TRUE(p.GetNextFrame(f));
  const std::vector<uint8_t> pixels = test::FramePixels(f);
  // Fatal on a mismatch, since the loop below indexes both buffers with the same counter.
  ASSERT_EQ(pixels.size(), out.frames[0].size());
  double diff = 0;
  for (size_t i = 0; i < pixels.size(); ++i) diff += std::abs(int(pixels[i]) - int(out.frames[0][i]));
  EXPECT_LT(diff / pixels.size(), 25.0);  // the texture is noise; a wrong picture is ~85 off
}

TEST(AviWriter, PcmSoundLastsAsLongAsThePictures) {
  for (float rate : {25.0f, 29.97f}) {
    SCOPED_TRACE(rate);
    WaveFormat wave;
    wave.channels = 2;
    wave.samplesPerSec = 44100;
    wave.bitsPerSample = 16;
    wave.avgBytesPerSec = 176400;
    Written out = Write(ENCODER_LOSSLESS_AVI, 32, 24, 40, rate, &wave);
    const double video = test::ProbeEndTime(out.path, "v:0"), audio = test::ProbeEndTime(out.path, "a:0");
    EXPECT_NEAR(video, 40 / rate, 0.002);
    // One picture of slack, 40 ms at 25 per second. The bytes lost to truncation at 29.97 add up
    // to less than 40 over the clip, far below that.
    EXPECT_NEAR(audio, video, 1.0 / rate);
  }
}

TEST(AviWriter, EightBitSoundLandsInTheHighByte) {
  WaveFormat wave;
  wave.channels = 1;
  wave.samplesPerSec = 8000;
  wave.bitsPerSample = 8;
  wave.avgBytesPerSec = 8000;
  const std::string path = test::TempDir() + "/u8.avi";
  VidCompressor c;
  char err[kVideoErrorSize] = {};
  ASSERT_TRUE(c.CreateOutputVideo(path.c_str(), ENCODER_LOSSLESS_AVI, Texture(0, 16, 16), 25, err, &wave)) << err;
  // One picture's worth of 8-bit mono sound: 8000 / 25 = 320 bytes.
  std::vector<uint8_t> sound(320);
  // Wraps modulo 256. As 3 and 256 share no factor, the first 256 entries already take every byte
  // value once.
  for (size_t i = 0; i < sound.size(); ++i) sound[i] = uint8_t(i * 3);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(c.WriteOutputFrame(nullptr, err, Texture(i, 16, 16)));
    AudioFrame a;
    a.data = sound.data();
    a.used = 320;
    a.startValid = 1;
    ASSERT_TRUE(c.WriteOutputAudioFrame(&a, err));
  }
  c.CloseOutputVideo(c.type);
  c.ReleaseEncoders();
  EXPECT_EQ(ProbeStream(path, "a:0")["codec_name"], "pcm_s16le");
  vidPlayFF p;
  OpenOptions o;
  o.audioToCaller = 1;
  int32_t length = 0;
  ASSERT_TRUE(p.Open(path.c_str(), length, o, err)) << err;
  VideoFrame f;
  // Reads to the end of the file so that the sound of all three blocks has been gathered before it
  // is checked.
  while (p.GetNextFrame(f)) {
  }
  // Three blocks of 320 samples, each widened from one byte to two: 1920 bytes.
  ASSERT_EQ(p.audio.used, 3 * 320 * 2);
  const int16_t* s = reinterpret_cast<const int16_t*>(p.audio.data);
  // Unsigned 8-bit sound is centred on 128, so 128 becomes 0, 0 becomes -32768 and 255 becomes
  // 32512. The low byte stays zero.
  for (int i = 0; i < 3 * 320; ++i) ASSERT_EQ(s[i], int16_t((sound[i % 320] - 128) * 256)) << i;
}

TEST(AviWriter, LaterPictureOfAnotherSizeIsScaled) {
  const std::string path = test::TempDir() + "/scaled.avi";
  VidCompressor c;
  char err[kVideoErrorSize] = {};
  ASSERT_TRUE(c.CreateOutputVideo(path.c_str(), ENCODER_LOSSLESS_AVI, Texture(0, 40, 30), 25, err, nullptr));
  ASSERT_TRUE(c.WriteOutputFrame(nullptr, err, Texture(0, 40, 30)));
  // Starts after the first picture, so the message has to come from writing the larger one.
  LogCapture log;
  Image big = Texture(1, 80, 60);
  ASSERT_TRUE(c.WriteOutputFrame(nullptr, err, big));
  EXPECT_TRUE(log.Contains("*"));
  EXPECT_EQ(big.Width(), 80);  // the caller's picture is left alone
  c.CloseOutputVideo(c.type);
  auto v = ProbeStream(path, "v:0");
  // The picture given at creation fixes the stream's size, and the 80 x 60 one must not change it.
  EXPECT_EQ(v["width"], "40");
  EXPECT_EQ(v["height"], "30");
  EXPECT_EQ(v["nb_read_frames"], "2");
}

TEST(AviWriter, UnwritableFileFailsWithItsName) {
  VidCompressor c;
  char err[kVideoErrorSize] = {};
  EXPECT_FALSE(c.CreateOutputVideo("/nonexistent/dir/x.avi", ENCODER_LOSSLESS_AVI, Texture(0, 16, 16), 25, err,
                                   nullptr));
  EXPECT_STREQ(err, "Could not open '/nonexistent/dir/x.avi': No such file or directory\n");
  // After a failed creation, writing must report failure too.
  EXPECT_FALSE(c.WriteOutputFrame(nullptr, err, Texture(0, 16, 16)));
}

}  // namespace
}  // namespace vist
