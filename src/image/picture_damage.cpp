/*
 * Looks for damage by walking a picture file's structure, without decoding pixels, and returns a
 * sentence about the first problem met. DescribePictureDamage reads the file and picks the check,
 * by name for MPO and otherwise by first bytes. The MPO check finds where the second picture
 * begins and runs the JPEG check on both parts. The JPEG check gathers frame size, sampling and
 * restart markers in a JpegLayout as it goes, and CutShort turns these into a count of whole rows
 * where one can be known.
 */
#include "image/picture_damage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "image/imagefile.h"
#include "image/mpofile.h"

namespace vist {

namespace {

uint32_t BigEndian16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }
uint32_t LittleEndian16(const uint8_t* p) { return static_cast<uint32_t>(p[1]) << 8 | p[0]; }
uint32_t LittleEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

// C4, C8 and CC lie in the frame marker range but are not frame headers; C4, for instance, holds
// Huffman tables.
bool IsFrameMarker(uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

// What the frame header and the restart interval tell about how much of a
// cut picture is whole.
struct JpegLayout {
  int width = 0, height = 0;
  int maxH = 1, maxV = 1;   // largest sampling factors: an MCU is 8·maxH × 8·maxV
  bool sequential = false;  // baseline or extended sequential, one scan holds every row
  int componentsInFrame = 0, componentsInScan = 0;
  uint32_t restartInterval = 0;  // MCUs between restart markers; 0: none
  uint32_t restartsSeen = 0;     // restart markers of the scan cut short

  // Rows known whole when a one-scan picture with restart markers is cut:
  // every interval before the last marker seen decoded completely.
  int WholeRows() const {
    // -1 means the count cannot be known: without restart markers there is nothing to count, and
    // in progressive or multi-scan pictures later scans still add to the rows.
    if (!sequential || restartInterval == 0 || width <= 0 || height <= 0 || componentsInScan != componentsInFrame)
      return -1;
    const uint64_t mcuWidth = 8ull * static_cast<uint64_t>(maxH), mcuHeight = 8ull * static_cast<uint64_t>(maxV);
    const uint64_t mcusPerRow = (static_cast<uint64_t>(width) + mcuWidth - 1) / mcuWidth;
    // For 640 x 480 with both factors 2, a row holds 40 MCUs of 16 x 16. An interval of 30 and 5
    // markers make 150 whole MCUs, so 3 full MCU rows, or 48 pixel rows. Dividing before
    // multiplying drops the partly filled row; the minimum cuts padding below the picture.
    const uint64_t wholeMcus = static_cast<uint64_t>(restartsSeen) * restartInterval;
    return static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(height), wholeMcus / mcusPerRow * mcuHeight));
  }
};

std::string CutShort(const JpegLayout& layout) {
  const int whole = layout.WholeRows();
  if (whole == 0) return "the file is cut short inside the picture data: not one row is whole";
  if (whole > 0)
    return "the file is cut short inside the picture data: only the top " + std::to_string(whole) + " of " +
           std::to_string(layout.height) + " rows are whole, the rest is missing";
  return "the file is cut short inside the picture data: the end of the picture is missing";
}

}  // namespace

PictureMagic PictureMagicOf(const uint8_t* b, size_t n) {
  auto starts = [&](const char* magic, size_t at = 0) {
    const size_t len = std::strlen(magic);
    return n >= at + len && std::memcmp(b + at, magic, len) == 0;
  };
  if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return PictureMagic::Jpeg;
  if (starts("\x89PNG\r\n\x1a\n")) return PictureMagic::Png;
  if (starts("BM")) return PictureMagic::Bmp;
  if (starts("GIF87a") || starts("GIF89a")) return PictureMagic::Gif;
  if (starts("II*") || starts("MM\x00*")) return PictureMagic::Tiff;
  if (starts("8BPS")) return PictureMagic::Psd;
  if (starts("RIFF") && starts("WEBP", 8)) return PictureMagic::Webp;
  return PictureMagic::Unknown;
}

