#include "image/jpegencoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

#include "file_helpers.h"
#include "image/fileformats.h"
#include "image/image.h"
#include "image/imagefile.h"
#include "support/fake_host.h"
#include "support/fixtures.h"

namespace vist {
namespace {

using test::FileBytes;
using test::RunPython;

std::vector<uint8_t> Encode(const Image& img) {
  std::vector<uint8_t> ycc = ConvertToYCbCr(img);
  std::vector<uint8_t> out(JpegEncodeBound(img.Width(), img.Height()));
  out.resize(EncodeJpeg(img.Width(), img.Height(), ycc.data(), out.data(), out.size()));
  return out;
}

// Decodes with Pillow and prints "w h psnr" against the source saved as PNG.
const char* kPsnrScript =
    "import sys, numpy as np\n"
    "from PIL import Image\n"
    "a = np.asarray(Image.open(sys.argv[1]).convert('RGB'), dtype=np.float64)\n"
    "im = Image.open(sys.argv[2]); im.load()\n"
    "b = np.asarray(im.convert('RGB'), dtype=np.float64)\n"
    "mse = ((a - b) ** 2).mean()\n"
    "print(im.format, im.size[0], im.size[1], 99.0 if mse == 0 else 10 * np.log10(255 * 255 / mse))\n";

double PsnrByPillow(const Image& source, const std::string& jpegPath, int& w, int& h) {
  const std::string png = test::TempDir() + "/source.bmp";  // lossless and quick to write
  EXPECT_TRUE(SaveImage(png, source, kFormatBmp));
  std::string out;
  EXPECT_EQ(RunPython(kPsnrScript, png + " " + jpegPath, &out), 0) << out;
  char format[16] = {};
  double psnr = 0;
  EXPECT_EQ(std::sscanf(out.c_str(), "%15s %d %d %lf", format, &w, &h, &psnr), 4) << out;
  EXPECT_STREQ(format, "JPEG");
  return psnr;
}

TEST(JpegDct, MatchesTheFloatingPointTransform) {
  std::mt19937 rng(3);
  for (int trial = 0; trial < 200; ++trial) {
    int16_t block[64];
    double ref[64];
    int16_t src[64];
    for (int i = 0; i < 64; ++i) src[i] = block[i] = static_cast<int16_t>(int(rng() % 256) - 128);
    if (trial == 0)
      for (auto& v : src) v = -128;  // extremes
    if (trial == 1)
      for (int i = 0; i < 64; ++i) src[i] = (i + i / 8) % 2 ? 127 : -128;
    std::copy(src, src + 64, block);
    for (int u = 0; u < 8; ++u)
      for (int v = 0; v < 8; ++v) {
        double s = 0;
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 8; ++x)
            s += src[y * 8 + x] * std::cos((2 * x + 1) * v * M_PI / 16) * std::cos((2 * y + 1) * u * M_PI / 16);
        ref[u * 8 + v] = 0.25 * (u ? 1 : M_SQRT1_2) * (v ? 1 : M_SQRT1_2) * s;
      }
    jpeg_detail::ForwardDct(block);
    for (int i = 0; i < 64; ++i) ASSERT_NEAR(block[i], ref[i], 2.0) << "trial " << trial << " coefficient " << i;
  }
}

TEST(JpegEncoder, MarkerSequenceAndStuffing) {
  Image img = test::MakeTexture(21, 13, 4);
  std::vector<uint8_t> s = Encode(img);
  ASSERT_GT(s.size(), 589u);
  struct Seg {
    uint8_t marker;
    int length;
  } expect[] = {{0xDB, 132}, {0xC4, 418}, {0xC0, 17}, {0xDA, 12}};
  ASSERT_EQ(s[0], 0xFF);
  ASSERT_EQ(s[1], 0xD8);
  size_t pos = 2;
  for (const auto& e : expect) {
    ASSERT_EQ(s[pos], 0xFF);
    EXPECT_EQ(s[pos + 1], e.marker);
    EXPECT_EQ((s[pos + 2] << 8) | s[pos + 3], e.length);
    pos += 2 + e.length;
  }
  // SOF0: 8 bits, height, width, components 1/2/3 at 1x1 with tables 0/1/1.
  const uint8_t sof[] = {8, 0, 13, 0, 21, 3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1};
  EXPECT_EQ(0, std::memcmp(s.data() + 2 + 134 + 420 + 4, sof, sizeof sof));
  // The entropy-coded data has no marker but the final EOI: every FF is stuffed.
  for (size_t i = pos; i + 2 < s.size(); ++i) {
    if (s[i] == 0xFF) {
      EXPECT_EQ(s[i + 1], 0x00) << "at " << i;
    }
  }
  EXPECT_EQ(s[s.size() - 2], 0xFF);
  EXPECT_EQ(s.back(), 0xD9);
}

TEST(JpegEncoder, NeverWritesPastItsBuffer) {
  for (auto [w, h] : {std::pair{1, 1}, std::pair{2, 3}, std::pair{9, 1}, std::pair{64, 64}}) {
    SCOPED_TRACE(w);
    // Noise is the costliest content per block.
    std::mt19937 rng(w);
    Image img = test::MakeImage(w, h, 3, [&](int, int, int) { return uint8_t(rng()); });
    std::vector<uint8_t> ycc = ConvertToYCbCr(img);
    const size_t bound = JpegEncodeBound(w, h);
    // height x row stride, the old size, is far below the headers for these.
    EXPECT_GT(bound, size_t(h) * img.RowStride());
    std::vector<uint8_t> buf(bound + 64, 0xA5);
    EXPECT_EQ(EncodeJpeg(w, h, ycc.data(), buf.data(), bound - 1), 0u);
    for (uint8_t b : buf) ASSERT_EQ(b, 0xA5);  // refused before writing anything
    const size_t n = EncodeJpeg(w, h, ycc.data(), buf.data(), bound);
    ASSERT_GT(n, 0u);
    ASSERT_LE(n, bound);
    for (size_t i = bound; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xA5);
  }
  std::vector<uint8_t> one(3, 0), out(4096);
  EXPECT_EQ(EncodeJpeg(0, 1, one.data(), out.data(), out.size()), 0u);
  EXPECT_EQ(EncodeJpeg(70000, 1, one.data(), out.data(), out.size()), 0u);
}

// The fast form (EncodeJpeg from YCbCr, EncodeJpegRgb from the picture's own
// rows) against the reference one block at a time, byte for byte: sizes
// with edge blocks both ways, three and four bytes per pixel, rows padded
// and unaligned, grey, colour, noise (long codes, many stuffed bytes) and
// flat extremes (the clamps of the conversion and the largest DC steps).
TEST(JpegEncoder, FastFormGivesTheReferenceBytes) {
  const std::pair<int, int> sizes[] = {{1, 1}, {7, 9}, {8, 8}, {9, 17}, {31, 5}, {64, 48}, {101, 67}};
  using Content = std::function<uint8_t(int, int, int)>;
  std::mt19937 rng(11);
  const std::pair<const char*, Content> contents[] = {
      {"grey", [](int x, int y, int) { return uint8_t((x * 9 + y * 5) % 256); }},
      {"colour", [](int x, int y, int c) { return uint8_t((x * 37 + y * 11 + c * 70 + x * y) % 256); }},
      {"noise", [&](int, int, int) { const uint32_t r = rng(); return uint8_t((r & 3) == 0 ? 0 : (r & 3) == 1 ? 255 : r >> 8); }},
      {"blocks of extremes", [](int x, int y, int c) { return uint8_t(((x / 8 + y / 8 + c) % 2) * 255); }},
  };
  int compared = 0;
  for (auto [w, h] : sizes)
    for (int bpp : {3, 4})
      for (const auto& [name, f] : contents) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " bpp " + std::to_string(bpp) + " " + name);
        const Image img = test::MakeImage(w, h, bpp, f);
        const std::vector<uint8_t> ycc = ConvertToYCbCr(img);
        const size_t bound = JpegEncodeBound(w, h);
        std::vector<uint8_t> ref(bound), fromYcc(bound), fromRgb(bound);
        ref.resize(jpeg_detail::EncodeJpegReference(w, h, ycc.data(), ref.data(), bound));
        ASSERT_GT(ref.size(), 589u);
        fromYcc.resize(EncodeJpeg(w, h, ycc.data(), fromYcc.data(), bound));
        EXPECT_EQ(fromYcc, ref);
        // The picture's rows copied to an odd address with a stride of a few spare bytes.
        const size_t stride = size_t(w) * bpp + 5;
        std::vector<uint8_t> rows(stride * h + 1);
        for (int y = 0; y < h; ++y) std::memcpy(rows.data() + 1 + y * stride, img.Row(y), size_t(w) * bpp);
        fromRgb.resize(EncodeJpegRgb(w, h, rows.data() + 1, stride, bpp, fromRgb.data(), bound));
        EXPECT_EQ(fromRgb, ref);
        ++compared;
      }
  EXPECT_EQ(compared, 56);
}

