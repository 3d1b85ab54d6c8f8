// Encoder type 1: the program's side of the AV writer library, through the
// compressor as every video workflow uses it, with files checked by ffprobe
// and by our own FFmpeg player.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "image/image.h"
#include "ravelin/ravelin.h"
#include "support/dialog_driver.h"
#include "support/fake_host.h"
#include "support/fixtures.h"
#include "video/clips.h"
#include "video/compressor.h"
#include "video/ffplayer.h"
#include "video/ravelin_binding.h"

namespace vist {
namespace {

using test::ProbeStream;

// A smooth picture (it survives low bit rates) that is not symmetric top to
// bottom: frame n has pixel (x, y) = (2x, 3y, 4n).
Image Pattern(int n, int w, int h, int channels = 3) {
  // The wrap-arounds keep the ramps within a byte: 2 * 127 = 254 across and 3 * 84 = 252 down.
  // Wider or taller pictures repeat the ramp. A fourth channel is filled with 255.
  return test::MakeImage(w, h, channels, [n](int x, int y, int c) {
    return c == 3 ? uint8_t(255) : test::ExpectedChannel(n, x % 128, y % 85, c);
  });
}

WaveFormat Stereo44k() {
  WaveFormat w;
  w.channels = 2;
  w.samplesPerSec = 44100;
  w.bitsPerSample = 16;
  // Bytes per second must agree with the other fields: 44100 frames * 2 channels * 2 bytes =
  // 176400. Write() sizes its sound blocks from this value.
  w.avgBytesPerSec = 176400;
  w.blockAlign = 4;
  return w;
}

// What Write() leaves for the checks. When creation fails, `closed` stays false and `error` holds
// the text the compressor gave.
struct Output {
  std::string path;
  bool created = false;
  bool closed = false;
  std::string error;
};

// Writes `count` pattern frames through encoder type 1, with a block of
// sound (a 441 Hz square wave) after each frame when `wave` is given.
Output Write(const std::string& name, int w, int h, int count, float rate, const WaveFormat* wave, int channels = 3) {
  Output out;
  out.path = test::TempDir() + "/" + name;
  VidCompressor c;
  char err[kVideoErrorSize] = {};
  // Pattern 0 is passed here and written again in the loop below. The tests expect exactly `count`
  // pictures in the file, so this call must not add one of its own.
  out.created = c.CreateOutputVideo(out.path.c_str(), ENCODER_DSHOW, Pattern(0, w, h, channels), rate, err, wave);
  out.error = err;
  if (!out.created) return out;
  std::vector<uint8_t> sound;
  if (wave != nullptr) {
    // One picture's worth of sound, cut down to whole 4-byte stereo frames: 176400 / 25 = 7056
    // bytes, or 1764 frames, which last 40 ms. A rate that does not divide evenly loses the
    // remainder.
    sound.resize(size_t(wave->avgBytesPerSec / rate) / 4 * 4);
    auto* s = reinterpret_cast<int16_t*>(sound.data());
    // Samples are interleaved, so i / 2 is the stereo frame and both channels get the same value.
    // 50 frames high and 50 low make a period of 100, and 44100 / 100 = 441 Hz. Each block
    // restarts the wave, so its phase jumps between blocks.
    for (size_t i = 0; i < sound.size() / 2; ++i) s[i] = int16_t((i / 2) % 100 < 50 ? 6000 : -6000);
  }
  for (int i = 0; i < count; ++i) {
    // A failed write is recorded without leaving the function, so the output is still closed and
    // the encoders released.
    EXPECT_TRUE(c.WriteOutputFrame(nullptr, err, Pattern(i, w, h, channels))) << err;
    if (wave != nullptr) {
      AudioFrame a;
      a.data = sound.data();
      a.used = int32_t(sound.size());
      a.startValid = 1;
      // Milliseconds from the start, matching the picture just written: at 25 pictures a second,
      // block 3 starts at 120.
      a.startTime = int64_t(i * 1000 / rate);
      EXPECT_TRUE(c.WriteOutputAudioFrame(&a, err)) << err;
    }
  }
  // The callers probe the file as soon as this function returns, so the output has to be closed
  // here, before the encoders are released.
  out.closed = c.CloseOutputVideo(c.type);
  c.ReleaseEncoders();
  return out;
}

// Mean absolute difference of a decoded frame against the pattern, and
// against the pattern upside down.
std::pair<double, double> Difference(const VideoFrame& f, int n) {
  const std::vector<uint8_t> px = test::FramePixels(f);
  double same = 0, flipped = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x)
      for (int c = 0; c < 3; ++c) {
        const int v = px[size_t((y * f.width + x) * 3 + c)];
        same += std::abs(v - test::ExpectedChannel(n, x % 128, y % 85, c));
        // Only the channel that follows y can tell the two sums apart, because the other two are
        // the same in every row. In a picture 120 high, row 0 is compared with 0 for `same` and
        // with 3 * (119 % 85) = 102 for `flipped`.
        flipped += std::abs(v - test::ExpectedChannel(n, x % 128, (f.height - 1 - y) % 85, c));
      }
  const double count = 3.0 * f.width * f.height;
  return {same / count, flipped / count};
}

// --- media types ------------------------------------------------------------------

TEST(RavelinBinding, VideoMediaTypes) {
  // Expected values follow from the padded row: 640 * 3 = 1920 bytes, times 480 rows is 921600,
  // times 8 bits and 25 pictures is 184320000. `avg` is the picture's duration in units of 100 ns,
  // so 10000000 / 25 = 400000.
  struct Case {
    int w, h, channels;
    float rate;
    GUID subtype;
    uint32_t sampleSize, bitRate;
    int64_t avg;
  } cases[] = {
      {640, 480, 3, 25, kSubtypeRgb24, 921600, 184320000, 400000},
      {33, 20, 4, 25, kSubtypeRgb32, 33 * 4 * 20, 25u * 8 * 33 * 4 * 20, 400000},
      // One pixel wide: the row is padded to four bytes, yet the picture is RGB.
      {1, 5, 3, 29.97f, kSubtypeRgb24, 4 * 5, uint32_t(29.97f * 8 * 20), 333667},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    AMVideoStructure v;
    char err[kVideoErrorSize] = {};
    ASSERT_TRUE(BuildAMVideoStructre(&v, Pattern(0, c.w, c.h, c.channels), c.rate, err)) << err;
    EXPECT_TRUE(SameGuid(&v.type.majorType, &kMediaTypeVideo));
    EXPECT_TRUE(SameGuid(&v.type.subtype, &c.subtype));
    EXPECT_TRUE(SameGuid(&v.type.formatType, &kFormatVideoInfo));
    // The size of a VIDEOINFOHEADER: two 16-byte rectangles, 16 bytes of rates and duration, and a
    // 40-byte bitmap header.
    EXPECT_EQ(v.type.formatSize, 88u);
    EXPECT_EQ(v.type.fixedSizeSamples, 1);
    EXPECT_EQ(v.type.temporalCompression, 0);
    EXPECT_EQ(v.type.sampleSize, c.sampleSize);
    EXPECT_EQ(v.format.bitRate, c.bitRate);
    EXPECT_EQ(v.format.avgTimePerFrame, c.avg);
    EXPECT_EQ(v.format.bmiHeader.height, c.h) << "positive: bottom-up rows";
    EXPECT_EQ(v.format.bmiHeader.bitCount, 8 * c.channels);
    EXPECT_EQ(v.format.bmiHeader.sizeImage, c.sampleSize);
    EXPECT_EQ(v.format.source.right, 0);
    EXPECT_EQ(v.allocator.buffers, 1);
    EXPECT_EQ(v.allocator.bufferSize, int32_t(c.sampleSize));
    EXPECT_EQ(v.allocator.alignment, 1);
  }
  AMVideoStructure v;
  char err[kVideoErrorSize] = {};
  // An empty image has no channels, which is where the 0 in the message comes from.
  EXPECT_FALSE(BuildAMVideoStructre(&v, Image(), 25, err));
  EXPECT_STREQ(err, "Unsupported output bpp: 0");
  test::LogCapture log;
  // With no structure to fill, the complaint is looked for in the log, so the capture has to exist
  // before this call.
  EXPECT_FALSE(BuildAMVideoStructre(nullptr, Pattern(0, 4, 4), 25, err));
  EXPECT_TRUE(log.Contains("Invalid structure passed into BuildAMVideoStructre.\n"));
}

TEST(RavelinBinding, AudioMediaTypeAndErrorTexts) {
  WaveFormat wave = Stereo44k();
  wave.blockAlign = 0;  // recomputed
  // The extra size must not be carried over: the format is a bare 18-byte WAVEFORMATEX with
  // nothing after it, and the result has to say 0.
  wave.extraSize = 7;
  AMAudioStructure a;
  ASSERT_TRUE(BuildAMAudioStructure(&a, wave));
  EXPECT_TRUE(SameGuid(&a.type.subtype, &kSubtypePcm));
  EXPECT_EQ(a.type.formatSize, 18u);
  EXPECT_EQ(a.type.sampleSize, 4u);
  EXPECT_EQ(a.format.blockAlign, 4);
  EXPECT_EQ(a.format.extraSize, 0);
  EXPECT_EQ(a.format.avgBytesPerSec, 176400u);
  EXPECT_EQ(a.allocator.bufferSize, 768000);
  wave.bitsPerSample = 12;
  EXPECT_FALSE(BuildAMAudioStructure(&a, wave));

  EXPECT_EQ(DescribeHResult(RVL_E_NOT_RUNNING), "Error code = 0x80040226.\nDescription : \"The writer is not running.\"");
  char err[kVideoErrorSize] = {};
  ReportHResult(err, "Unable to write frame.", E_UNEXPECTED);
  // The caller's text is kept whole, full stop included, before the colon. The expected
  // description comes from DescribeHResult, so this checks the joining and not the wording for
  // this code.
  EXPECT_EQ(std::string(err), "Unable to write frame.: " + DescribeHResult(E_UNEXPECTED) + "\n");
}

// --- files -------------------------------------------------------------------------

TEST(RavelinBinding, UncompressedAviHoldsThePicturesExactly) {
  test::FakeHost host;  // its codec choice: what the dialog offers first
  for (int channels : {3, 4}) {
    SCOPED_TRACE(channels);
    // A name whose extension is neither ".wmv" nor ".WMV" is an AVI.
    Output out = Write(channels == 3 ? "raw.avi" : "raw.Wmv", 34, 20, 4, 25, nullptr, channels);
    ASSERT_TRUE(out.created) << out.error;
    EXPECT_TRUE(out.closed);
    auto v = ProbeStream(out.path, "v:0");
    EXPECT_EQ(v["codec_name"], "rawvideo");
    EXPECT_EQ(v["nb_read_frames"], "4");
    std::string format;
    test::RunCommand("ffprobe -v error -show_entries format=format_name -of csv=p=0 '" + out.path + "'", &format);
    EXPECT_EQ(format, "avi\n");
    vidPlayFF p;
    int32_t length = 0;
    char err[kVideoErrorSize] = {};
    ASSERT_TRUE(p.Open(out.path.c_str(), length, OpenOptions{}, err)) << err;
    EXPECT_EQ(length, 4);
    VideoFrame f;
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(p.GetNextFrame(f));
      // Three channels even when four were written, because the player hands out RGB and the alpha
      // is gone.
      const Image expected = Pattern(i, 34, 20, 3);
      std::vector<uint8_t> rows;
      // A row is 34 * 3 = 102 bytes, not a multiple of four, so padding that leaked into the
      // decoded picture would shift the later rows. Copying exactly 102 bytes keeps any padding of
      // the image itself out of the comparison.
      for (int y = 0; y < 20; ++y) rows.insert(rows.end(), expected.Row(y), expected.Row(y) + 34 * 3);
      EXPECT_EQ(test::FramePixels(f), rows) << "frame " << i;
    }
  }
}