PictureMagic PictureMagicOfFile(const std::string& path) {
  uint8_t head[16] = {};
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return PictureMagic::Unknown;
  const size_t got = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return PictureMagicOf(head, got);
}

// Walks to the first EOI and ignores bytes behind it. Segments are skipped by their length, so
// markers of a thumbnail inside APP1 are not taken for the picture's own. scanned decides the
// wording when the data runs out: rows can be counted only once a scan has begun.
std::string DescribeJpegDamage(const uint8_t* b, size_t n) {
  if (n < 2 || b[0] != 0xFF || b[1] != 0xD8) return "it does not start as a JPEG picture";
  JpegLayout layout;
  bool frame = false, scanned = false;
  const auto endsBeforeData = [] { return std::string("the file ends before its picture data"); };
  size_t pos = 2;
  for (;;) {
    if (pos >= n) return scanned ? CutShort(layout) : endsBeforeData();
    if (b[pos] != 0xFF)
      return "stray bytes where a marker belongs, at byte " + std::to_string(pos) +
             ": part of the file is lost or overwritten";
    while (pos < n && b[pos] == 0xFF) ++pos;  // fill bytes before a marker
    if (pos >= n) return scanned ? CutShort(layout) : endsBeforeData();
    const uint8_t marker = b[pos++];
    if (marker == 0xD9) return scanned ? std::string() : "there is no picture data before the end of the picture";
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // markers without a segment
    if (marker == 0x00 || pos + 2 > n)
      return marker == 0x00 ? "a damaged marker at byte " + std::to_string(pos - 2)
                            : (scanned ? CutShort(layout) : endsBeforeData());
    const size_t length = BigEndian16(b + pos);
    // The length counts its own two bytes, so less than 2 is impossible.
    if (length < 2) return "a damaged segment header at byte " + std::to_string(pos - 2);
    if (pos + length > n) return scanned ? CutShort(layout) : endsBeforeData();
    const uint8_t* segment = b + pos + 2;
    // Eight covers the length itself and the six bytes read first: precision, height, width and
    // component count. The loop then takes three bytes per component and stops at the segment's
    // end; a sampling byte of 0x21 means 2 across and 1 down.
    if (IsFrameMarker(marker) && length >= 8) {
      frame = true;
      layout.height = static_cast<int>(BigEndian16(segment + 1));
      layout.width = static_cast<int>(BigEndian16(segment + 3));
      layout.componentsInFrame = segment[5];
      layout.sequential = marker == 0xC0 || marker == 0xC1;
      for (int c = 0; c < layout.componentsInFrame && static_cast<size_t>(6 + 3 * c + 3) <= length - 2; ++c) {
        const uint8_t sampling = segment[6 + 3 * c + 1];
        layout.maxH = std::max(layout.maxH, sampling >> 4);
        layout.maxV = std::max(layout.maxV, sampling & 15);
      }
    } else if (marker == 0xDD && length >= 4) {
      layout.restartInterval = BigEndian16(segment);
    }
    pos += length;
    if (marker != 0xDA) continue;
    if (!frame) return "picture data comes before the frame header";
    scanned = true;
    layout.componentsInScan = length >= 3 ? segment[0] : 0;
    layout.restartsSeen = 0;
    // The entropy-coded data runs to the next marker that is neither a
    // stuffed zero nor a restart; restarts count 0 to 7 and round again.
    for (;;) {
      const void* found = std::memchr(b + pos, 0xFF, n - pos);
      if (found == nullptr) return CutShort(layout);
      pos = static_cast<size_t>(static_cast<const uint8_t*>(found) - b);
      if (pos + 1 >= n) return CutShort(layout);
      const uint8_t next = b[pos + 1];
      if (next == 0x00) {
        pos += 2;
      } else if (next >= 0xD0 && next <= 0xD7) {
        // After nine markers (0 to 7, then 0) the next must be 1, as 9 % 8 is 1. A gap shows that
        // data is gone even if the file goes on normally.
        if (next - 0xD0 != static_cast<int>(layout.restartsSeen % 8))
          return "restart marker " + std::to_string(next - 0xD0) + " out of its order at byte " + std::to_string(pos) +
                 ": part of the picture data is lost";
        ++layout.restartsSeen;
        pos += 2;
      } else if (next == 0xFF) {
        // Moves one byte only, as the second FF may itself begin a marker.
        ++pos;
      } else {
        break;  // a marker: the outer walk goes on from here
      }
    }
  }
}

