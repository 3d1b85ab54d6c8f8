// Small files that declare enormous pictures are refused from their headers,
// before anything of that size is allocated.
#include <gtest/gtest.h>

#include <string>

#include "hostile/hostile_files.h"
#include "image/fileformats.h"
#include "image/image.h"
#include "image/imagefile.h"
#include "support/fixtures.h"

namespace vist {
namespace {

using hostile::Bytes;

uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

Bytes ReadAll(const std::string& path) {
  Bytes b;
  EXPECT_TRUE(ReadFileBytes(path, b));
  return b;
}

// A real PNG whose header then claims width x height (with a valid CRC).
Bytes PngClaiming(uint32_t width, uint32_t height) {
  const std::string dir = test::TempDir();
  EXPECT_TRUE(SaveImage(dir + "/s.png", test::MakeTexture(4, 4), kFormatPng).ok());
  Bytes b = ReadAll(dir + "/s.png");
  hostile::PutBE32(b, 16, width);
  hostile::PutBE32(b, 20, height);
  hostile::PutBE32(b, 29, Crc32(b.data() + 12, 17));
  return b;
}

// The first frame header of a JPEG made to claim width x height.
void ClaimJpegSize(Bytes& b, uint32_t width, uint32_t height) {
  for (size_t i = 2; i + 9 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xC0) {
      hostile::PutBE16(b, i + 5, height);
      hostile::PutBE16(b, i + 7, width);
      return;
    }
  ADD_FAILURE() << "no frame header";
}

Bytes BmpClaiming(uint32_t width, uint32_t height) {
  Bytes b(54 + 64, 0);
  b[0] = 'B';
  b[1] = 'M';
  hostile::PutLE32(b, 2, static_cast<uint32_t>(b.size()));
  hostile::PutLE32(b, 10, 54);
  hostile::PutLE32(b, 14, 40);
  hostile::PutLE32(b, 18, width);
  hostile::PutLE32(b, 22, height);
  b[26] = 1;
  b[28] = 24;
  return b;
}

TEST(SizeBombs, DeclaredSizesBeyondThePictureLimitAreRefusedFromTheHeader) {
  const std::string dir = test::TempDir();
  Bytes jpeg = hostile::SmallJpeg(8, 8), mpo = hostile::SmallMpo();
  ClaimJpegSize(jpeg, 60000, 60000);
  ClaimJpegSize(mpo, 60000, 60000);
  hostile::PsdSpec packed;
  packed.compression = 1;
  Bytes psd = hostile::SmallPsd(packed);
  // 16000 x 16000 in three planes: a gigabyte no 100-byte PackBits file can hold.
  hostile::PutBE32(psd, 14, 16000);
  hostile::PutBE32(psd, 18, 16000);
  struct Case {
    const char* name;
    Bytes bytes;
    const char* reason;  // what the refusal says
  } cases[] = {
      {"bomb.png", PngClaiming(65536, 65536), "declares a picture of 65536x65536"},
      {"bomb.jpg", jpeg, "declares a picture of 60000x60000"},
      {"bomb.bmp", BmpClaiming(60000, 60000), "declares a picture of 60000x60000"},
      {"bomb.mpo", mpo, "as a multi-picture (MPO) file"},
      {"bomb.psd", psd, "as a Photoshop picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name;
    ASSERT_TRUE(hostile::WriteFile(path, c.bytes));
    Image img;
    const Status loaded = LoadImage(path, img);
    EXPECT_FALSE(loaded.ok());
    EXPECT_NE(loaded.reason().find(c.reason), std::string::npos) << loaded.reason();
    EXPECT_TRUE(img.IsEmpty());
#if !defined(__SANITIZE_ADDRESS__)
    // With 600 MB of address space an attempt at the declared size could not
    // even start: the tool must refuse the file, not die.
    std::string out;
    EXPECT_EQ(test::RunCommand("ulimit -v 600000; " + std::string(VIST_BUILD_DIR) + "/vistereon-cli info " + path, &out),
              1)
        << out;
#endif
  }
}

// `info` describes a picture too large to read whole from its header alone:
// a 69-byte PNG claiming 20000 x 20000 answers at once, without gigabytes.
TEST(SizeBombs, InfoDescribesAHugePictureFromItsHeader) {
  const std::string dir = test::TempDir();
  ASSERT_TRUE(hostile::WriteFile(dir + "/huge.png", PngClaiming(20000, 20000)));
  std::string out;
  const std::string cli = std::string(VIST_BUILD_DIR) + "/vistereon-cli";
#if defined(__SANITIZE_ADDRESS__)
  const std::string limit;  // the sanitizer's shadow memory needs more address space than any limit allows
#else
  const std::string limit = "ulimit -v 1000000; ";  // a whole read would need 1.2 GB
#endif
  ASSERT_EQ(test::RunCommand(limit + cli + " info " + dir + "/huge.png --json", &out), 0) << out;
  EXPECT_NE(out.find("\"width\": 20000, \"height\": 20000, \"bytes_per_pixel\": 3, \"layout_id\": null"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\"from_header\": true"), std::string::npos) << out;
  // Beyond the program's limit it is refused, from the header too.
  ASSERT_TRUE(hostile::WriteFile(dir + "/bomb.png", PngClaiming(65536, 65536)));
  EXPECT_EQ(test::RunCommand(cli + " info " + dir + "/bomb.png", &out), 1);
  EXPECT_NE(out.find("declares a picture of 65536x65536"), std::string::npos) << out;
}

}  // namespace
}  // namespace vist
