// Damaged pictures are told from whole ones: cut or broken JPEG, BMP and MPO
// files, which the toolkit reads anyway with grey or black rows, are named
// with what they lack; whole files (our own and real cameras') are not.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/fileformats.h"
#include "image/image.h"
#include "image/imagefile.h"
#include "image/picture_damage.h"
#include "image/file_helpers.h"
#include "support/fixtures.h"

namespace vist {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Fixture(const std::string& name) {
  return test::FileBytes(std::string(VIST_SOURCE_DIR) + "/tests/image/data/" + name);
}

Bytes Cut(const Bytes& b, size_t length) { return Bytes(b.begin(), b.begin() + static_cast<long>(length)); }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(PictureDamage, WholeFilesAreWhole) {
  const std::string dir = test::TempDir();
  const Image picture = test::MakeTexture(37, 23, 5);
  for (int id : {kFormatJpeg, kFormatBmp, kFormatJps, kFormatPng}) {
    SCOPED_TRACE(id);
    const std::string path = dir + "/whole." + GetExtForFileFormat(id);
    ASSERT_TRUE(SaveImage(path, picture, id));
    EXPECT_EQ(DescribePictureDamage(path), "");
  }
  ASSERT_TRUE(SaveStereoMPO(dir + "/whole.mpo", picture, test::MakeTexture(37, 23, 6)));
  EXPECT_EQ(DescribePictureDamage(dir + "/whole.mpo"), "");
  EXPECT_EQ(DescribeJpegDamage(Fixture("restart_rows.jpg").data(), Fixture("restart_rows.jpg").size()), "");
  // Camera and photo files, with their thumbnails, padding and maker notes.
  for (const char* real : {"real/photo_left.jpg", "real/photo_right.jpg", "real/frozenpond.mpo", "real/frame_size.mpo"}) {
    const std::string path = test::TestDataPath(real);
    if (path.empty()) continue;
    SCOPED_TRACE(real);
    EXPECT_EQ(DescribePictureDamage(path), "");
  }
}

// Every cut of a JPEG loses its end marker: none may pass as whole, and the
// walk must stay inside the bytes it was given (the sanitizer run checks).
TEST(PictureDamage, EveryCutOfAJpegIsNamed) {
  const std::string dir = test::TempDir();
  ASSERT_TRUE(SaveImage(dir + "/p.jpg", test::MakeTexture(40, 24, 2), kFormatJpeg));
  for (const Bytes& whole : {test::FileBytes(dir + "/p.jpg"), Fixture("restart_rows.jpg")}) {
    for (size_t length = 0; length < whole.size(); ++length) {
      const Bytes cut = Cut(whole, length);
      EXPECT_NE(DescribeJpegDamage(cut.data(), cut.size()), "") << "cut at " << length;
    }
  }
}

TEST(PictureDamage, JpegCutsSayWhatIsMissing) {
  const Bytes whole = Fixture("restart_rows.jpg");
  // 48 x 40, 2x2 sampling (16-row MCUs, three MCU rows), a restart marker
  // after every MCU row.
  std::vector<size_t> restarts;
  for (size_t i = 0; i + 1 < whole.size(); ++i)
    if (whole[i] == 0xFF && whole[i + 1] >= 0xD0 && whole[i + 1] <= 0xD7) restarts.push_back(i);
  ASSERT_EQ(restarts.size(), 2u);
  struct Case {
    size_t length;
    std::string expected;
  } cases[] = {
      {40, "the file ends before its picture data"},
      {restarts[0] - 3, "not one row is whole"},
      {restarts[0] + 5, "only the top 16 of 40 rows are whole"},
      {restarts[1] + 2, "only the top 32 of 40 rows are whole"},
      {whole.size() - 1, "only the top 32 of 40 rows are whole"},
  };
  for (const Case& c : cases) {
    const Bytes cut = Cut(whole, c.length);
    EXPECT_TRUE(Contains(DescribeJpegDamage(cut.data(), cut.size()), c.expected))
        << c.length << ": " << DescribeJpegDamage(cut.data(), cut.size());
  }
  // A restart marker out of its order: an interval between them was lost.
  Bytes swapped = whole;
  swapped[restarts[1] + 1] = 0xD3;
  EXPECT_TRUE(Contains(DescribeJpegDamage(swapped.data(), swapped.size()), "restart marker 3 out of its order"));
  // Stray bytes where a marker belongs.
  Bytes stray = whole;
  stray.insert(stray.begin() + 2, {0x12, 0x34});
  EXPECT_TRUE(Contains(DescribeJpegDamage(stray.data(), stray.size()), "stray bytes where a marker belongs, at byte 2"));
}

TEST(PictureDamage, BmpCutsCountTheMissingRows) {
  const std::string dir = test::TempDir();
  // 10 pixels of 3 bytes: rows of 32 bytes in the file.
  ASSERT_TRUE(SaveImage(dir + "/p.bmp", test::MakeTexture(10, 8, 3), kFormatBmp));
  const Bytes whole = test::FileBytes(dir + "/p.bmp");
  const size_t pixelsAt = whole[10] | whole[11] << 8;
  ASSERT_EQ(whole.size(), pixelsAt + 8 * 32);
  struct Case {
    size_t length;
    std::string expected;
  } cases[] = {
      {pixelsAt + 3 * 32 + 5, "only 3 of 8 rows are in the file: the top 5 rows are missing"},
      {pixelsAt + 7 * 32 + 31, "only 7 of 8 rows are in the file: the top 1 rows are missing"},
      {pixelsAt, "the file ends before its pixels begin: all 8 rows are missing"},
      {20, "the file ends inside its header"},
  };
  for (const Case& c : cases) {
    const Bytes cut = Cut(whole, c.length);
    EXPECT_EQ(DescribeBmpDamage(cut.data(), cut.size()), c.expected) << c.length;
  }
  // A top-down file (negative height) loses its bottom rows.
  Bytes topDown = whole;
  const int32_t minus8 = -8;
  std::memcpy(topDown.data() + 22, &minus8, 4);
  const Bytes cut = Cut(topDown, pixelsAt + 6 * 32);
  EXPECT_EQ(DescribeBmpDamage(cut.data(), cut.size()), "only 6 of 8 rows are in the file: the bottom 2 rows are missing");
}

TEST(PictureDamage, MpoNamesTheViewThatIsCut) {
  const std::string dir = test::TempDir();
  ASSERT_TRUE(SaveStereoMPO(dir + "/p.mpo", test::MakeTexture(40, 24, 1), test::MakeTexture(40, 24, 2)));
  const Bytes whole = test::FileBytes(dir + "/p.mpo");
  // The right view is the second JPEG: cut it in half.
  const Bytes cut = Cut(whole, whole.size() - 300);
  test::WriteBytes(dir + "/cut.mpo", cut);
  Image loaded;
  std::string damage;
  ASSERT_TRUE(LoadImage(dir + "/cut.mpo", loaded, &damage));
  EXPECT_TRUE(Contains(damage, "the right picture: the file is cut short inside the picture data")) << damage;
  // A broken left view is named as such.
  Bytes broken = whole;
  broken.insert(broken.begin() + 2, {0x00, 0x01});
  EXPECT_TRUE(Contains(DescribeMpoDamage(broken.data(), broken.size()), "the left picture: stray bytes"))
      << DescribeMpoDamage(broken.data(), broken.size());
}

// LoadImage reports damage only when asked, and only for pictures it loaded.
TEST(PictureDamage, LoadImageSaysWhatTheFileLacks) {
  const std::string dir = test::TempDir();
  ASSERT_TRUE(SaveImage(dir + "/p.jpg", test::MakeTexture(64, 48, 9), kFormatJpeg));
  const Bytes whole = test::FileBytes(dir + "/p.jpg");
  test::WriteBytes(dir + "/cut.jpg", Cut(whole, whole.size() * 2 / 3));
  Image loaded;
  std::string damage = "left over";
  ASSERT_TRUE(LoadImage(dir + "/p.jpg", loaded, &damage));
  EXPECT_EQ(damage, "");
  ASSERT_TRUE(LoadImage(dir + "/cut.jpg", loaded, &damage));  // the toolkit reads it anyway
  EXPECT_EQ(loaded.Width(), 64);
  EXPECT_TRUE(Contains(damage, "cut short")) << damage;
  EXPECT_FALSE(LoadImage(dir + "/missing.jpg", loaded, &damage));
  EXPECT_EQ(damage, "");
}

TEST(PictureDamage, MagicTellsPictureKinds) {
  struct Case {
    Bytes head;
    PictureMagic kind;
  } cases[] = {
      {{0xFF, 0xD8, 0xFF, 0xE0}, PictureMagic::Jpeg},
      {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, PictureMagic::Png},
      {{'B', 'M', 0, 0}, PictureMagic::Bmp},
      {{'G', 'I', 'F', '8', '9', 'a'}, PictureMagic::Gif},
      {{'8', 'B', 'P', 'S'}, PictureMagic::Psd},
      {{0, 0, 0, 0x18, 'f', 't', 'y', 'p'}, PictureMagic::Unknown},  // an MP4
      {{0xFF, 0xD8}, PictureMagic::Unknown},
      {{}, PictureMagic::Unknown},
  };
  for (const Case& c : cases) EXPECT_EQ(PictureMagicOf(c.head.data(), c.head.size()), c.kind);
}

// The header alone gives what LoadImage would: size and bytes per pixel.
TEST(PictureHeaders, AgreeWithTheLoadedPicture) {
  const std::string dir = test::TempDir();
  std::vector<std::string> files;
  for (int channels : {3, 4}) {
    const Image picture = test::MakeTexture(37, 23, 5, channels);
    for (int id : {kFormatJpeg, kFormatBmp, kFormatPng, kFormatPsd}) {
      const std::string path = dir + "/p" + std::to_string(channels) + "." + GetExtForFileFormat(id);
      ASSERT_TRUE(SaveImage(path, picture, id));
      files.push_back(path);
    }
  }
  ASSERT_TRUE(SaveStereoMPO(dir + "/p.mpo", test::MakeTexture(37, 23, 1), test::MakeTexture(37, 23, 2)));
  files.push_back(dir + "/p.mpo");
  for (const char* real : {"real/photo_left.jpg", "real/frozenpond.mpo", "real/cones_left.png"})
    if (const std::string path = test::TestDataPath(real); !path.empty()) files.push_back(path);
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    Image loaded;
    ASSERT_TRUE(LoadImage(path, loaded));
    PictureHeader header;
    ASSERT_TRUE(ReadPictureHeader(path, header));
    EXPECT_EQ(header.width, loaded.Width());
    EXPECT_EQ(header.height, loaded.Height());
    EXPECT_EQ(header.bytesPerPixel, loaded.BytesPerPixel());
  }
  PictureHeader header;
  EXPECT_FALSE(ReadPictureHeader(dir + "/missing.png", header));
}

}  // namespace
}  // namespace vist