TEST(RavelinBinding, WmvWithSoundIsReadByFfprobeAndOurPlayer) {
  test::FakeHost host;
  const WaveFormat wave = Stereo44k();
  Output out = Write("av.wmv", 160, 120, 50, 25, &wave);
  ASSERT_TRUE(out.created) << out.error;
  EXPECT_TRUE(out.closed);
  auto v = ProbeStream(out.path, "v:0");
  EXPECT_EQ(v["codec_name"], "wmv2");
  EXPECT_EQ(v["width"], "160");
  EXPECT_EQ(v["nb_read_frames"], "50");
  auto a = ProbeStream(out.path, "a:0");
  EXPECT_EQ(a["codec_name"], "wmav2");
  EXPECT_EQ(a["sample_rate"], "44100");
  EXPECT_EQ(a["channels"], "2");
  EXPECT_NEAR(test::ProbeEndTime(out.path, "v:0"), 2.0, 0.001);
  // Looser than for the pictures, since the codec stores sound in whole blocks: 2048 samples at
  // 44100 Hz are about 46 ms.
  EXPECT_NEAR(test::ProbeEndTime(out.path, "a:0"), 2.0, 0.05);

  vidPlayFF p;
  OpenOptions o;
  // The sound is left to the caller, so no audio device is needed. The test reads the format but
  // never collects the samples.
  o.audioToCaller = 1;
  int32_t length = 0;
  char err[kVideoErrorSize] = {};
  ASSERT_TRUE(p.Open(out.path.c_str(), length, o, err)) << err;
  EXPECT_EQ(length, 50);
  EXPECT_EQ(p.hasAudio, 1);
  WaveFormat heard;
  p.GetAudioFormat(heard);
  EXPECT_EQ(heard.channels, 2);
  EXPECT_EQ(heard.samplesPerSec, 44100u);
  VideoFrame f;
  int frames = 0;
  int64_t lastStart = -1;
  while (p.GetNextFrame(f)) {
    // The first and last pictures are enough to catch a wrong order or a lost start. The codec is
    // lossy, so the limit is a mean difference rather than equality.
    if (frames == 0 || frames == 49) {
      const auto [same, flipped] = Difference(f, frames);
      EXPECT_LT(same, 12.0) << "frame " << frames;
      EXPECT_GT(flipped, 3 * same) << "upside down";
    }
    lastStart = f.startTime;
    ++frames;
  }
  EXPECT_EQ(frames, 50);
  // Picture 49 starts at 49 * 40 ms.
  EXPECT_EQ(lastStart, 1960);
}

