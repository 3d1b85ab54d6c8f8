// Every decoder hands out the very pictures FFmpeg's own tool decodes, at
// sizes whose rows end anywhere within a vector block (odd, tiny, portrait),
// so a conversion that writes past a row's end into the next, reads memory
// nobody wrote, or mixes up strides shows as a difference somewhere.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/fake_host.h"
#include "support/fixtures.h"
#include "video/vplayer.h"

namespace vist {
namespace {

struct Size {
  int w, h;
};

// Portrait HD, the sizes the faults were seen at, odd and tiny ones.
constexpr Size kSizes[] = {{1080, 1920}, {360, 200}, {56, 70}, {40, 30}, {24, 16}, {856, 480}, {1, 1}, {3, 2}};

struct Container {
  const char* extension;
  const char* options;
  bool evenSizesOnly;  // x264's 4:2:0 wants whole chroma samples
};
constexpr Container kContainers[] = {
    {"mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p", true},
    {"webm", "-c:v libvpx -b:v 2M -pix_fmt yuv420p", false},
};

struct Decoder {
  const char* name;
  int32_t type;
};
constexpr Decoder kDecoders[] = {{"ffmpeg", PLAYER_FFMPEG}, {"system", PLAYER_DSHOW}, {"webm", PLAYER_WEBM}};

// testsrc: colour bars, a moving gradient and black areas next to bright
// ones, so bytes spilled from one row into the next stand out.
std::string MakeClip(const Size& s, const Container& c, int frames) {
  return test::MadeClip("testsrc_" + std::to_string(s.w) + "x" + std::to_string(s.h) + "." + c.extension,
                        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=" + std::to_string(s.w) + "x" +
                            std::to_string(s.h) + ":rate=25 -frames:v " + std::to_string(frames) + " " + c.options);
}

// FFmpeg's own decode, rgb24 rows one after the other.
std::vector<uint8_t> ReferenceFrames(const std::string& clip, const std::string& dir) {
  const std::string raw = dir + "/reference.rgb";
  std::string out;
  if (test::RunCommand("ffmpeg -nostdin -v error -y -i '" + clip + "' -f rawvideo -pix_fmt rgb24 '" + raw + "'", &out) !=
      0) {
    ADD_FAILURE() << out;
    return {};
  }
  std::ifstream in(raw, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Where one decoded frame first differs from the reference, or "".
std::string FirstDifference(const VideoFrame& f, const uint8_t* expected, const Size& s) {
  const size_t row = static_cast<size_t>(s.w) * 3;
  const size_t stride = static_cast<size_t>(f.dataSize) / f.height;
  for (int y = 0; y < s.h; ++y) {
    const uint8_t* got = f.data + y * stride;
    for (size_t i = 0; i < row; ++i)
      if (got[i] != expected[y * row + i])
        return "row " + std::to_string(y) + " pixel " + std::to_string(i / 3) + " channel " + std::to_string(i % 3) +
               ": " + std::to_string(got[i]) + " instead of " + std::to_string(expected[y * row + i]);
  }
  return "";
}

// Both use libswscale's same converter (bicubic, same size) on the same
// decoded planes, so the decoders must match FFmpeg's tool exactly.
TEST(DecodedFrames, EveryDecoderGivesFFmpegsOwnPicturesAtEverySize) {
  test::LogCapture quiet;
  const std::string dir = test::TempDir();
  for (const Container& c : kContainers)
    for (const Size& s : kSizes) {
      if (c.evenSizesOnly && (s.w % 2 || s.h % 2)) continue;
      const int frames = s.w * s.h > 1000000 ? 3 : 10;
      const std::string clip = MakeClip(s, c, frames);
      ASSERT_FALSE(clip.empty());
      const std::vector<uint8_t> reference = ReferenceFrames(clip, dir);
      const size_t frameBytes = static_cast<size_t>(s.w) * s.h * 3;
      ASSERT_EQ(reference.size(), frameBytes * frames) << clip;
      for (const Decoder& d : kDecoders) {
        SCOPED_TRACE(std::string(d.name) + " decoder, " + clip);
        vPlayer player(0);
        player.preferred = d.type;
        if (d.type == PLAYER_WEBM) {
          ASSERT_TRUE(player.webm->Available()) << "no WebM decoder library";
        }
        OpenOptions o;
        o.audioToCaller = 1;
        int32_t length = 0;
        char err[kVideoErrorSize] = {};
        ASSERT_TRUE(player.OpenFile(clip.c_str(), o, length, err)) << err;
        ASSERT_EQ(player.active, d.type);
        ASSERT_EQ(length, frames);
        for (int n = 0; n < frames; ++n) {
          VideoFrame f;
          ASSERT_TRUE(player.GetNextFrame(f)) << "frame " << n;
          ASSERT_EQ(f.width, s.w);
          ASSERT_EQ(f.height, s.h);
          ASSERT_EQ(f.bitsPerPixel, 24);
          ASSERT_GE(static_cast<size_t>(f.dataSize), frameBytes);
          const std::string diff = FirstDifference(f, reference.data() + n * frameBytes, s);
          EXPECT_EQ(diff, "") << "frame " << n;
          player.MarkVideoFrameUsed();
          player.MarkAudioFrameUsed();
        }
        player.Close();
      }
    }
}

}  // namespace
}  // namespace vist
