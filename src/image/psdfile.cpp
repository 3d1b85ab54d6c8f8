/*
 * Turns the bytes of a Photoshop file into packed 8-bit RGB, and writes pixels back as an
 * uncompressed file. Reading is one forward pass of a bounded cursor over header, palette,
 * resources, layers and merged image data, so the sections must be taken in that order. Sizes are
 * held against fixed limits and the bytes left before the plane buffer is allocated. The samples
 * arrive plane by plane, and a last loop interleaves them, converting by colour mode.
 */
#include "image/psdfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "image/image.h"
#include "image/imagefile.h"
#include "platform/log.h"

namespace vist {
namespace {

// A read cursor that never leaves its buffer: every read answers false
// instead of running past the end.
class Reader {
 public:
  Reader(const uint8_t* data, size_t length) : data_(data), length_(length) {}
  size_t Left() const { return length_ - pos_; }
  size_t Pos() const { return pos_; }
  const uint8_t* Here() const { return data_ + pos_; }
  // Compares in 64 bits before narrowing, so a large length from the file cannot shrink into a
  // small step. pos_ stays at or below length_, which keeps Left() from underflowing.
  bool Skip(uint64_t n) {
    if (n > Left()) return false;
    pos_ += static_cast<size_t>(n);
    return true;
  }
  bool U8(uint32_t& v) { return Big(1, v); }
  bool U16(uint32_t& v) { return Big(2, v); }
  bool U32(uint32_t& v) { return Big(4, v); }

 private:
  // Big-endian: bytes 0x01 0x2C give (1 << 8) | 44 = 300. When too few bytes are left, neither v
  // nor the cursor changes.
  bool Big(int n, uint32_t& v) {
    if (Left() < static_cast<size_t>(n)) return false;
    v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | data_[pos_++];
    return true;
  }
  const uint8_t* data_;
  size_t length_;
  size_t pos_ = 0;
};

enum ColourMode { kBitmap = 0, kGrey = 1, kIndexed = 2, kRGB = 3, kCMYK = 4, kMultichannel = 7, kDuotone = 8, kLab = 9 };

// Far beyond any picture the program handles, small enough that a hostile
// header cannot make us allocate without bound.
constexpr uint64_t kMaxPlaneBytes = 1ull << 30;

// Hands back depth and mode unjudged; the caller decides which it accepts. The cap of 300000 a
// side keeps the caller's casts to int in range.
bool ReadHeader(Reader& r, uint32_t& channels, uint32_t& height, uint32_t& width, uint32_t& depth, uint32_t& mode) {
  // The fixed header is 4 + 2 + 6 + 2 + 4 + 4 + 2 + 2 = 26 bytes, so this one test lets the reads
  // below ignore their results.
  if (r.Left() < 26 || std::memcmp(r.Here(), "8BPS", 4) != 0) return false;
  r.Skip(4);
  uint32_t version = 0;
  r.U16(version);
  if (version != 1) return false;
  for (int i = 0; i < 6; ++i)
    if (r.Here()[i] != 0) return false;
  r.Skip(6);
  r.U16(channels);
  r.U32(height);
  r.U32(width);
  r.U16(depth);
  r.U16(mode);
  return channels >= 1 && width >= 1 && height >= 1 && width <= 300000 && height <= 300000;
}

// Checks the form of the resource blocks and uses none of their content. A second cursor confined
// to the section does the walk, so a block that overruns it fails instead of running into the
// layer data.
bool WalkResources(Reader& r) {
  uint32_t length = 0;
  if (!r.U32(length) || length > r.Left()) return false;
  Reader section(r.Here(), length);
  r.Skip(length);
  while (section.Left() > 0) {
    uint32_t id = 0, nameLength = 0, size = 0;
    if (section.Left() < 4 || std::memcmp(section.Here(), "8BIM", 4) != 0) return false;
    section.Skip(4);
    // After the length byte an empty name skips 0 + 1 bytes and a three-character name 3 + 0, both
    // even in total.
    if (!section.U16(id) || !section.U8(nameLength)) return false;
    // The name (length byte + characters) is padded to an even length.
    if (!section.Skip(nameLength + ((nameLength + 1) % 2))) return false;
    // Data is padded to even as well: size 5 skips 6. Adding in 64 bits keeps a size of 0xFFFFFFFF
    // from wrapping to zero.
    if (!section.U32(size) || !section.Skip(static_cast<uint64_t>(size) + (size % 2))) return false;
  }
  return true;
}

// PackBits runs of every channel, one after another, into `planes`.
bool UnpackBits(Reader& r, std::vector<uint8_t>& planes) {
  size_t out = 0;
  const size_t total = planes.size();
  while (out < total) {
    uint32_t n = 0;
    if (!r.U8(n)) return false;
    if (n < 128) {
      const size_t count = n + 1;
      if (count > r.Left() || count > total - out) return false;
      std::memcpy(planes.data() + out, r.Here(), count);
      r.Skip(count);
      out += count;
    } else if (n > 128) {
      // A repeated byte: 255 gives 2 copies, 129 gives 128. The value 128 itself matches neither
      // branch and is passed over.
      const size_t count = 257 - n;
      uint32_t v = 0;
      if (!r.U8(v) || count > total - out) return false;
      std::memset(planes.data() + out, static_cast<int>(v), count);
      out += count;
    }
  }
  return true;
}

uint8_t Clamp255(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); }

double LabInverse(double f) {
  const double f3 = f * f * f;
  return f3 > 0.008856 ? f3 : (f - 16.0 / 116.0) / 7.787;
}

// Colours outside the RGB range can arrive negative. They take the linear branch, since pow of a
// negative base with this exponent is NaN.
double SrgbCompand(double v) { return v > 0.0031308 ? 1.055 * std::pow(v, 1.0 / 2.4) - 0.055 : 12.92 * v; }

void LabToRgb(double L, double a, double b, uint8_t* rgb) {
  const double fy = (L + 16.0) / 116.0, fx = fy + a / 500.0, fz = fy - b / 200.0;
  const double X = 95.047 * LabInverse(fx) / 100.0, Y = 100.0 * LabInverse(fy) / 100.0,
               Z = 108.883 * LabInverse(fz) / 100.0;
  const double lin[3] = {3.2406 * X - 1.5372 * Y - 0.4986 * Z, -0.9689 * X + 1.8758 * Y + 0.0415 * Z,
                         0.0557 * X - 0.2040 * Y + 1.0570 * Z};
  // Truncating after scaling by 256 gives the 256 levels equal shares of 0..1; a full 1.0 becomes
  // 256 and is clamped to 255.
  for (int c = 0; c < 3; ++c) rgb[c] = Clamp255(static_cast<int>(SrgbCompand(lin[c]) * 256.0));
}

}  // namespace