TEST(JpegEncoder, RgbFormRefusesWhatItCannotRead) {
  std::vector<uint8_t> px(64 * 4, 7), out(JpegEncodeBound(8, 8));
  EXPECT_EQ(EncodeJpegRgb(8, 8, px.data(), 8 * 3, 2, out.data(), out.size()), 0u);  // two bytes per pixel
  EXPECT_EQ(EncodeJpegRgb(8, 8, px.data(), 8 * 3 - 1, 3, out.data(), out.size()), 0u);  // rows overlap
  EXPECT_EQ(EncodeJpegRgb(8, 8, nullptr, 8 * 3, 3, out.data(), out.size()), 0u);
  EXPECT_EQ(EncodeJpegRgb(8, 8, px.data(), 8 * 3, 3, out.data(), out.size() - 1), 0u);
  EXPECT_GT(EncodeJpegRgb(8, 8, px.data(), 8 * 4, 4, out.data(), out.size()), 0u);
}

std::vector<uint8_t> DjpegPixels(const std::string& jpeg, int w, int h) {
  const std::string ppm = jpeg + ".ppm";
  std::string out;
  EXPECT_EQ(test::RunCommand("djpeg -pnm " + jpeg + " > " + ppm, &out), 0) << out;
  std::vector<uint8_t> bytes = FileBytes(ppm);
  const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  if (bytes.size() != header.size() + size_t(w) * h * 3 || std::string(bytes.begin(), bytes.begin() + header.size()) != header) {
    ADD_FAILURE() << "djpeg gave no " << w << "x" << h << " picture";
    return {};
  }
  return std::vector<uint8_t>(bytes.begin() + header.size(), bytes.end());
}

