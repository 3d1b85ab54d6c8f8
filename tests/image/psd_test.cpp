/*
 * Checks PSD writing and reading from three sides. Pictures saved through SaveImage are compared
 * byte by byte with the expected layout, loaded back, and opened by Pillow and ImageMagick. Files
 * that ImageMagick writes go the other way, through LoadImage, and must match its own decoding
 * within a tolerance. BuildPsd assembles tiny files in memory for ReadPSDFromMemory, to pin down
 * exact colour conversions and refusals.
 */
#include "image/psdfile.h"

#include <gtest/gtest.h>

#include <cstring>

#include "file_helpers.h"
#include "image/fileformats.h"
#include "image/image.h"
#include "image/imagefile.h"
#include "support/fake_host.h"
#include "support/fixtures.h"

namespace vist {
namespace {

using test::FileBytes;
using test::LogCapture;
using test::Px;

// GoogleTest makes a new fixture object for each test, so a log message checked in one test cannot
// come from another.
class PsdTest : public ::testing::Test {
 protected:
  std::string dir = test::TempDir();
  LogCapture log;
};

TEST_F(PsdTest, WrittenFilesHaveTheLayoutAndReadBack) {
  Image rgb = test::MakeTexture(10, 10, 2);
  ASSERT_TRUE(SaveImage(dir + "/rgb.psd", rgb, kFormatPsd));
  EXPECT_TRUE(log.Contains("Processing image internally as PSD.\n"));
  std::vector<uint8_t> b = FileBytes(dir + "/rgb.psd");
  // 26 header bytes, three empty sections of 4 length bytes each and 2 bytes of compression make
  // 40; then come three planes of 10 x 10 samples.
  ASSERT_EQ(b.size(), 40u + 300u);
  // Numbers are big-endian, height before width. The 14 bytes not listed are zero: the three
  // section lengths and compression 0, raw.
  const uint8_t header[40] = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 10, 0, 0, 0, 10, 0, 8, 0, 3};
  EXPECT_EQ(0, std::memcmp(b.data(), header, 40));
  EXPECT_EQ(b[40 + 100 + 3 * 10 + 4], Px(rgb, 4, 3, 1));  // green plane, row 3, column 4

  // Four channels: the fourth plane is the alpha; reading drops it.
  Image rgba = test::MakeImage(5, 3, 4, [](int x, int y, int c) { return uint8_t(c == 3 ? 100 + x : x * 40 + y * 9 + c); });
  ASSERT_TRUE(SaveImage(dir + "/rgba.psd", rgba, kFormatPsd));
  b = FileBytes(dir + "/rgba.psd");
  ASSERT_EQ(b.size(), 40u + 4 * 15);
  EXPECT_EQ(b[13], 4);
  // The alpha plane follows three planes of 15 bytes; its third sample is x = 2, y = 0, so 100 +
  // 2.
  EXPECT_EQ(b[40 + 45 + 2], 102);
  Image back;
  ASSERT_TRUE(LoadImage(dir + "/rgba.psd", back));
  EXPECT_EQ(back.BytesPerPixel(), 3);
  Image expected;
  ASSERT_TRUE(expected.CopyFrom(rgba));
  ASSERT_TRUE(expected.RemoveAlpha());
  EXPECT_TRUE(test::SameBytes(back, expected));

