/*
 * Turns a two-picture MPO file into one side-by-side picture, the first view on the left. The
 * whole file is read into memory, and the index in its MPF segment is walked to find where the
 * second JPEG starts. That offset splits the buffer into two ranges, which are decoded separately
 * and copied into a target twice the left view's width. The left view must decode; without a
 * usable right one the load still succeeds. The index is read through a bounds-checked view whose
 * byte order has to be set before the first multi-byte value is read.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>

#include <cstring>

#include "image/image.h"
#include "image/imagefile.h"
#include "image/mpofile.h"
#include "platform/log.h"

namespace vist {
namespace {

// Reads values of an MPF segment in the byte order its endian field names,
// refusing any position outside the buffer.
class MpfView {
 public:
  MpfView(const uint8_t* b, size_t n) : b_(b), n_(n) {}
  bool bigEndian = false;
  // Subtracting from n_ instead of adding to pos keeps the test right even for a huge pos, where
  // pos + bytes could wrap round.
  bool Has(uint64_t pos, uint64_t bytes) const { return pos <= n_ && bytes <= n_ - pos; }
  // On failure v keeps its old value, so callers either test the result or start from a preset
  // default.
  bool U16(uint64_t pos, uint32_t& v) const {
    if (!Has(pos, 2)) return false;
    const uint8_t* p = b_ + pos;
    v = bigEndian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
    return true;
  }
  bool U32(uint64_t pos, uint32_t& v) const {
    if (!Has(pos, 4)) return false;
    const uint8_t* p = b_ + pos;
    v = bigEndian ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                  : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    return true;
  }
  // Does no range check: the caller must already have covered the bytes with Has, U16 or U32.
  const uint8_t* At(uint64_t pos) const { return b_ + pos; }

 private:
  const uint8_t* b_;
  size_t n_;
};

struct MpEntry {
  uint32_t attribute = 0, size = 0, offset = 0, dependents = 0;
};

// An MP entry is four consecutive 32-bit values, 16 bytes in all, so the entry after pos begins at
// pos + 16.
bool ReadEntry(const MpfView& v, uint64_t pos, MpEntry& e) {
  return v.U32(pos, e.attribute) && v.U32(pos + 4, e.size) && v.U32(pos + 8, e.offset) &&
         v.U32(pos + 12, e.dependents);
}

// Logs the tags of an MP attribute IFD; a position outside the buffer ends
// the log (the segment itself was found, so the answer stays true).
void LogAttributes(const MpfView& v, uint64_t E, uint64_t ifd) {
  uint32_t count = 0;
  if (!v.U16(ifd, count)) return;
  Log("Num tags: %d\n", static_cast<int>(count));
  if (count >= 50) {
    Log("Decoding error. Skipping tags.\n");
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    // An IFD is a 2-byte count followed by 12-byte entries, so entry 1 starts at ifd + 14. The tag
    // is at the entry's start and its value, or the offset of its value, 8 bytes in.
    const uint64_t entry = ifd + 2 + 12ull * i;
    uint32_t tag = 0, value = 0;
    if (!v.U16(entry, tag) || !v.U32(entry + 8, value)) return;
    Log("Next tag %x\n", tag);
    switch (tag) {
      case 0:
        Log("End of tags: offset %x\n", 0);
        return;
      case 0xB000: {
        // The version is four characters held in the value field itself, so they are taken in file
        // order, not through the byte order. The U32 read above has already checked their range.
        const uint8_t* c = v.At(entry + 8);
        Log("Version tag: %c%c%c%c\n", c[0], c[1], c[2], c[3]);
        break;
      }
      case 0xB101:
        Log("Image number tag: %ld\n", static_cast<long>(value));
        break;
      case 0xB204:
        Log("Viewpoint number tag: %ld\n", static_cast<long>(value));
        break;
      case 0xB205:
      case 0xB206: {
        uint32_t num = 0, den = 0;
        // A rational does not fit in the value field, which instead gives its position relative to
        // E: numerator first, denominator 4 bytes later.
        if (!v.U32(E + value, num) || !v.U32(E + value + 4, den)) return;
        // The convergence angle is signed, the baseline length unsigned.
        const double n = tag == 0xB205 ? static_cast<double>(static_cast<int32_t>(num)) : num;
        const double d = tag == 0xB205 ? static_cast<double>(static_cast<int32_t>(den)) : den;
        Log(tag == 0xB205 ? "Convergence angle tag: %ld, value: %f (%x, %x)\n"
                          : "Baseline length tag: %ld, value: %f (%x, %x)\n",
            static_cast<long>(value), d != 0 ? n / d : 0.0, num, den);
        break;
      }
      default:
        Log("Tag value: %x\n", value);
    }
  }
}

// Position of the first SOI marker in [0, length), or -1.
long FindSoi(const uint8_t* b, size_t length) {
  // Comparing i + 1 avoids length - 1, which would wrap to a huge number for an empty buffer.
  for (size_t i = 0; i + 1 < length; ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xD8) return static_cast<long>(i);
  return -1;
}

// The size a JPEG's frame header declares, found by walking its segments;
// false when no frame header comes before the data.
bool JpegDeclaredSize(const uint8_t* b, size_t length, int& width, int& height) {
  size_t pos = 2;  // past SOI
  while (pos + 4 <= length) {
    if (b[pos] != 0xFF) return false;
    const uint8_t marker = b[pos + 1];
    if (marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    const size_t segment = static_cast<size_t>(b[pos + 2]) << 8 | b[pos + 3];
    // Markers C0 to CF are frame headers except C4 (Huffman tables), C8 (reserved) and CC
    // (arithmetic coding conditioning).
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // Nine bytes are needed: marker 2, length 2, precision 1, height 2, width 2. Height comes
      // before width.
      if (pos + 9 > length) return false;
      height = b[pos + 5] << 8 | b[pos + 6];
      width = b[pos + 7] << 8 | b[pos + 8];
      return true;
    }
    // Entropy-coded data follows the scan header, so the walk cannot go on past it. A length below
    // 2 is malformed because the field counts its own two bytes.
    if (marker == 0xDA || segment < 2) return false;
    // The length leaves out the marker, hence the extra 2: a length of 16 moves pos on by 18.
    pos += 2 + segment;
  }
  return false;
}

// Reports failure only by returning without loading anything into view, so the caller checks
// IsEmpty afterwards.
void DecodeView(const uint8_t* b, size_t length, const char* failure, Image& view) {
  const long soi = FindSoi(b, length);
  if (soi < 0) {
    Log("%s", failure);
    return;
  }
  int width = 0, height = 0;
  // The declared size is tested before decoding so that an oversized picture is turned away early.
  // If no frame header is found, the decision is left to the decoder.
  if (JpegDeclaredSize(b + soi, length - static_cast<size_t>(soi), width, height) &&
      !FitsPictureLimit(width, height, 4)) {
    Log("Picture of %dx%d is too large.\n", width, height);
    return;
  }
  if (soi > 0) Log("JPEG is offset from image buffer start by %ld bytes. Compensating.\n", soi);
  // The stray bytes are not part of the picture: decode only what follows them.
  view.LoadFromBuffer(b + soi, length - static_cast<size_t>(soi));
}

}  // namespace

bool ParseMPF(const uint8_t* B, size_t N, bool full, size_t* secondOffset) {
  MpfView v(B, N);
  size_t start = 0;
  for (;;) {
    size_t o = start;
    while (o + 1 < N && !(B[o] == 0xFF && B[o + 1] == 0xE2)) ++o;
    if (o + 1 >= N) {
      Log("Not MPO file.\n");
      return false;
    }
    Log("Found APP2 header at: %x\n", static_cast<unsigned>(o));
    // Four bytes are compared, so the terminating zero of "MPF" must match too. APP2 is also used
    // for other data such as ICC profiles, so a mismatch resumes the search one byte further on.
    if (!v.Has(o + 4, 4) || std::memcmp(B + o + 4, "MPF", 4) != 0) {
      Log("No MPF marker found. Trying next header.\n");
      start = o + 1;
      continue;
    }
    // E is the start of the TIFF-style header, after marker, length and identifier; the segment's
    // offsets count from here, not from the file start. With o = 20, E is 28 and a stored offset
    // of 1000 means byte 1028.
    const uint64_t E = o + 8;
    if (!v.Has(E, 8)) {
      Log("Not MPO file.\n");
      return false;
    }
    const uint8_t* ef = B + E;
    const uint32_t endian = uint32_t(ef[0]) << 24 | uint32_t(ef[1]) << 16 | uint32_t(ef[2]) << 8 | ef[3];
    if (endian == 0x4D4D002A) {
      v.bigEndian = true;
      Log("Big Endian.\n");
    } else if (endian == 0x49492A00) {
      Log("Little Endian.\n");
    } else {
      Log("Unrecognised endian field %x\n", endian);
    }
    uint32_t segLength = (uint32_t(B[o + 2]) << 8) | B[o + 3];
    uint32_t firstIfd = 0;
    // The result can be ignored because the Has(E, 8) test above already covers these four bytes.
    v.U32(E + 4, firstIfd);
    Log("Identifier: %s, Field Length: %x, Endian: %x, Offset to 1st IFD: %x\n", "MPF", segLength, endian, firstIfd);
    Log("Valid MPO file.\n");

    // Without full, the first IFD is taken to be the attribute IFD itself, and secondOffset is
    // left untouched.
    if (!full) {
      LogAttributes(v, E, E + firstIfd);
      return true;
    }

    const uint64_t I = E + firstIfd;
    uint32_t count = 0, versionTag = 0, imagesTag = 0, images = 0, entryOffset = 0;
    // Fixed positions assume the order version, image count, entry list: the entries start at I +
    // 2, I + 14 and I + 26, with their values 8 bytes further on, at I + 10, I + 22 and I + 34.
    if (!v.U16(I, count) || !v.U16(I + 2, versionTag) || !v.Has(I + 10, 4) || !v.U16(I + 14, imagesTag) ||
        !v.U32(I + 22, images) || !v.U32(I + 34, entryOffset)) {
      Log("Not MPO file.\n");
      return false;
    }
    const uint8_t* ver = B + I + 10;
    Log("Version(%x): %c%c%c%c, Number Images(%x): %ld, Count: %d\n", versionTag, ver[0], ver[1], ver[2], ver[3],
        imagesTag, static_cast<long>(images), static_cast<int>(count));
    // The offset of the next IFD follows the last entry: 2 + 3 x 12 = 38 for three entries, 2 + 5
    // x 12 = 62 for five.
    uint64_t attrField = I + 38;
    if (count == 3) {
      Log("Short form MP_INDEX_IFD detected (Fuji/Panasonic)\n");
    } else if (count == 5) {
      Log("Long form MP_INDEX_IFD detected (Sony)\n");
      attrField = I + 62;
    } else {
      Log("Unsupported MP Index IFD format. Count is %ld.\n", static_cast<long>(count));
    }
    uint32_t attrOffset = 0;
    MpEntry e1, e2;
    if (!v.U32(attrField, attrOffset) || !ReadEntry(v, E + entryOffset, e1) ||
        !ReadEntry(v, E + entryOffset + 16, e2)) {
      Log("Not MPO file.\n");
      return false;
    }
    Log("MP entry 1 offset %x. Offset to attributes: %x\n", entryOffset, attrOffset);
    Log("Image 1: Type: %x, Size %x, Offset: %x, Dependents: %x\n", e1.attribute, e1.size, e1.offset, e1.dependents);
    Log("Image 2: Type: %x, Size %x, Offset: %x, Dependents: %x\n", e2.attribute, e2.size, e2.offset, e2.dependents);
    const uint64_t second = E + e2.offset;
    // The second picture must start inside the file and after the first's SOI.
    if (e2.offset == 0 || second >= N) {
      Log("Not MPO file.\n");
      return false;
    }
    // When the file begins with the first picture and nothing lies between the two, the second
    // starts exactly at the first one's size. A difference is only logged.
    if (second != e1.size) Log("First image appears to be padded.\n");
    // The two 16-byte entries take 32 bytes, after which the attribute IFD is expected.
    if (static_cast<uint64_t>(entryOffset) + 32 != attrOffset)
      Log("Gap in file. Next is %ld, Offset is %ld\n", static_cast<long>(entryOffset) + 32,
          static_cast<long>(attrOffset));
    if (secondOffset) *secondOffset = static_cast<size_t>(second);
    LogAttributes(v, E, E + attrOffset);
    return true;
  }
}

bool LoadMPOFile(Image& target, const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    Log("Unable to obtain MPO filesize.\n");
    return false;
  }
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    Log("Unable to open MPO file.\n");
    return false;
  }
  const size_t N = static_cast<size_t>(st.st_size);
  std::vector<uint8_t> buffer(N);
  const size_t got = N ? std::fread(buffer.data(), 1, N, f) : 0;
  std::fclose(f);
  // Catches a read error and also a file that became shorter after stat.
  if (got < N) {
    Log("Error reading data from MPO file.\n");
    return false;
  }
  size_t O = 0;
  if (!ParseMPF(buffer.data(), N, true, &O)) return false;
  if (!ParseMPF(buffer.data() + O, N - O, false)) {
    // Some cameras give only the first picture an MPF segment. The MP Index
    // has already located the second; accept it when a JPEG starts there.
    if (N - O < 2 || buffer[O] != 0xFF || buffer[O + 1] != 0xD8) return false;
    Log("Second picture has no MPF segment; taking it from the MP Index.\n");
  }

  Image left, right;
  // The left view is given only the bytes before O, so its decoder cannot run on into the second
  // picture.
  DecodeView(buffer.data(), O, "Left image is not a valid JPEG.\n", left);
  DecodeView(buffer.data() + O, N - O, "Right image is not a valid JPEG.\n", right);
  if (left.IsEmpty() || !target.CreateCompatible(left, left.Width() * 2, left.Height())) {
    Log("Unable to load MPO file. Error in LoadMPOFile.\n");
    target.Release();
    return false;
  }
  const int w = left.Width(), h = left.Height();
  // A right view that cannot fill its half leaves it black rather than
  // showing whatever the new buffer held.
  target.SetColour(0, 0, 0);
  Image::CopyArea(left, 0, 0, w, h, target, 0, 0);
  // A larger right view is cropped to its top left w x h, not scaled. With a left view 1920 wide,
  // the target is 3840 wide and the right half starts at x = 1920.
  if (!right.IsEmpty() && right.Width() >= w && right.Height() >= h && right.BytesPerPixel() == left.BytesPerPixel())
    Image::CopyArea(right, 0, 0, w, h, target, w, 0);
  return true;
}

}  // namespace vist
