#include "image/mpofile.h"

#include <gtest/gtest.h>

#include <cstring>

#include "file_helpers.h"
#include "image/fileformats.h"
#include "image/image.h"
#include "image/imagefile.h"
#include "image/jpegencoder.h"
#include "support/fake_host.h"
#include "support/fixtures.h"

namespace vist {
namespace {

using test::FileBytes;
using test::LogCapture;
using Bytes = std::vector<uint8_t>;

Bytes EncodeOurs(const Image& img) {
  Bytes ycc = ConvertToYCbCr(img);
  Bytes out(JpegEncodeBound(img.Width(), img.Height()));
  out.resize(EncodeJpeg(img.Width(), img.Height(), ycc.data(), out.data(), out.size()));
  return out;
}

bool SameRect(const Image& a, int ax, const Image& b, int w, int h) {
  for (int y = 0; y < h; ++y)
    if (std::memcmp(a.Row(y) + ax * 3, b.Row(y), size_t(w) * 3) != 0) return false;
  return true;
}

// --- files assembled by hand, as cameras lay them out ------------------------

struct MpoOptions {
  bool bigEndian = true;
  bool longIndex = false;   // five-entry MP Index IFD
  bool iccFirst = false;    // an ICC profile APP2 before the MPF one
  size_t strayBytes = 0;    // junk before the first SOI
  bool secondMpf = true;    // the second picture carries its own MPF segment
};

class Segment {
 public:
  explicit Segment(bool big) : big_(big) {}
  void U16(uint32_t v) {
    if (big_) b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
    else b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
  }
  void U32(uint32_t v) {
    if (big_) b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    else b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
  }
  void Entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    U16(tag);
    U16(type);
    U32(count);
    U32(value);
  }
  void Raw(const char* s, size_t n) { b.insert(b.end(), s, s + n); }
  void Set32(size_t at, uint32_t v) {
    Segment t(big_);
    t.U32(v);
    std::copy(t.b.begin(), t.b.end(), b.begin() + at);
  }
  Bytes b;

 private:
  bool big_;
};

// APP2 "MPF" bytes (marker to end). The first picture's MP entries are
// written with zero sizes and offsets; the caller patches them at *entriesAt.
Bytes MpfSegment(const MpoOptions& o, bool first, size_t* entriesAt = nullptr) {
  Segment s(o.bigEndian);
  s.Raw(o.bigEndian ? "MM\0\x2A" : "II\x2A\0", 4);
  s.U32(8);
  if (first) {
    const uint32_t count = o.longIndex ? 5 : 3;
    const uint32_t entries = 8 + 2 + 12 * count + 4;
    s.U16(count);
    s.U16(0xB000), s.U16(7), s.U32(4), s.Raw("0100", 4);
    s.Entry(0xB001, 4, 1, 2);
    s.Entry(0xB002, 7, 32, entries);
    if (o.longIndex) {
      s.Entry(0xB003, 7, 0, 0);  // image UID list (empty)
      s.Entry(0xB004, 4, 1, 1);  // total frames
    }
    s.U32(entries + 32);  // next IFD: the attributes, right after the entries
    if (entriesAt) *entriesAt = s.b.size();
    s.U32(0x20020002), s.U32(0), s.U32(0), s.U32(0);
    s.U32(0x00020002), s.U32(0), s.U32(0), s.U32(0);
  }
  // Attribute IFD: individual number and a convergence angle of -2.5.
  const uint32_t here = static_cast<uint32_t>(s.b.size());
  s.U16(2);
  s.Entry(0xB101, 4, 1, first ? 1 : 2);
  s.Entry(0xB205, 10, 1, here + 2 + 24 + 4);
  s.U32(0);
  s.U32(uint32_t(-25)), s.U32(10);
  Bytes seg = {0xFF, 0xE2, 0, 0, 'M', 'P', 'F', 0};
  seg.insert(seg.end(), s.b.begin(), s.b.end());
  seg[2] = uint8_t((seg.size() - 2) >> 8);
  seg[3] = uint8_t(seg.size() - 2);
  if (entriesAt) *entriesAt += 8;
  return seg;
}

Bytes AssembleMpo(const Bytes& j1, const Bytes& j2, const MpoOptions& o) {
  Bytes icc = {0xFF, 0xE2, 0, 16, 'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
  Bytes second = {0xFF, 0xD8};
  if (o.secondMpf) {
    Bytes seg = MpfSegment(o, false);
    second.insert(second.end(), seg.begin(), seg.end());
  }
  second.insert(second.end(), j2.begin() + 2, j2.end());
  size_t entriesAt = 0;
  Bytes seg = MpfSegment(o, true, &entriesAt);
  Bytes first(o.strayBytes, 0x55);
  first.insert(first.end(), {0xFF, 0xD8});
  if (o.iccFirst) first.insert(first.end(), icc.begin(), icc.end());
  const size_t segAt = first.size();
  first.insert(first.end(), seg.begin(), seg.end());
  first.insert(first.end(), j1.begin() + 2, j1.end());
  // Sizes and the second offset (from the endian field) known only now.
  Segment patch(o.bigEndian);
  patch.b = first;
  const size_t E = segAt + 8, entries = segAt + entriesAt;
  patch.Set32(entries + 4, uint32_t(first.size()));
  patch.Set32(entries + 20, uint32_t(second.size()));
  patch.Set32(entries + 24, uint32_t(first.size() - E));
  Bytes file = patch.b;
  file.insert(file.end(), second.begin(), second.end());
  return file;
}

class MpoReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    leftView = test::MakeTexture(24, 16, 1);
    rightView = test::MakeTexture(24, 16, 2);
    j1 = EncodeOurs(leftView);
    j2 = EncodeOurs(rightView);
    ASSERT_TRUE(decodedLeft.LoadFromBuffer(j1.data(), j1.size()));
    ASSERT_TRUE(decodedRight.LoadFromBuffer(j2.data(), j2.size()));
  }
  bool Load(const Bytes& file, Image& out, const char* name = "x.mpo") {
    const std::string path = dir + "/" + name;
    test::WriteBytes(path, file);
    log.text.clear();
    return LoadImage(path, out).ok();
  }
  std::string dir = test::TempDir();
  Image leftView, rightView, decodedLeft, decodedRight;
  Bytes j1, j2;
  LogCapture log;
};

