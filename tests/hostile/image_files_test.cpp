// Hostile Photoshop and MPO files: declared sizes and offsets that contradict
// the bytes that follow them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hostile/hostile_files.h"
#include "image/image.h"
#include "image/imagefile.h"
#include "image/mpofile.h"
#include "image/psdfile.h"
#include "support/fake_host.h"
#include "support/fixtures.h"

namespace vist {
namespace {

using hostile::Bytes;
using test::LogCapture;

std::string Save(const Bytes& bytes, const std::string& name) {
  static const std::string dir = test::TempDir();
  const std::string path = dir + "/" + name;
  EXPECT_TRUE(hostile::WriteFile(path, bytes));
  return path;
}

// --- Photoshop ------------------------------------------------------------------

// Header fields, as byte offsets into the file.
constexpr size_t kPsdChannels = 12, kPsdHeight = 14, kPsdWidth = 18, kPsdDepth = 22, kPsdMode = 24,
                 kPsdColourData = 26;

struct PsdPatch {
  const char* what;
  size_t at;
  int bytes;  // 2 or 4, big-endian
  uint32_t value;
};

Bytes Patched(Bytes b, const PsdPatch& p) {
  if (p.bytes == 2) hostile::PutBE16(b, p.at, p.value);
  else hostile::PutBE32(b, p.at, p.value);
  return b;
}

// Every case declares something the file cannot hold: each must fail, both
// in memory and through the load dispatch, and leave nothing behind.
TEST(HostilePsd, ImpossibleHeadersFailCleanly) {
  const Bytes rgb = hostile::SmallPsd({});
  const Bytes packed = hostile::SmallPsd({.compression = 1});
  // The raw data starts after the header, three empty section lengths and the compression word.
  const size_t rawCompression = 26 + 12;
  const std::vector<std::pair<PsdPatch, const Bytes*>> cases = {
      {{"zero width", kPsdWidth, 4, 0}, &rgb},
      {{"zero height", kPsdHeight, 4, 0}, &rgb},
      {{"negative width", kPsdWidth, 4, 0xFFFFFFFF}, &rgb},
      {{"negative height", kPsdHeight, 4, 0x80000000}, &rgb},
      {{"huge width", kPsdWidth, 4, 0x7FFFFFFF}, &rgb},
      {{"huge height", kPsdHeight, 4, 0x40000000}, &packed},
      {{"zero channels", kPsdChannels, 2, 0}, &rgb},
      {{"65535 channels", kPsdChannels, 2, 0xFFFF}, &rgb},
      {{"65535 channels, packed", kPsdChannels, 2, 0xFFFF}, &packed},
      {{"depth 0", kPsdDepth, 2, 0}, &rgb},
      {{"depth 1", kPsdDepth, 2, 1}, &rgb},
      {{"depth 32", kPsdDepth, 2, 32}, &rgb},
      {{"depth 65535", kPsdDepth, 2, 0xFFFF}, &rgb},
      {{"unknown mode", kPsdMode, 2, 99}, &rgb},
      {{"indexed without a palette", kPsdMode, 2, 2}, &rgb},
      {{"colour data past the end", kPsdColourData, 4, 0x7FFFFFF0}, &rgb},
      {{"resources past the end", kPsdColourData + 4, 4, 0xFFFFFFFF}, &rgb},
      {{"layers past the end", kPsdColourData + 8, 4, 0x7FFFFFFF}, &rgb},
      {{"ZIP data", rawCompression, 2, 2}, &rgb},
      {{"ZIP with prediction", rawCompression, 2, 3}, &rgb},
      {{"unknown compression", rawCompression, 2, 0xFFFF}, &rgb},
  };
  for (const auto& [patch, base] : cases) {
    SCOPED_TRACE(patch.what);
    const Bytes bytes = Patched(*base, patch);
    PsdPicture pic;
    EXPECT_FALSE(ReadPSDFromMemory(bytes.data(), bytes.size(), pic));
    Image img;
    img.CreateRGB(2, 2);
    LogCapture log;
    EXPECT_FALSE(LoadImage(Save(bytes, "bad.psd"), img));
    EXPECT_TRUE(img.IsEmpty());
    EXPECT_TRUE(log.Contains("Error opening PSD file")) << log.text;
  }
}

// "4 billion channels": the channel count is a 16-bit field, so the most a
// file can claim is 65535 channels - with a width that takes the sample count
// past 2^32, where a 32-bit product would wrap to a small, "plausible" size.
TEST(HostilePsd, SampleCountPastFourBillionFails) {
  Bytes b = hostile::SmallPsd({.width = 1, .height = 1, .channels = 1});
  hostile::PutBE16(b, kPsdChannels, 0xFFFF);
  hostile::PutBE32(b, kPsdWidth, 65538);  // 65535 x 65538 = 2^32 + 65534: wraps to 65534
  hostile::PutBE32(b, kPsdHeight, 1);
  b.resize(b.size() + 65535, 0x40);  // enough bytes for a wrapped count, far too few for the real one
  PsdPicture pic;
  EXPECT_FALSE(ReadPSDFromMemory(b.data(), b.size(), pic));
  Image img;
  EXPECT_FALSE(LoadImage(Save(b, "channels.psd"), img));
}

// A colour mode data length with its high bit set is not a length: the
// section is taken as empty and the rest of the file still reads.
TEST(HostilePsd, ColourDataLengthWithHighBitIsIgnoredSafely) {
  Bytes b = hostile::SmallPsd({});
  hostile::PutBE32(b, kPsdColourData, 0xFFFFFFF0);
  PsdPicture pic;
  if (ReadPSDFromMemory(b.data(), b.size(), pic)) {
    EXPECT_EQ(pic.rgb.size(), size_t(3 * 2 * 3));
  }
}

// PackBits runs that promise more bytes than a row or the file holds.
TEST(HostilePsd, OverlongPackBitsRunsFailOrStayInside) {
  const Bytes packed = hostile::SmallPsd({.compression = 1});
  const size_t table = 26 + 12 + 2;  // after the compression word: one count per row per channel
  const size_t data = table + 2 * 3 * 2;
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> runs = {
      {"repeat 128 into a 3-byte row", {0x81, 0x55}},
      {"literal 128 from 2 bytes", {0x7F, 0x01, 0x02}},
      {"no-op headers only", {0x80, 0x80, 0x80}},
  };
  for (const auto& [what, run] : runs) {
    SCOPED_TRACE(what);
    Bytes b(packed.begin(), packed.begin() + data);
    for (uint8_t v : run) b.push_back(v);  // (insert trips a false -Warray-bounds in GCC 12)
    PsdPicture pic;
    if (ReadPSDFromMemory(b.data(), b.size(), pic)) {
      EXPECT_EQ(pic.rgb.size(), size_t(3 * 2 * 3));
    }
    Image img;
    LogCapture log;
    if (!LoadImage(Save(b, "runs.psd"), img)) {
      EXPECT_TRUE(log.Contains("Error opening PSD file"));
    }
  }
}

// --- MPO -------------------------------------------------------------------------

// Offsets of the first picture's MPF fields, found from the segment itself.
struct MpfFields {
  size_t endian;  // E: every offset in the segment counts from here
  size_t firstIfd() const { return endian + 4; }
  size_t indexCount() const { return endian + 8; }
  size_t entryOffset() const { return endian + 8 + 34; }
  size_t attributeOffset() const { return endian + 8 + 38; }
  size_t entry2Size() const { return endian + 50 + 16 + 4; }
  size_t entry2Offset() const { return endian + 50 + 16 + 8; }
  size_t attributeCount() const { return endian + 82; }
  size_t convergenceValue() const { return endian + 82 + 2 + 3 * 12 + 8; }
};

MpfFields FindMpf(const Bytes& b) {
  const char id[] = "MPF";
  auto it = std::search(b.begin(), b.end(), id, id + 4);
  return {size_t(it - b.begin()) + 4};
}

TEST(HostileMpo, OffsetsOutsideTheFileFailOrAreIgnored) {
  const Bytes good = hostile::SmallMpo({});
  const MpfFields f = FindMpf(good);
  ASSERT_LT(f.endian, good.size());
  struct Case {
    const char* what;
    size_t at;
    int bytes;
    uint32_t value;
    bool mustFail;
  };
  const uint32_t size = uint32_t(good.size());
  const std::vector<Case> cases = {
      {"first IFD past the end", f.firstIfd(), 4, 0xFFFFFFF0, true},
      {"first IFD at the last byte", f.firstIfd(), 4, size - uint32_t(f.endian) - 1, true},
      {"no index entries", f.indexCount(), 2, 0, false},
      {"65535 index entries", f.indexCount(), 2, 0xFFFF, false},
      {"MP entries past the end", f.entryOffset(), 4, 0xFFFFFFFF, true},
      {"attribute IFD past the end", f.attributeOffset(), 4, 0x7FFFFFFF, false},
      {"second picture past the end", f.entry2Offset(), 4, 0xFFFFFFF0, true},
      {"second picture at the very end", f.entry2Offset(), 4, size - uint32_t(f.endian), true},
      {"second picture is the first", f.entry2Offset(), 4, 0, false},
      {"second picture size huge", f.entry2Size(), 4, 0xFFFFFFFF, false},
      {"49 attribute tags", f.attributeCount(), 2, 49, false},
      {"65535 attribute tags", f.attributeCount(), 2, 0xFFFF, false},
      {"rational past the end", f.convergenceValue(), 4, 0xFFFFFFFC, false},
      {"segment length 0", f.endian - 6, 2, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = good;
    if (c.bytes == 2) hostile::PutBE16(b, c.at, c.value);
    else hostile::PutBE32(b, c.at, c.value);
    size_t second = 0;
    LogCapture log;
    if (ParseMPF(b.data(), b.size(), true, &second)) {
      EXPECT_LE(second, b.size());
    }
    const std::string path = Save(b, "bad.mpo");
    Image img;
    img.CreateRGB(2, 2);
    const bool ok = LoadMPOFile(img, path);
    if (c.mustFail) {
      EXPECT_FALSE(ok);
    }
    if (ok) {
      EXPECT_FALSE(img.IsEmpty());
    } else {
      EXPECT_FALSE(log.text.empty());
      // Called directly, a failed load leaves the target as it was; through
      // the dispatch the target was released first and stays empty.
      EXPECT_EQ(img.Width(), 2);
      Image viaDispatch;
      viaDispatch.CreateRGB(2, 2);
      EXPECT_FALSE(LoadImage(path, viaDispatch));
      EXPECT_TRUE(viaDispatch.IsEmpty());
    }
  }
}

// A first picture whose frame header says 0 x 0 cannot be decoded, so there
// is nothing to build the side-by-side picture from.
TEST(HostileMpo, UndecodableFirstPictureFails) {
  Bytes b = hostile::SmallMpo({});
  const uint8_t sof[] = {0xFF, 0xC0};
  auto it = std::search(b.begin(), b.end(), sof, sof + 2);
  ASSERT_NE(it, b.end());
  const size_t at = size_t(it - b.begin());
  hostile::PutBE16(b, at + 5, 0);  // height
  hostile::PutBE16(b, at + 7, 0);  // width
  Image img;
  LogCapture log;
  EXPECT_FALSE(LoadMPOFile(img, Save(b, "zero.mpo")));
  EXPECT_TRUE(img.IsEmpty());
  EXPECT_TRUE(log.Contains("Unable to load MPO file. Error in LoadMPOFile.\n")) << log.text;
}

}  // namespace
}  // namespace vist