  EXPECT_FALSE(WritePSD(dir + "/grey.psd", b.data(), 5, 1, 5, 3));
  EXPECT_TRUE(log.Contains("RGB images only.\n"));
}

// A mistake shared by our writer and reader would pass a round trip, so other programs read the
// file here. Both must be installed: a failing command fails the test rather than skipping it.
TEST_F(PsdTest, IndependentReadersAcceptOurFiles) {
  Image img = test::MakeTexture(9, 6, 4);
  ASSERT_TRUE(SaveImage(dir + "/ours.psd", img, kFormatPsd));
  std::string out;
  ASSERT_EQ(test::RunPython("import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1])\n"
                            "print(im.mode, im.size, im.getpixel((8,5)))\n",
                            dir + "/ours.psd", &out), 0) << out;
  char expect[64];
  std::snprintf(expect, sizeof expect, "RGB (9, 6) (%d, %d, %d)\n", Px(img, 8, 5, 0), Px(img, 8, 5, 1), Px(img, 8, 5, 2));
  EXPECT_EQ(out, expect);
  // [0] picks the merged picture; the output is bare RGB, 27 bytes a row without padding, hence
  // the comparison row by row.
  ASSERT_EQ(test::RunCommand("convert " + dir + "/ours.psd[0] -depth 8 rgb:" + dir + "/im.rgb", &out), 0) << out;
  std::vector<uint8_t> rgb = FileBytes(dir + "/im.rgb");
  ASSERT_EQ(rgb.size(), 9u * 6 * 3);
  for (int y = 0; y < 6; ++y) ASSERT_EQ(0, std::memcmp(rgb.data() + y * 27, img.Row(y), 27)) << "row " << y;
}

// Files written by ImageMagick in several modes, depths and compressions,
// read by ours and compared with ImageMagick's own reading of them.
TEST_F(PsdTest, ReadsFilesMadeByImageMagick) {
  Image source = test::MakeTexture(13, 7, 9);
  ASSERT_TRUE(SaveImage(dir + "/source.png", source, kFormatPng));
  // channels, depth and mode are compared with the file's header, tolerance is the largest
  // difference allowed in one sample, and compression only selects the raw sample check at the end
  // of the loop.
  struct Case {
    const char* options;
    int channels, depth, mode, compression, tolerance;
  } cases[] = {
      {"-depth 8 -compress none", 3, 8, 3, 0, 0},
      {"-depth 8 -compress RLE", 3, 8, 3, 1, 0},
      // ImageMagick rounds 16-bit samples to 8 bits, we keep the high byte.
      {"-depth 16 -compress none", 3, 16, 3, 0, 1},
      {"-colorspace Gray -depth 16 -compress none", 1, 16, 1, 0, 1},
      {"-colorspace Gray -depth 8 -compress RLE", 1, 8, 1, 1, 0},
      {"-colorspace CMYK -depth 8 -compress none", 4, 8, 4, 0, 3},
      {"-colorspace CMYK -depth 8 -compress RLE", 4, 8, 4, 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string psd = dir + "/im.psd", rgb = dir + "/im.rgb";
    std::string out;
    ASSERT_EQ(test::RunCommand(std::string("convert ") + dir + "/source.png " + c.options + " " + psd, &out), 0) << out;
    std::vector<uint8_t> b = FileBytes(psd);
    ASSERT_GT(b.size(), 26u);
    // The header says what we asked for, so the case tests what it claims.
    EXPECT_EQ(b[13], c.channels);
    EXPECT_EQ(b[23], c.depth);
    EXPECT_EQ(b[25], c.mode);
    // Converting to sRGB gives three bytes per pixel for the grey and CMYK files too, so one
    // comparison serves all the cases.
    ASSERT_EQ(test::RunCommand("convert " + psd + "[0] -colorspace sRGB -depth 8 rgb:" + rgb, &out), 0) << out;
    std::vector<uint8_t> theirs = FileBytes(rgb);
    ASSERT_EQ(theirs.size(), 13u * 7 * 3);
    Image ours;
    ASSERT_TRUE(LoadImage(psd, ours)) << log.text;
    ASSERT_EQ(ours.Width(), 13);
    ASSERT_EQ(ours.Height(), 7);
    int worst = 0;
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 13; ++x)
        for (int ch = 0; ch < 3; ++ch) worst = std::max(worst, std::abs(Px(ours, x, y, ch) - theirs[(y * 13 + x) * 3 + ch]));
    EXPECT_LE(worst, c.tolerance);
    if (c.depth == 16 && c.compression == 0) {
      // The merged image data closes the file: planar big-endian samples.
      const size_t plane = 13 * 7 * 2, start = b.size() - plane * c.channels;
      // A plane is 13 * 7 * 2 = 182 bytes, and i * 2 lands on a sample's high byte. For i = 14 (x
      // = 1, y = 1) green is at start + 182 + 28; a grey file gives its one plane to all three
      // channels.
      for (int i = 0; i < 13 * 7; ++i)
        for (int ch = 0; ch < 3; ++ch)
          ASSERT_EQ(Px(ours, i % 13, i / 13, ch), b[start + (c.channels == 1 ? 0 : ch * plane) + i * 2]) << i;
    }
  }
}

// Small files built here: the conversions of the modes ImageMagick does
// not write, and the refusals.
std::vector<uint8_t> BuildPsd(int channels, int depth, int mode, int compression, const std::vector<uint8_t>& planes,
                              const std::vector<uint8_t>& modeData = {}, int w = 2, int h = 1) {
  // The arguments go in unchecked, so a test can build files that contradict themselves, such as a
  // huge size without data.
  std::vector<uint8_t> f = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, uint8_t(channels)};
  for (int v : {h, w}) f.insert(f.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
  f.insert(f.end(), {0, uint8_t(depth), 0, uint8_t(mode)});
  const uint32_t n = modeData.size();
  f.insert(f.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
  f.insert(f.end(), modeData.begin(), modeData.end());
  // Two empty sections, image resources and layers, then the two-byte compression code; the planes
  // follow directly.
  f.insert(f.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(compression)});
  f.insert(f.end(), planes.begin(), planes.end());
  return f;
}

TEST(PsdModes, ConversionsAndRefusals) {
  // The palette is planar: 256 reds, 256 greens, 256 blues. Index 3 therefore gives 3, 252, 7.
  std::vector<uint8_t> palette(768);
  for (int i = 0; i < 256; ++i) {
    palette[i] = uint8_t(i);
    palette[256 + i] = uint8_t(255 - i);
    palette[512 + i] = 7;
  }
  // In "packbits runs" the first six bytes are row lengths, all 1, though the packed rows take
  // more: the case passes only if the reader does not rely on them. Then 0xFF 9 gives 9 9, 1 5 6
  // copies 5 6, 0x80 does nothing and 0xFF 4 gives 4 4. In the refused run, 0xFD asks for four
  // copies in a plane of two. For refused files rgb stays empty and is not compared.
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    bool ok;
    std::vector<uint8_t> rgb;  // two pixels
  } cases[] = {
      {"duotone", BuildPsd(1, 8, 8, 0, {10, 200}), true, {10, 10, 10, 200, 200, 200}},
      {"indexed", BuildPsd(1, 8, 2, 0, {3, 250}, palette), true, {3, 252, 7, 250, 5, 7}},
      // Ink stored inverted: 255 is none (white), 0 full ink.
      {"cmyk without ink and full black", BuildPsd(4, 8, 4, 0, {255, 255, 255, 255, 255, 255, 255, 0}), true,
       {253, 253, 253, 0, 0, 0}},
      {"multichannel, three inks", BuildPsd(3, 8, 7, 0, {255, 0, 255, 255, 0, 255}), true, {254, 254, 0, 0, 254, 254}},
      // Planes L, a, b: L near 100 with a = b = 0 is (almost) white, L 0 black.
      {"lab", BuildPsd(3, 8, 9, 0, {255, 0, 128, 128, 128, 128}), true, {254, 254, 254, 0, 0, 0}},
      {"packbits runs", BuildPsd(3, 8, 3, 1, {0, 1, 0, 1, 0, 1, 0xFF, 9, 1, 5, 6, 0x80, 0xFF, 4}), true, {9, 5, 4, 9, 6, 4}},
      {"zip", BuildPsd(3, 8, 3, 2, {1, 2, 3, 4, 5, 6}), false, {}},
      {"1-bit bitmap", BuildPsd(1, 1, 0, 0, {0xFF}), false, {}},
      {"indexed without palette", BuildPsd(1, 8, 2, 0, {1, 2}), false, {}},
      {"rgb with one channel", BuildPsd(1, 8, 3, 0, {1, 2}), false, {}},
      {"packbits run past the plane", BuildPsd(1, 8, 1, 1, {0, 2, 0xFD, 9}), false, {}},
      {"short raw data", BuildPsd(3, 8, 3, 0, {1, 2, 3, 4, 5}), false, {}},
      {"huge size, no data", BuildPsd(3, 8, 3, 0, {}, {}, 300000, 300000), false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PsdPicture pic;
    ASSERT_EQ(ReadPSDFromMemory(c.file.data(), c.file.size(), pic), c.ok);
    if (c.ok) {
      EXPECT_EQ(pic.bytesPerPixel, 3);
      EXPECT_EQ(pic.rgb, c.rgb);
    }
  }
}

TEST_F(PsdTest, LoadFailureLogsThePath) {
  const std::string path = dir + "/bad.psd";
  test::WriteBytes(path, BuildPsd(3, 8, 3, 2, {1, 2, 3, 4, 5, 6}));
  // The image starts with pixels, so IsEmpty below shows that a failed load discards the old
  // picture instead of leaving it in place.
  Image img = test::MakeTexture(2, 2);
  EXPECT_FALSE(LoadImage(path, img));
  EXPECT_TRUE(img.IsEmpty());
  EXPECT_TRUE(log.Contains("Error opening PSD file " + path + ". BPP = 0. Image::LoadImage.\n"));
}

}  // namespace
}  // namespace vist
