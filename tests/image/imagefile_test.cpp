/*
 * Tests the file format table, extension handling, the RGB to YCbCr conversion, and the saving and
 * loading of pictures by format id. The table and conversion tests call their functions directly,
 * while the SaveTest cases write real files and judge them by raw bytes, through Pillow or by
 * loading them back. Log text counts as expected behaviour: captured messages are matched word for
 * word, so rewording one breaks a test.
 */
#include "image/imagefile.h"

#include <gtest/gtest.h>

#include <set>

#include "file_helpers.h"
#include "image/fileformats.h"
#include "image/image.h"
#include "support/fake_host.h"
#include "support/fixtures.h"

namespace vist {
namespace {

using test::FileBytes;
using test::LogCapture;
using test::MakeImage;
using test::MakeTexture;
using test::Px;
using test::RunPython;

// The top byte is widened before its shift because 0x80 or more moved up 24 bits would not fit a
// signed int. Nothing checks the range, so callers need at + 3 inside the vector.
uint32_t LE32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(FileFormats, TableLookupsAndUnknownIds) {
  std::set<std::string_view> exts;
  for (const auto& f : kFileFormats) {
    SCOPED_TRACE(f.id);
    // Comparing addresses means the lookup must return the table's own entry; a second row with
    // the same id would fail here.
    EXPECT_EQ(&f, FindFileFormat(f.id));
    EXPECT_STREQ(GetExtForFileFormat(f.id), std::string(f.extension).c_str());
    EXPECT_STREQ(GetTypeForFileFormat(f.id), std::string(f.toolkitType).c_str());
    EXPECT_EQ(FileFormatFromExtension(f.extension), f.id);
    exts.insert(f.extension);
  }
  // The set drops duplicates, so equal sizes prove that no two formats share an extension, which
  // the lookup by extension relies on.
  EXPECT_EQ(exts.size(), kFileFormats.size());
  EXPECT_EQ(FileFormatFromExtension("JPS"), kFormatJps);
  EXPECT_EQ(FileFormatFromExtension("gif"), -1);
  EXPECT_EQ(StereoFormatForFileFormat(kFormatJps), 1);
  EXPECT_EQ(StereoFormatForFileFormat(kFormatBms), 1);
  EXPECT_EQ(StereoFormatForFileFormat(kFormatMpo), 0);
  LogCapture log;
  EXPECT_EQ(GetExtForFileFormat(8), nullptr);
  EXPECT_EQ(GetTypeForFileFormat(-1), nullptr);
  EXPECT_TRUE(log.Contains("Unable to recognise file type 8. GetExtForFileFormat.\n"));
  EXPECT_TRUE(log.Contains("Unable to recognise file type -1. GetTypeForFileFormat.\n"));
}

TEST(FileFormats, EnsureExtensionCases) {
  // The paths cover a dot in a folder name, case-insensitive matching, a longer extension that is
  // replaced rather than added to, a match on the last characters without a dot, a leading dot
  // that starts no extension, and a name shorter than the extension.
  struct Case {
    const char* ext;
    const char* path;
    bool matches;
    const char* appended;
  } cases[] = {
      {"png", "/tmp/my.folder/picture", false, "/tmp/my.folder/picture.png"},
      {"jpg", "/tmp/PHOTO.JPG", true, "/tmp/PHOTO.JPG"},
      {"jpg", "/tmp/photo.jpeg", false, "/tmp/photo.jpg"},
      {"mpo", "/tmp/stereoxmpo", true, "/tmp/stereoxmpo"},
      {"bmp", "/tmp/.hidden", false, "/tmp/.hidden.bmp"},
      {"raw", "a", false, "a.raw"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string p = c.path;
    EXPECT_EQ(EnsureExtension(c.ext, p, false), c.matches);
    EXPECT_EQ(p, c.path);  // no append: untouched
    // The result tells whether the path matched on entry, so it stays false even when this call
    // has just corrected the path.
    EXPECT_EQ(EnsureExtension(c.ext, p, true), c.matches);
    EXPECT_EQ(p, c.appended);
  }
}

TEST(YCbCr, PureColoursAndPacking) {
  // 4 x 2 with a padded stride (RGB rows of 12 bytes, stride 12) and RGBA.
  for (int channels : {3, 4}) {
    // Row 0 is red, green, blue, white and row 1 is black. The fourth channel is 7, a value that
    // must leave no trace in the output.
    Image img = MakeImage(4, 2, channels, [](int x, int y, int c) -> uint8_t {
      static const uint8_t px[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
      return c == 3 ? 7 : (y == 0 ? px[x][c] : 0);
    });
    std::vector<uint8_t> ycc = ConvertToYCbCr(img);
    // 4 x 2 pixels at three bytes each, for both channel counts: neither alpha nor row padding is
    // carried over.
    ASSERT_EQ(ycc.size(), 24u);
    // Independent formula, per rule: Y truncated, then Cb/Cr from it, clamped.
    auto expect = [&](int i, int r, int g, int b) {
      // Y must be truncated before the differences are taken. For pure red 76.245 becomes 76, then
      // Cb = -76 * 0.565 + 128 = 85.06 and Cr = 179 * 0.713 + 128 = 255.6, stored as 85 and 255.
      int y = int(0.587f * g + 0.299f * r + 0.114f * b);
      int cr = std::clamp(int((r - y) * 0.713f + 128.f), 0, 255);
      int cb = std::clamp(int((b - y) * 0.565f + 128.f), 0, 255);
      EXPECT_EQ(ycc[i * 3], y);
      EXPECT_EQ(ycc[i * 3 + 1], cb);
      EXPECT_EQ(ycc[i * 3 + 2], cr);
    };
    expect(0, 255, 0, 0);
    expect(1, 0, 255, 0);
    expect(2, 0, 0, 255);
    expect(3, 255, 255, 255);
    for (int i = 4; i < 8; ++i) expect(i, 0, 0, 0);
    EXPECT_EQ(ycc[0], 76);  // pure red: Y 76, Cb 85, Cr 255
    EXPECT_EQ(ycc[1], 85);
    EXPECT_EQ(ycc[2], 255);
  }
}

class SaveTest : public ::testing::Test {
 protected:
  std::string dir = test::TempDir();
  LogCapture log;
};

TEST_F(SaveTest, RawFileIsTheYCbCrBuffer) {
  // Pixel 0 is pure red with zero alpha, so its three bytes are known in advance.
  Image img = MakeImage(4, 2, 4, [](int x, int, int c) -> uint8_t { return c == 0 ? 255 : (c == 3 ? 0 : x); });
  const std::string path = dir + "/x.raw";
  ASSERT_TRUE(SaveImage(path, img, kFormatRaw));
  std::vector<uint8_t> bytes = FileBytes(path);
  ASSERT_EQ(bytes.size(), 24u);
  EXPECT_EQ(bytes[0], 76);
  EXPECT_EQ(bytes[1], 85);
  EXPECT_EQ(bytes[2], 255);
  EXPECT_EQ(bytes, ConvertToYCbCr(img));
}

TEST_F(SaveTest, BitmapHeadersAndPixelsReadByPillow) {
  // The stride is the row's byte count rounded up to a multiple of four: 30 becomes 32, 9 becomes
  // 12, and 28 stays.
  struct Case {
    int w, h, channels;
    uint32_t stride;
  } cases[] = {{10, 10, 3, 32}, {3, 5, 3, 12}, {7, 3, 4, 28}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w);
    Image img = MakeTexture(c.w, c.h, 3, c.channels);
    const std::string path = dir + "/b.bms";
    ASSERT_TRUE(SaveImage(path, img, c.w == 10 ? kFormatBmp : kFormatBms));
    EXPECT_TRUE(log.Contains("Processing image internally as BMP.\n"));
    std::vector<uint8_t> b = FileBytes(path);
    const uint32_t imageSize = c.stride * c.h;
    // 54 is the 14-byte file header plus the 40-byte info header, after which the pixels start.
    ASSERT_EQ(b.size(), 54 + imageSize);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(LE32(b, 2), 54 + imageSize);
    EXPECT_EQ(LE32(b, 10), 54u);
    EXPECT_EQ(LE32(b, 14), 40u);
    EXPECT_EQ(LE32(b, 18), uint32_t(c.w));
    EXPECT_EQ(LE32(b, 22), uint32_t(c.h));
    EXPECT_EQ(b[28], c.channels * 8);
    EXPECT_EQ(LE32(b, 34), imageSize);
    // Bottom-up BGR: the file's first row is the picture's last.
    EXPECT_EQ(b[54], Px(img, 0, c.h - 1, 2));
    EXPECT_EQ(b[56], Px(img, 0, c.h - 1, 0));
    if (c.channels == 3) {
      std::string out;
      // Row 2 lies past the first stored row in both three-channel cases, so a wrong stride or row
      // order would make Pillow read another pixel.
      ASSERT_EQ(RunPython("import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1]).convert('RGB')\n"
                          "print(im.size[0],im.size[1],*im.getpixel((1,2)))\n",
                          path, &out), 0) << out;
      EXPECT_EQ(out, std::to_string(c.w) + " " + std::to_string(c.h) + " " + std::to_string(Px(img, 1, 2, 0)) + " " +
                         std::to_string(Px(img, 1, 2, 1)) + " " + std::to_string(Px(img, 1, 2, 2)) + "\n");
    }
  }
}

TEST_F(SaveTest, ToolkitRoutesRoundTrip) {
  Image img = MakeTexture(33, 17, 5);
  // PNG is lossless through the toolkit; JPEG through it is close.
  ASSERT_TRUE(SaveImage(dir + "/p.png", img, kFormatPng));
  Image back;
  ASSERT_TRUE(LoadImage(dir + "/p.png", back));
  EXPECT_TRUE(test::SameBytes(img, back));
  ASSERT_TRUE(SaveImage(dir + "/p.jps", img, kFormatJps));
  EXPECT_TRUE(log.Contains("Passing file to GDK as JPEG.\n"));
  ASSERT_TRUE(LoadImage(dir + "/p.jps", back));
  // JPEG is lossy, so only the width and the log are checked here, not the bytes.
  EXPECT_EQ(back.Width(), 33);
  EXPECT_TRUE(log.Contains("successfully opened file " + dir + "/p.jps. BPP: 3. Image::LoadImage.\n"));
}

TEST_F(SaveTest, FailuresAreReported) {
  Image img = MakeTexture(8, 8);
  // An id outside the table still takes the toolkit route and fails there, when no type name is
  // found for it.
  EXPECT_FALSE(SaveImage(dir + "/x.gif", img, 9));
  EXPECT_TRUE(log.Contains("Passing file to GDK as other.\n"));
  EXPECT_TRUE(log.Contains("Unable to recognise file type 9. GetTypeForFileFormat.\n"));
  EXPECT_TRUE(log.Contains("Unable to save file.\n"));
  // Cleared so that messages from the first failure cannot satisfy the checks below.
  log.text.clear();
  EXPECT_FALSE(SaveImage(dir + "/no/such/folder/x.bmp", img, kFormatBmp));
  EXPECT_TRUE(log.Contains("Unable to open output file.\n"));
  EXPECT_FALSE(SaveImage(dir + "/no/such/folder/x.png", img, kFormatPng));
  EXPECT_TRUE(log.Contains("GtkImage::SaveUsingGDK.\n"));
  Image empty;
  EXPECT_FALSE(SaveImage(dir + "/e.bmp", empty, kFormatBmp));

  // The target starts with a picture in it, so finding it empty afterwards proves that a failed
  // load discards the old contents.
  Image target = MakeTexture(4, 4);
  log.text.clear();
  EXPECT_FALSE(LoadImage(dir + "/missing.png", target));
  EXPECT_TRUE(target.IsEmpty());
  EXPECT_TRUE(log.Contains("Unable to open file " + dir + "/missing.png.\n"));
}

}  // namespace
}  // namespace vist