std::string DescribeBmpDamage(const uint8_t* b, size_t n) {
  if (n < 2 || b[0] != 'B' || b[1] != 'M') return "it does not start as a BMP picture";
  // 26 bytes reach the end of the short header's fields; the longer header is read up to byte 33
  // and checked again below.
  if (n < 26) return "the file ends inside its header";
  const uint64_t pixelsAt = LittleEndian32(b + 10);
  const uint32_t headerSize = LittleEndian32(b + 14);
  int64_t width = 0, height = 0;
  uint32_t bits = 0, compression = 0;
  if (headerSize == 12) {
    width = LittleEndian16(b + 18);
    height = static_cast<int16_t>(LittleEndian16(b + 20));
    bits = LittleEndian16(b + 24);
  } else if (headerSize >= 40) {
    if (n < 34) return "the file ends inside its header";
    width = static_cast<int32_t>(LittleEndian32(b + 18));
    height = static_cast<int32_t>(LittleEndian32(b + 22));
    bits = LittleEndian16(b + 28);
    compression = LittleEndian32(b + 30);
  } else {
    return "";  // a header form the toolkit judges itself
  }
  // Run-length and embedded pictures have no fixed size to compare with.
  if (compression != 0 && compression != 3 && compression != 6) return "";
  if (width <= 0 || height == 0 || bits == 0) return "";
  // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, giving 16 bytes.
  const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
  const uint64_t rows = static_cast<uint64_t>(height < 0 ? -height : height);
  // This test also keeps n - pixelsAt from wrapping below zero in the next step.
  if (pixelsAt >= n) return "the file ends before its pixels begin: all " + std::to_string(rows) + " rows are missing";
  // Rounds down, so a partly present row counts as missing: 650 bytes at 16 per row are 40 rows.
  const uint64_t present = (n - pixelsAt) / stride;
  if (present >= rows) return "";
  // Rows are stored bottom-up unless the height is negative.
  return "only " + std::to_string(present) + " of " + std::to_string(rows) + " rows are in the file: the " +
         (height > 0 ? "top " : "bottom ") + std::to_string(rows - present) + " rows are missing";
}

std::string DescribeMpoDamage(const uint8_t* b, size_t n) {
  size_t second = 0;
  // Without a readable index the loader refuses the file itself.
  if (!ParseMPF(b, n, true, &second) || second > n) return "";
  // Passing second as the length ends the left picture where the right one begins, so a left
  // picture cut short cannot be completed by its neighbour's markers.
  if (const std::string left = DescribeJpegDamage(b, second); !left.empty()) return "the left picture: " + left;
  // The loader takes the right picture from the first JPEG start at or after
  // the place the index gives.
  size_t start = second;
  while (start + 1 < n && !(b[start] == 0xFF && b[start + 1] == 0xD8)) ++start;
  if (start + 1 >= n) return "the right picture is missing";
  if (const std::string right = DescribeJpegDamage(b + start, n - start); !right.empty())
    return "the right picture: " + right;
  return "";
}

std::string DescribePictureDamage(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, bytes)) return "";
  std::string probe = path;
  // The name is tested first because an MPO begins with the bytes of a JPEG and would otherwise be
  // checked only to the end of its left picture.
  if (EnsureExtension("mpo", probe, false)) return DescribeMpoDamage(bytes.data(), bytes.size());
  switch (PictureMagicOf(bytes.data(), bytes.size())) {
    case PictureMagic::Jpeg: return DescribeJpegDamage(bytes.data(), bytes.size());
    case PictureMagic::Bmp: return DescribeBmpDamage(bytes.data(), bytes.size());
    default: return "";
  }
}

}  // namespace vist