// Blocks over the right and bottom edges are completed by repeating the last
// sample and row: a picture cut to an odd size must decode (djpeg) to exactly
// the pixels of the same picture padded that way by hand.
TEST(JpegEncoder, EdgeBlocksRepeatTheLastSampleAndRow) {
  const std::string dir = test::TempDir();
  auto f = [](int x, int y, int c) { return uint8_t((x * 37 + y * 11 + c * 70 + x * y) % 256); };
  for (auto [w, h] : {std::pair{1, 1}, std::pair{13, 7}, std::pair{17, 9}}) {
    SCOPED_TRACE(w);
    const int pw = (w + 7) / 8 * 8, ph = (h + 7) / 8 * 8;
    Image cut = test::MakeImage(w, h, 3, f);
    Image padded = test::MakeImage(pw, ph, 3, [&](int x, int y, int c) { return f(std::min(x, w - 1), std::min(y, h - 1), c); });
    test::WriteBytes(dir + "/cut.jpg", Encode(cut));
    test::WriteBytes(dir + "/padded.jpg", Encode(padded));
    std::vector<uint8_t> a = DjpegPixels(dir + "/cut.jpg", w, h), b = DjpegPixels(dir + "/padded.jpg", pw, ph);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    for (int y = 0; y < h; ++y)
      ASSERT_EQ(0, std::memcmp(a.data() + size_t(y) * w * 3, b.data() + size_t(y) * pw * 3, size_t(w) * 3)) << "row " << y;
  }
}

TEST(JpegEncoder, RealPhotoThroughTheInternalSaveRoute) {
  const std::string photo = test::TestDataPath("real/photo_left.jpg");
  if (photo.empty()) GTEST_SKIP() << "real test data absent";
  Image img;
  ASSERT_TRUE(LoadImage(photo, img));
  img.useGdk = false;
  const std::string path = test::TempDir() + "/ours.jpg";
  test::LogCapture log;
  ASSERT_TRUE(SaveImage(path, img, kFormatJpeg));
  EXPECT_TRUE(log.Contains("Using internal JPEG routines.\n"));
  EXPECT_EQ(FileBytes(path), Encode(img));
  int w = 0, h = 0;
  const double psnr = PsnrByPillow(img, path, w, h);
  EXPECT_EQ(w, img.Width());
  EXPECT_EQ(h, img.Height());
  // Unscaled Annex K tables are roughly libjpeg's quality 50 without subsampling.
  EXPECT_GT(psnr, 30.0);
  std::printf("PSNR of our JPEG of %s (%dx%d): %.2f dB\n", photo.c_str(), w, h, psnr);
  std::string out;
  ASSERT_EQ(test::RunCommand("djpeg -pnm " + path + " > /dev/null", &out), 0) << out;
  EXPECT_EQ(out, "");  // no warnings either
}

}  // namespace
}  // namespace vist