TEST(RavelinBinding, HourLongOutputKeepsItsTimeStamps) {
  // One picture every 100 s for an hour: the stamps must not pick up the
  // encoder's 1000-hour offset, nor drift.
  test::FakeHost host;
  // A rate of 0.01 gives each picture 100 s, so 37 pictures start at 0 to 3600 s and the last one
  // ends at 3700 s.
  Output out = Write("hour.wmv", 32, 32, 37, 0.01f, nullptr);
  ASSERT_TRUE(out.created) << out.error;
  EXPECT_TRUE(out.closed);
  std::string pts;
  test::RunCommand("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 '" + out.path + "'",
                   &pts);
  std::istringstream in(pts);
  std::vector<double> times;
  // Reading stops at the first text that is not a number, and the count below then fails.
  for (double t; in >> t;) times.push_back(t);
  ASSERT_EQ(times.size(), 37u);
  for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], 100.0 * double(i), 0.002) << i;
  EXPECT_NEAR(test::ProbeEndTime(out.path, "v:0"), 3700.0, 0.01);
}

TEST(RavelinBinding, CancelledDialogWritesUncompressed) {
  ASSERT_TRUE(test::EnsureGtk()) << "needs a display (run under xvfb-run)";
  test::FakeHost host;
  host.avCodec = std::nullopt;  // the library's own dialog
  // The driver must be in place before Write(), because the dialog opens while the output is being
  // created.
  test::DialogDriver driver("dlgCompression204",
                            [](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL); });
  Output out = Write("cancelled.avi", 32, 16, 3, 25, nullptr);
  EXPECT_TRUE(driver.Fired());
  ASSERT_TRUE(out.created) << out.error;
  EXPECT_TRUE(out.closed);
  EXPECT_EQ(ProbeStream(out.path, "v:0")["codec_name"], "rawvideo");
  EXPECT_EQ(ProbeStream(out.path, "v:0")["nb_read_frames"], "3");
}