bool ReadPSDFromMemory(const uint8_t* data, size_t length, PsdPicture& result) {
  // Cleared first, so each failing return below leaves an empty picture.
  result = PsdPicture{};
  Reader r(data, length);
  uint32_t channels = 0, height = 0, width = 0, depth = 0, mode = 0;
  if (!ReadHeader(r, channels, height, width, depth, mode)) return false;
  if (depth != 8 && depth != 16) return false;

  // Colour mode data: the palette of indexed files.
  uint32_t modeLength = 0;
  if (!r.U32(modeLength)) return false;
  std::vector<uint8_t> palette;
  // With the top bit set the length counts as no data: nothing is skipped and the palette stays
  // empty, which the indexed check further down refuses.
  if ((modeLength & 0x80000000u) == 0) {
    if (modeLength > r.Left()) return false;
    palette.assign(r.Here(), r.Here() + modeLength);
    r.Skip(modeLength);
  }
  if (!WalkResources(r)) return false;
  uint32_t layerLength = 0;
  if (!r.U32(layerLength) || !r.Skip(layerLength)) return false;

  const uint64_t pixels = static_cast<uint64_t>(width) * height;
  const uint64_t bytesPerSample = depth / 8;
  const uint64_t planeBytes = pixels * bytesPerSample;
  // The product cannot wrap: 300000 x 300000 x 2 x 65535 is about 1.2e16, well within 64 bits.
  if (planeBytes * channels > kMaxPlaneBytes) return false;
  if (!FitsPictureLimit(static_cast<int>(width), static_cast<int>(height), 4)) return false;
  uint32_t compression = 0;
  if (!r.U16(compression)) return false;
  // What the rest of the file can hold, before anything is allocated: raw
  // planes byte for byte, PackBits at most 128 bytes from every 2.
  const uint64_t holds = compression == 1 ? static_cast<uint64_t>(r.Left()) * 64 : r.Left();
  if (planeBytes * channels > holds) return false;
  std::vector<uint8_t> planes(static_cast<size_t>(planeBytes * channels));
  if (compression == 0) {
    std::memcpy(planes.data(), r.Here(), planes.size());
  } else if (compression == 1) {
    // Skips the table of 2-byte row lengths, one for each row of each channel; UnpackBits needs
    // none, as it decodes all planes as one stream.
    if (!r.Skip(static_cast<uint64_t>(height) * channels * 2) || !UnpackBits(r, planes)) return false;
  } else {
    return false;  // ZIP (2, 3) and unknown methods
  }

  // Every depth becomes 8 bits here: a 16-bit sample keeps its high byte
  // (big-endian, so the first one), in every colour mode alike.
  auto sample = [&](uint32_t channel, uint64_t i) -> uint32_t {
    // For 100 pixels of 16 bits planeBytes is 200, so sample(2, 5) reads byte 2 x 200 + 5 x 2 =
    // 410.
    return planes[static_cast<size_t>(channel * planeBytes + i * bytesPerSample)];
  };
  const double max = 256.0;  // 2 ^ 8 once reduced to the high byte

  auto need = [&](uint32_t n) { return channels >= n; };
  switch (mode) {
    case kGrey:
    case kDuotone:
    case kRGB:
    case kIndexed:
      break;
    case kCMYK:
    case kMultichannel:
    case kLab:
      if (!need(3)) return false;
      break;
    default:
      return false;  // bitmap (1 bit) and unknown modes
  }
  if (mode == kRGB && !need(3)) return false;
  if (mode == kIndexed && palette.size() != 768) return false;

  result.rgb.resize(static_cast<size_t>(pixels) * 3);
  uint8_t* out = result.rgb.data();
  for (uint64_t i = 0; i < pixels; ++i, out += 3) {
    switch (mode) {
      case kGrey:
      case kDuotone:
        out[0] = out[1] = out[2] = static_cast<uint8_t>(sample(0, i));
        break;
      case kIndexed: {
        const uint32_t k = sample(0, i);
        // The palette is planar too: 256 reds, 256 greens, 256 blues. k is at most 255, so the
        // last index is 767.
        out[0] = palette[k];
        out[1] = palette[k + 256];
        out[2] = palette[k + 512];
        break;
      }
      case kRGB:
        for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(sample(c, i));
        break;
      case kCMYK:
      case kMultichannel: {
        // Ink is stored inverted: 255 means none.
        const double k = channels >= 4 ? 1.0 - sample(3, i) / max : 0.0;
        const double keep = 1.0 - k;
        for (int c = 0; c < 3; ++c) {
          // With three channels k is 0 and keep is 1: a sample of 128 gives x = 0.5, then
          // floor(127.5 + 0.5) = 128. A black sample of 0 makes k = 1, and the pixel is 0 whatever
          // the other inks.
          const double x = 1.0 - sample(c, i) / max;
          out[c] = Clamp255(std::floor((1.0 - (x * keep + k)) * 255.0 + 0.5));
        }
        break;
      }
      case kLab:
        LabToRgb(sample(0, i) * 100.0 / max, sample(1, i) * 256.0 / max - 128.0, sample(2, i) * 256.0 / max - 128.0,
                 out);
        break;
    }
  }
  result.width = static_cast<int>(width);
  result.height = static_cast<int>(height);
  result.bytesPerPixel = 3;
  return true;
}