TEST_F(MpoReadTest, BothByteOrdersAndIndexFormsLoadTheSamePair) {
  struct Case {
    const char* name;
    MpoOptions o;
    std::vector<std::string> lines;
  } cases[] = {
      {"big-endian short", {}, {"Big Endian.\n", "Short form MP_INDEX_IFD detected (Fuji/Panasonic)\n",
                                "MP entry 1 offset 32. Offset to attributes: 52\n", "Image number tag: 1\n",
                                "Image number tag: 2\n", "Convergence angle tag: 112, value: -2.500000 (ffffffe7, a)\n"}},
      {"little-endian long", {.bigEndian = false, .longIndex = true},
       {"Little Endian.\n", "Long form MP_INDEX_IFD detected (Sony)\n", "MP entry 1 offset 4a. Offset to attributes: 6a\n",
        "Version(b000): 0100, Number Images(b001): 2, Count: 5\n"}},
      {"icc profile first", {.iccFirst = true}, {"No MPF marker found. Trying next header.\n"}},
      {"stray bytes", {.strayBytes = 5}, {"JPEG is offset from image buffer start by 5 bytes. Compensating.\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Image img;
    ASSERT_TRUE(Load(AssembleMpo(j1, j2, c.o), img)) << log.text;
    ASSERT_EQ(img.Width(), 48);
    ASSERT_EQ(img.Height(), 16);
    EXPECT_TRUE(SameRect(img, 0, decodedLeft, 24, 16));
    EXPECT_TRUE(SameRect(img, 24, decodedRight, 24, 16));
    for (const auto& line : c.lines) EXPECT_TRUE(log.Contains(line)) << line << "\n---\n" << log.text;
    EXPECT_FALSE(log.Contains("Gap in file"));
  }
}

TEST_F(MpoReadTest, RefusalsAndPartialPictures) {
  Image img;
  // A plain JPEG named .mpo.
  EXPECT_FALSE(Load(j1, img));
  EXPECT_TRUE(log.Contains("Not MPO file.\n"));
  EXPECT_TRUE(img.IsEmpty());
  // The second picture has no MPF segment: the MP Index still locates it,
  // as long as a JPEG starts where the index points.
  Bytes noMpf = AssembleMpo(j1, j2, {.secondMpf = false});
  ASSERT_TRUE(Load(noMpf, img));
  EXPECT_TRUE(log.Contains("Second picture has no MPF segment; taking it from the MP Index.\n"));
  EXPECT_TRUE(SameRect(img, 24, decodedRight, 24, 16));
  const size_t second = noMpf.size() - (j2.size());
  ASSERT_EQ(noMpf[second], 0xFF);
  noMpf[second + 1] = 0x00;  // no SOI there any more
  EXPECT_FALSE(Load(noMpf, img));
  EXPECT_TRUE(log.Contains("Not MPO file.\n"));
  EXPECT_TRUE(img.IsEmpty());
  // The first picture lost its SOI.
  Bytes noSoi = AssembleMpo(j1, j2, {});
  noSoi[0] = 0;
  noSoi[1] = 0;
  EXPECT_FALSE(Load(noSoi, img));
  EXPECT_TRUE(log.Contains("Left image is not a valid JPEG.\n"));
  EXPECT_TRUE(log.Contains("Unable to load MPO file. Error in LoadMPOFile.\n"));
  // A smaller second picture: loads, the right half stays black.
  Bytes small = EncodeOurs(test::MakeTexture(16, 16, 3));
  ASSERT_TRUE(Load(AssembleMpo(j1, small, {}), img));
  ASSERT_EQ(img.Width(), 48);
  EXPECT_TRUE(SameRect(img, 0, decodedLeft, 24, 16));
  for (int y = 0; y < 16; ++y)
    for (int x = 24; x < 48; ++x) ASSERT_EQ(test::Px(img, x, y, 0) + test::Px(img, x, y, 1), 0);
  // Any name whose last characters are "mpo" takes this road.
  EXPECT_TRUE(Load(AssembleMpo(j1, j2, {}), img, "stereoxmpo"));
}

// Offsets pointing anywhere: every one must be refused or followed safely.
TEST_F(MpoReadTest, HostileOffsetsAreCheckedAgainstTheBuffer) {
  const Bytes good = AssembleMpo(j1, j2, {});
  size_t at = 0;
  while (!(good[at] == 0xFF && good[at + 1] == 0xE2)) ++at;
  const size_t E = at + 8;
  // first-IFD offset, entry offset field, attribute field, entry 2's offset, rational offset
  for (size_t field : {E + 4, E + 8 + 34, E + 8 + 38, E + 50 + 24}) {
    for (uint32_t v : {0xFFFFFFF0u, 0x7FFFFFFFu, uint32_t(good.size()), 0u}) {
      SCOPED_TRACE(testing::Message() << field << " = " << v);
      Bytes bad = good;
      for (int i = 0; i < 4; ++i) bad[field + i] = uint8_t(v >> (24 - 8 * i));
      size_t second = 0;
      if (ParseMPF(bad.data(), bad.size(), true, &second)) {
        EXPECT_LT(second, bad.size());
      }
      Image img;
      Load(bad, img);  // must not crash or read out of bounds (sanitizer run)
    }
  }
  // An attribute IFD that claims many tags near the end.
  Bytes tail = {0xFF, 0xE2, 0, 20, 'M', 'P', 'F', 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0, 40, 0, 0x01, 0xB1};
  EXPECT_TRUE(ParseMPF(tail.data(), tail.size(), false));
}

// Camera files: the first view is what the toolkit decodes from the start of
// the file, the second what it decodes from the picture exiftool extracts by
// the MP entries (Debian's Pillow 9.4 cannot read frame_size.mpo).
TEST_F(MpoReadTest, RealCameraFiles) {
  const std::string files[2] = {test::TestDataPath("real/frozenpond.mpo"), test::TestDataPath("real/frame_size.mpo")};
  if (files[0].empty() || files[1].empty()) GTEST_SKIP() << "real test data absent";
  // frame_size.mpo holds a 56 x 70 colour picture and a larger grey one,
  // whose top-left corner fills the right half.
  const int sizes[2][4] = {{640, 480, 640, 480}, {56, 70, 349, 434}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(files[i]);
    Image img;
    log.text.clear();
    ASSERT_TRUE(LoadImage(files[i], img)) << log.text;
    const int w = sizes[i][0], h = sizes[i][1];
    ASSERT_EQ(img.Width(), 2 * w);
    ASSERT_EQ(img.Height(), h);
    std::string out;
    ASSERT_EQ(test::RunCommand("cp -f " + files[i] + " " + dir + "/first.jpg && exiftool -q -q -b -MPImage2 " + files[i] +
                                   " > " + dir + "/second.jpg",
                               &out), 0) << out;
    Image first, second;
    ASSERT_TRUE(LoadImage(dir + "/first.jpg", first));
    ASSERT_TRUE(LoadImage(dir + "/second.jpg", second));
    ASSERT_EQ(first.Width(), w);
    ASSERT_EQ(second.Width(), sizes[i][2]);
    ASSERT_EQ(second.Height(), sizes[i][3]);
    EXPECT_TRUE(SameRect(img, 0, first, w, h));
    EXPECT_TRUE(SameRect(img, w, second, w, h));
  }
}

// --- the writer ------------------------------------------------------------------

uint32_t LE32(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }

TEST(MpoRationals, DecimalFractions) {
  struct Case {
    double v;
    int64_t n, d;
  } cases[] = {{72, 72, 1}, {2.2, 22, 10}, {0.077, 77, 1000}, {0, 0, 1}, {8.6, 86, 10}, {5.17, 517, 100}};
  for (const auto& c : cases) {
    int64_t n = 0, d = 0;
    Detail::DecimalRational(c.v, n, d);
    EXPECT_EQ(n, c.n) << c.v;
    EXPECT_EQ(d, c.d) << c.v;
  }
}

class MpoWriteTest : public ::testing::Test {
 protected:
  std::string dir = test::TempDir();
  LogCapture log;
};

TEST_F(MpoWriteTest, LayoutReadBackByOursPillowAndExiftool) {
  Image sbs = test::MakeTexture(2000, 600, 5);
  const std::string path = dir + "/pair.mpo";
  ASSERT_TRUE(SaveImage(path, sbs, kFormatMpo)) << log.text;
  Bytes file = FileBytes(path);

  // Our reader: little-endian, short index, no gap, no padding.
  log.text.clear();
  Image back;
  ASSERT_TRUE(LoadImage(path, back));
  for (const char* line : {"Little Endian.\n", "Short form MP_INDEX_IFD detected (Fuji/Panasonic)\n",
                           "MP entry 1 offset 32. Offset to attributes: 52\n", "Image number tag: 2\n",
                           "Convergence angle tag: 136, value: 0.000000 (0, 1)\n",
                           "Convergence angle tag: 74, value: 2.200000 (16, a)\n",
                           "Baseline length tag: 82, value: 0.077000 (4d, 3e8)\n"})
    EXPECT_TRUE(log.Contains(line)) << line << "\n" << log.text;
  EXPECT_FALSE(log.Contains("Gap in file"));
  EXPECT_FALSE(log.Contains("padded"));
  ASSERT_EQ(back.Width(), 2000);
  ASSERT_EQ(back.Height(), 600);

  // The MP entries: picture 0 at offset 0, representative; sizes add up.
  size_t at = 0;
  while (!(file[at] == 0xFF && file[at + 1] == 0xE2)) ++at;
  const size_t E = at + 8;
  EXPECT_EQ(LE32(file, E + 50), 0x20020002u);
  EXPECT_EQ(LE32(file, E + 58), 0u);
  EXPECT_EQ(LE32(file, E + 66), 0x00020002u);
  EXPECT_EQ(LE32(file, E + 54) + LE32(file, E + 70), file.size());
  EXPECT_EQ(E + LE32(file, E + 74), LE32(file, E + 54));

  // Each view's pixels are those of the JPEG our encoder makes of it.
  for (int k = 0; k < 2; ++k) {
    Image view;
    ASSERT_TRUE(Image::CopyFromImagePart(sbs, view, 1000, 600, k * 1000, 0));
    test::WriteBytes(dir + "/view" + std::to_string(k) + ".jpg", EncodeOurs(view));
    Image decoded;
    ASSERT_TRUE(LoadImage(dir + "/view" + std::to_string(k) + ".jpg", decoded));
    EXPECT_TRUE(SameRect(back, k * 1000, decoded, 1000, 600)) << "view " << k;
  }
  const std::string script =
      "import sys, numpy as np\nfrom PIL import Image\n"
      "d = sys.argv[1]\n"
      "im = Image.open(d + '/pair.mpo')\n"
      "print(im.format, im.n_frames)\n"
      "for k in range(2):\n"
      "    im.seek(k)\n"
      "    a = np.asarray(im.convert('RGB')); b = np.asarray(Image.open(d + '/view%d.jpg' % k).convert('RGB'))\n"
      "    print(k, im.size, int(np.abs(a.astype(int) - b).max()))\n"
      "";
  std::string out;
  ASSERT_EQ(test::RunPython(script, dir, &out), 0) << out;
  EXPECT_EQ(out, "MPO 2\n0 (1000, 600) 0\n1 (1000, 600) 0\n");

  ASSERT_EQ(test::RunCommand("exiftool -a -G1 -s " + path, &out), 0) << out;
  for (const char* tag : {"[MPF0]          MPFVersion                      : 0100",
                          "[MPF0]          NumberOfImages                  : 2",
                          "[MPF0]          MPIndividualNum                 : 1",
                          "[MPImage1]      MPImageFlags                    : Representative image",
                          "[MPImage1]      MPImageStart                    : 0",
                          "[MPImage2]      MPImageType                     : Multi-frame Disparity",
                          "[IFD0]          Make                            : Halden Works",
                          "[IFD0]          Model                           : v5",
                          "[IFD0]          Software                        : Vistereon"})
    EXPECT_NE(out.find(tag), std::string::npos) << tag << "\n" << out;
  // The template's Interoperability pointer is 0, which exiftool names;
  // nothing else may draw a warning.
  const size_t warning = out.find("Warning");
  if (warning != std::string::npos) {
    const std::string allowed = "Warning                         : Bad InteropIFD directory\n";
    EXPECT_EQ(out.compare(warning, allowed.size(), allowed), 0) << out;
    EXPECT_EQ(out.find("Warning", warning + 1), std::string::npos) << out;
  }
  // The second picture's own individual number, and its thumbnail: 320 x 160
  // with the 1000 x 600 view fitted to 264 x 160 between black bands.
  ASSERT_EQ(test::RunCommand("exiftool -q -q -b -MPImage2 " + path + " > " + dir + "/second.jpg", &out), 0) << out;
  ASSERT_EQ(test::RunCommand("exiftool -s -MPIndividualNum " + dir + "/second.jpg", &out), 0) << out;
  EXPECT_NE(out.find(": 2"), std::string::npos) << out;
  ASSERT_EQ(test::RunCommand("exiftool -q -q -b -ThumbnailImage " + dir + "/second.jpg > " + dir + "/thumb.jpg", &out), 0);
  Image thumb;
  ASSERT_TRUE(LoadImage(dir + "/thumb.jpg", thumb));
  ASSERT_EQ(thumb.Width(), 320);
  ASSERT_EQ(thumb.Height(), 160);
  for (int x : {0, 20, 299, 319}) EXPECT_LT(test::Px(thumb, x, 80, 1), 12) << x;  // bands: (320 - 264) / 2 = 28
  for (int x : {40, 160, 280}) EXPECT_GT(test::Px(thumb, x, 80, 1), 30) << x;
}

TEST_F(MpoWriteTest, OddSizesScaleToWholeBlocksAndErrorsAreCaught) {
  Image sbs = test::MakeTexture(1001, 501, 6);
  ASSERT_TRUE(SaveImage(dir + "/odd.mpo", sbs, kFormatMpo));
  Image back;
  ASSERT_TRUE(LoadImage(dir + "/odd.mpo", back));
  EXPECT_EQ(back.Width(), 2 * 504);
  EXPECT_EQ(back.Height(), 504);

  // The pair form: two pictures in, the same file layout out.
  Image left = test::MakeTexture(64, 48, 7), right = test::MakeTexture(64, 48, 8);
  ASSERT_TRUE(SaveStereoMPO(dir + "/pair.mpo", left, right));
  ASSERT_TRUE(LoadImage(dir + "/pair.mpo", back));
  EXPECT_EQ(back.Width(), 128);

  log.text.clear();
  EXPECT_FALSE(SaveImage(dir + "/missing/x.mpo", sbs, kFormatMpo));
  EXPECT_TRUE(log.Contains("Cannot open file " + dir + "/missing/x.mpo for writing"));
  EXPECT_TRUE(log.Contains("An error occurred while saving the file. Image::SaveImage.\n"));
  EXPECT_TRUE(log.Contains("Unable to save file.\n"));

  Bytes app1;
  Detail::MPOExifFieldCreator exif(app1);
  exif.CreateFields(2, 0, std::vector<Detail::MPOImageDescription>(2));
  EXPECT_THROW(exif.SetThumbnail(65535), MPOFormatError);
  EXPECT_NO_THROW(exif.SetThumbnail(1000));
  EXPECT_EQ((app1[2] << 8 | app1[3]), int(1000 + app1.size() - 2));
}

}  // namespace
}  // namespace vist