TEST(RavelinBinding, CodecByNameAndItsSettings) {
  ASSERT_TRUE(test::EnsureGtk()) << "needs a display (run under xvfb-run)";
  test::FakeHost host;
  // Upper case on purpose: the name has to match whatever its case, while the error text further
  // down lists it in lower case.
  host.avCodec = "AVENC_MPEG4";
  // An external compressor shows its settings when the output is created.
  test::DialogDriver settings("dlgCompressorProperties",
                              [](GtkWidget* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_OK); });
  Output out = Write("mpeg4.avi", 64, 48, 5, 25, nullptr);
  ASSERT_TRUE(out.created) << out.error;
  EXPECT_TRUE(settings.Fired());
  EXPECT_EQ(ProbeStream(out.path, "v:0")["codec_name"], "mpeg4");
  EXPECT_EQ(ProbeStream(out.path, "v:0")["nb_read_frames"], "5");

  host.avCodec = "nosuch";
  out = Write("nosuch.avi", 64, 48, 1, 25, nullptr);
  EXPECT_FALSE(out.created);
  EXPECT_NE(out.error.find("There is no AVI video codec 'nosuch'. The codecs are: none, "), std::string::npos)
      << out.error;
  EXPECT_NE(out.error.find("avenc_mpeg4"), std::string::npos);
  // A refused codec must not leave an empty file behind.
  EXPECT_FALSE(std::filesystem::exists(out.path));

  // A Windows Media file takes Windows Media codecs only.
  host.avCodec = "avenc_wmv1";
  out = Write("wmv1.wmv", 64, 48, 2, 25, nullptr);
  ASSERT_TRUE(out.created) << out.error;
  EXPECT_EQ(ProbeStream(out.path, "v:0")["codec_name"], "wmv1");
  // The same codec was accepted for the AVI above, so the refusal here comes from the container.
  host.avCodec = "avenc_mpeg4";
  EXPECT_FALSE(Write("mpeg4.wmv", 64, 48, 1, 25, nullptr).created);
}

TEST(RavelinBinding, UnusableSoundDescriptionOnlyDropsTheSound) {
  test::FakeHost host;
  WaveFormat wave = Stereo44k();
  wave.bitsPerSample = 12;
  // Kept consistent with 12 bits (132300 bytes a second), so the sample width alone makes the
  // description unusable.
  wave.avgBytesPerSec = 44100 * 2 * 12 / 8;
  test::LogCapture log;
  // Write() still sends a sound block after each picture and expects success, so sound writes must
  // be accepted even though the output has no sound stream.
  Output out = Write("silent.avi", 32, 16, 3, 25, &wave);
  ASSERT_TRUE(out.created) << out.error;
  EXPECT_TRUE(log.Contains("Unable to create AMAudioStructure. Proceeding without sound.\n"));
  EXPECT_EQ(test::ProbeStreamCount(out.path), 1);
  EXPECT_EQ(ProbeStream(out.path, "v:0")["nb_read_frames"], "3");
}

}  // namespace
}  // namespace vist
