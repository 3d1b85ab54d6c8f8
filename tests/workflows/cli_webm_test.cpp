// WebM through vistereon-cli: written with --encoder webm (or a .webm name),
// read with --decoder webm (or by the name), checked with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "image/image.h"
#include "image/imagefile.h"
#include "support/fixtures.h"
#include "workflows/wclips.h"

namespace vist {
namespace {

int Cli(const std::string& args, std::string* out = nullptr,
        const std::string& tool = VIST_BUILD_DIR "/vistereon-cli") {
  return test::RunCommand(tool + " " + args, out);
}

double MeanDifference(const Image& a, const Image& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return 255;
  double sum = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width() * 3; ++x) sum += std::abs(int(a.Row(y)[x]) - int(b.Row(y)[x]));
  return sum / (a.Width() * a.Height() * 3.0);
}

TEST(CliWebm, ConvertJoinAndFramesThroughTheWebmLibraries) {
  const std::string sbs = test::SideBySideClip(true);
  const std::string dir = test::TempDir();
  std::string out;
  // By the name, with sound: the beep of 1.00 s stays at 1.00 s.
  ASSERT_EQ(
      Cli("video convert '" + sbs + "' " + dir + "/a.webm --from 0 --to colour-anaglyph --audio --no-progress", &out),
      0)
      << out;
  EXPECT_EQ(test::ProbeCodec(dir + "/a.webm", "v:0"), "vp8");
  EXPECT_EQ(test::ProbeCodec(dir + "/a.webm", "a:0"), "vorbis");
  EXPECT_EQ(test::ProbeFrames(dir + "/a.webm"), 50);
  const std::vector<int16_t> sound = test::ReadSound(dir + "/a.webm", 8000);
  EXPECT_NEAR(sound.size() / 8000.0, 2.0, 0.04);
  EXPECT_NEAR(test::FirstLoud(sound, 4000) / 8000.0, 1.0, 0.04);

  // By the option, under a name in capitals; without sound.
  ASSERT_EQ(
      Cli("video convert '" + sbs + "' " + dir + "/b.WEBM --from 0 --to above/below --encoder webm --frames 10", &out),
      0)
      << out;
  EXPECT_EQ(test::ProbeFrames(dir + "/b.WEBM"), 10);
  EXPECT_EQ(test::ProbeStreams(dir + "/b.WEBM", "audio"), 0);

  const std::string left = test::EyeClip("eye_left40.avi", 40, "25", false, false);
  const std::string right = test::EyeClip("eye_right30.avi", 30, "25", true, false);
  ASSERT_EQ(Cli("video join " + left + " " + right + " " + dir + "/j.webm --to 2 --encoder webm", &out), 0) << out;
  EXPECT_EQ(test::ProbeFrames(dir + "/j.webm"), 30);
  EXPECT_EQ(test::ProbeCodec(dir + "/j.webm", "v:0"), "vp8");

  // The frames of a WebM as the WebM decoder reads them are ffmpeg's.
  ASSERT_EQ(Cli("video frames " + dir + "/a.webm " + dir + "/f%d.png --decoder webm --start 20 --count 3", &out), 0)
      << out;
  const std::vector<Image> reference = test::ReadFrames(dir + "/a.webm");
  ASSERT_EQ(reference.size(), 50u);
  for (int n : {20, 21, 22}) {
    Image frame;
    ASSERT_TRUE(LoadImage(dir + "/f" + std::to_string(n) + ".png", frame)) << n;
    EXPECT_LT(MeanDifference(frame, reference[n]), 1.0) << n;
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/f23.png"));

  // --decoder picks the decoder whatever the name: a lossless AVI read by
  // the WebM decoder gives the bytes FFmpeg gives.
  ASSERT_EQ(Cli("video frames " + left + " " + dir + "/w%d.png --decoder webm --start 33 --count 1 --verbose", &out), 0)
      << out;
  EXPECT_NE(out.find("Using the decoder asked for (1)."), std::string::npos) << out;
  ASSERT_EQ(Cli("video frames " + left + " " + dir + "/m%d.png --decoder ffmpeg --start 33 --count 1", &out), 0) << out;
  Image w, m;
  ASSERT_TRUE(LoadImage(dir + "/w33.png", w));
  ASSERT_TRUE(LoadImage(dir + "/m33.png", m));
  EXPECT_TRUE(test::SameBytes(w, m));
  EXPECT_EQ(w.Row(0)[2], 4 * 33);
}

// A tool installed without the WebM libraries says which one is missing, in
// the words of the program, and still reads WebM through FFmpeg.
TEST(CliWebm, WithoutTheLibrariesTheToolSaysSo) {
  const std::string dir = test::TempDir();
  // Run from its own folder: the build tree's padded run path ("$ORIGIN:::")
  // also searches the current folder, which would find the build's copies.
  const std::string tool = "cd '" + dir + "' && ./vistereon-cli";
  std::filesystem::copy_file(VIST_BUILD_DIR "/vistereon-cli", dir + "/vistereon-cli");
  const std::string left = test::EyeClip("eye_left40.avi", 40, "25", false, false);
  std::string out;
  EXPECT_EQ(Cli("video convert " + left + " " + dir + "/o.webm --from 0 --to 0 --verbose --no-progress", &out, tool),
            1);
  EXPECT_NE(out.find("No encoder library."), std::string::npos) << out;
  EXPECT_NE(out.find("error: Vireoenc is not ready."), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(dir + "/o.webm"));

  const std::string webm = dir + "/in.webm";
  ASSERT_EQ(
      test::RunCommand("ffmpeg -nostdin -v error -f lavfi -i testsrc=s=64x48:r=25:d=1 -c:v libvpx '" + webm + "'"), 0);
  EXPECT_EQ(Cli("video frames " + webm + " " + dir + "/f%d.png --decoder webm --verbose", &out, tool), 1);
  EXPECT_NE(out.find("No webm decoder library."), std::string::npos) << out;
  EXPECT_NE(out.find("error: No webm decoder library."), std::string::npos) << out;
  EXPECT_EQ(Cli("video frames " + webm + " " + dir + "/f%d.png --count 2 --verbose", &out, tool), 0) << out;
  EXPECT_NE(out.find("WebM player not available, using FFMPEG."), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::exists(dir + "/f1.png"));
}

}  // namespace
}  // namespace vist