bool ReadPSD(const std::string& path, PsdPicture& result) {
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, bytes)) {
    result = PsdPicture{};
    return false;
  }
  return ReadPSDFromMemory(bytes.data(), bytes.size(), result);
}

bool WritePSD(const std::string& path, const uint8_t* pixels, int rowStride, int bytesPerPixel, int width,
              int height) {
  if (bytesPerPixel < 3) {
    Log("RGB images only.\n");
    return false;
  }
  if (pixels == nullptr || width <= 0 || height <= 0 || rowStride < width * bytesPerPixel) return false;
  const size_t plane = static_cast<size_t>(width) * height;
  // 40 = 26 header bytes, three 4-byte section lengths and the 2-byte compression code; the zero
  // fill already supplies the last two.
  std::vector<uint8_t> file(40 + plane * bytesPerPixel, 0);
  uint8_t* p = file.data();
  std::memcpy(p, "8BPS", 4);
  p[5] = 1;  // version; bytes 6..11 reserved zeros
  p[13] = static_cast<uint8_t>(bytesPerPixel);
  for (int i = 0; i < 4; ++i) {
    p[14 + i] = static_cast<uint8_t>(static_cast<uint32_t>(height) >> (24 - 8 * i));
    p[18 + i] = static_cast<uint8_t>(static_cast<uint32_t>(width) >> (24 - 8 * i));
  }
  p[23] = 8;
  p[25] = 3;  // RGB; then three empty sections and compression 0
  uint8_t* out = p + 40;
  for (int c = 0; c < bytesPerPixel; ++c)
    for (int y = 0; y < height; ++y) {
      const uint8_t* row = pixels + static_cast<size_t>(y) * rowStride + c;
      for (int x = 0; x < width; ++x, row += bytesPerPixel) *out++ = *row;
    }
  return WriteFileBytes(path, file.data(), file.size());
}

}  // namespace vist
