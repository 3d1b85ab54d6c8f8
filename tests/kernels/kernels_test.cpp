// Every CPU-specific form of every kernel family against the family's
// reference form, byte for byte, on odd sizes and odd alignments, and on
// whole pictures of odd widths whose rows are separated by guard bytes: a
// form that writes past a row's end, or before its start, is caught even
// where the bytes it spills are rewritten later. The forms the program picks
// on other machines are checked on this one as far as its CPU runs them; the
// others are reported as skipped, with the extensions this CPU lacks.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstring>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "depth/match_depth.h"
#include "depth/render.h"
#include "depth/sad.h"
#include "image/jpegencoder.h"
#include "image/ycbcr.h"
#include "platform/cpu_kernels.h"
#include "processing/building_blocks.h"
#include "processing/convolution.h"
#include "processing/edges.h"
#include "processing/geometric.h"
#include "stereo/kernels.h"
#include "support/fixtures.h"
#include "video/yuv.h"

namespace vist {
namespace {

using Bytes = std::vector<uint8_t>;

// Random bytes with the extremes over-represented (they find overflows).
Bytes Noise(size_t n, uint32_t seed) {
  // The generator is seeded from the argument alone, so a case run again under another form gets
  // identical input. Without that, the byte comparison would mean nothing.
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& v : b) {
    const uint32_t r = rng();
    // The low three bits choose the kind of value and bits 8 to 15 supply it, so one byte in eight
    // is forced to 0 and one in eight to 255. For example, r = 0x1234 has low bits 4 and gives
    // 0x12.
    v = (r & 7) == 0 ? 0 : (r & 7) == 1 ? 255 : static_cast<uint8_t>(r >> 8);
  }
  return b;
}

template <typename T>
void Append(Bytes& out, const T* p, size_t n) {
  // Copies the object's memory as it stands, so T must be plain data without padding. The count n
  // is in elements: three ints add 12 bytes.
  const auto* b = reinterpret_cast<const uint8_t*>(p);
  out.insert(out.end(), b, b + n * sizeof(T));
}

void AppendImage(Bytes& out, const Image& img) {
  // Counts pixel bytes without the row's padding, whose contents could differ between two equal
  // images.
  const int rowBytes = img.Width() * img.BytesPerPixel();
  const int dims[3] = {img.Width(), img.Height(), img.BytesPerPixel()};
  // The dimensions go in first, so that a 2x3 and a 3x2 image holding the same pixels still
  // compare as different.
  Append(out, dims, 3);
  for (int y = 0; y < img.Height(); ++y) Append(out, img.Row(y), static_cast<size_t>(rowBytes));
}

// Odd lengths around every vector width, and start offsets within a cache line.
constexpr int kLengths[] = {1, 2, 3, 5, 7, 8, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 95, 127, 129, 255, 257, 1001};
// The largest offset is 63, which is why the buffers walked with these offsets carry at least 64
// spare bytes.
constexpr int kOffsets[] = {0, 1, 3, 8, 31, 33, 63};

// A whole picture of `rows` rows of `rowBytes` bytes, each row with guard
// bytes before and after it (one run of guard bytes between two rows).
// Source pictures hold noise, destinations a fill byte; the guards a mark
// that must still be there after a kernel ran over every row. Sources and
// destinations are marked differently, so a kernel that copies a source's
// guard into a destination's is caught too.
class Guarded {
 public:
  static constexpr size_t kGuard = 64;

  Guarded(size_t rowBytes, int rows, uint32_t seed)
      : rowBytes_(rowBytes), rows_(rows), stride_(rowBytes + kGuard), mark_(seed == 0 ? 0xA5 : 0x3C) {
    bytes_.assign(kGuard + stride_ * static_cast<size_t>(rows), mark_);
    const Bytes fill = seed == 0 ? Bytes(rowBytes * rows, 0x5A) : Noise(rowBytes * rows, seed);
    for (int y = 0; y < rows; ++y) std::memcpy(Row(y), fill.data() + rowBytes * y, rowBytes);
  }
  uint8_t* Row(int y) { return bytes_.data() + kGuard + stride_ * static_cast<size_t>(y); }
  const uint8_t* Row(int y) const { return bytes_.data() + kGuard + stride_ * static_cast<size_t>(y); }
  size_t Stride() const { return stride_; }
  int Rows() const { return rows_; }
  // The rows as an image of `width` pixels of `bpp` bytes (the picture
  // outlives it).
  Image AsImage(int width, int bpp) {
    Image img;
    img.Adopt(gdk_pixbuf_new_from_data(Row(0), GDK_COLORSPACE_RGB, bpp == 4, 8, width, rows_,
                                       static_cast<int>(stride_), nullptr, nullptr));
    return img;
  }
  // Appends the rows to `out`, and to `damage` where a guard was written.
  void Collect(const std::string& what, Bytes& out, std::string& damage) const {
    for (int y = 0; y < rows_; ++y) out.insert(out.end(), Row(y), Row(y) + rowBytes_);
    Guards(what, damage);
  }
  // Appends to `damage` where a guard was written.
  void Guards(const std::string& what, std::string& damage) const {
    for (size_t i = 0; i < bytes_.size(); ++i) {
      const size_t inRow = i < kGuard ? 0 : (i - kGuard) % stride_;
      if ((i < kGuard || inRow >= rowBytes_) && bytes_[i] != mark_) {
        const long row = i < kGuard ? -1 : static_cast<long>((i - kGuard) / stride_);
        damage += what + ": guard byte " + std::to_string(i < kGuard ? i : inRow - rowBytes_) +
                  (i < kGuard ? " before row 0" : " after row " + std::to_string(row)) + " written; ";
        return;
      }
    }
  }

 private:
  size_t rowBytes_;
  int rows_;
  size_t stride_;
  uint8_t mark_;
  Bytes bytes_;
};

// Odd picture widths around the vector widths, and enough rows for the
// parallel operations to split them.
constexpr int kPictureWidths[] = {1, 3, 17, 61, 203};
constexpr int kPictureRows = 9;

// One family's checks: `cases` single calls whose written bytes are
// compared, and a run over whole guarded pictures that answers the bytes
// written and says in `damage` where a guard was overwritten.
struct Check {
  const char* family;
  int cases;
  std::function<Bytes(int)> run;
  std::function<Bytes(std::string& damage)> picture;
};

Bytes SadCase(int c) {
  const int n = kLengths[c];
  // c stays below 22, so the seeds 1 + c and 100 + c cannot meet and the two buffers hold
  // different noise.
  const Bytes a = Noise(static_cast<size_t>(n) + 64, 1 + c), b = Noise(static_cast<size_t>(n) + 64, 100 + c);
  Bytes out;
  for (int oa : kOffsets)
    for (int ob : kOffsets) {
      // Each of the 49 offset pairs adds one 8-byte sum, so the result is 392 bytes whatever the
      // length. A mismatch at byte 80 is therefore pair 10, which is oa = 1 with ob = 8.
      const uint64_t s = depthkernel::Sad(a.data() + oa, b.data() + ob, n);
      Append(out, &s, 1);
    }
  return out;
}

// Interior rows straight through the family the kernel's weights route to.
Bytes InteriorRowCase(int c, bool whole) {
  static const std::array<float, 9> kWhole[] = {{1, 2, 1, 2, 4, 2, 1, 2, 1},
                                                 {-1, -1, -1, -1, 8, -1, -1, -1, -1},
                                                 {0, -1, 0, -1, 5, -1, 0, -1, 0}};
  // Whole weights and one fraction (the smoothing kernels).
  static const std::array<float, 9> kSplit[] = {{1, 2, 1, 2, 0.25f, 2, 1, 2, 1},
                                                 {-1, -1, -1, -1, 9.5f, -1, -1, -1, -1},
                                                 {0.1f, 1, 0.1f, 1, 4, 1, 0.1f, 1, 0.1f}};
  // The added 3 makes the narrowest row 4 pixels, which leaves two interior pixels once the first
  // and last are excluded.
  const int width = 3 + kLengths[c % std::size(kLengths)];
  Bytes out;
  for (int bpp : {3, 4})
    for (const auto& kernel : whole ? kWhole : kSplit)
      for (bool absolute : {false, true})
        for (bool normalise : {false, true}) {
          const convolution::ConvolvePlan plan(kernel, absolute, normalise);
          // Weights, absolute and normalise together decide whether the plan suits this family,
          // and unsuitable combinations add no bytes. If all of them were skipped, the empty
          // reference would fail the test below.
          if (!(whole ? plan.whole.usable : plan.split.usable)) continue;
          const size_t rowBytes = static_cast<size_t>(width) * bpp;
          // One block holds the three source rows back to back. The 64 spare bytes cover the
          // largest start offset, 33.
          const Bytes rows = Noise(3 * rowBytes + 64, 7 * c + bpp);
          for (int off : {0, 1, 33}) {
            const uint8_t* r0 = rows.data() + off;
            // The whole buffer is compared, including the edge pixels and the tail, so a form that
            // writes where the reference does not shows up as a changed 0x5A.
            Bytes dst(rowBytes + 64, 0x5A);
            const auto& family = whole ? convolution::kWholeRowForms : convolution::kSplitRowForms;
            // The byte range runs from bpp to (width - 1) * bpp, leaving out the first and last
            // pixel, which lack a neighbour on one side. With width 4 and 3 bytes a pixel that is
            // bytes 3 to 8.
            family(r0, r0 + rowBytes, r0 + 2 * rowBytes, dst.data() + off, bpp, (width - 1) * bpp, bpp, plan);
            out.insert(out.end(), dst.begin(), dst.end());
          }
        }
  return out;
}

Bytes RotateCase(int c) {
  static const float kAngles[] = {0.7f, -13.3f, 45.0f, 91.5f, -179.0f};
  Bytes out;
  // The table runs cases 0 to 5, where the lengths 1, 2, 3, 5, 7 and 8 give sizes from 2x8 through
  // 8x50 to 9x4.
  const int w = 1 + kLengths[c] % 97, h = 1 + (kLengths[c] * 7) % 53;
  for (int channels : {3, 4}) {
    const Image src = test::MakeTexture(w, h, 11 + c, channels);
    for (float angle : kAngles) {
      Image dst;
      // A refused rotation adds nothing, so a form that refuses where the reference succeeds ends
      // up with a different byte count.
      if (RotateImageInto(src, dst, angle)) AppendImage(out, dst);
    }
  }
  return out;
}

Bytes AnaglyphCase(int c) {
  const int width = kLengths[c];
  static const uint8_t kFromLeft[][3] = {{0xFF, 0, 0}, {0, 0xFF, 0xFF}, {0xFF, 0xFF, 0}, {0xFF, 0, 0xFF}};
  Bytes out;
  for (int lb : {3, 4})
    for (int rb : {3, 4}) {
      // The seeds lie 50 apart, so the left and right rows differ and mixing up the two sources
      // changes the output.
      const Bytes l = Noise(static_cast<size_t>(width) * lb + 64, c), r = Noise(static_cast<size_t>(width) * rb + 64, c + 50);
      for (const auto& fromLeft : kFromLeft)
        for (int grey : {0, 1, 2, 3})
          for (int off : {0, 1, 31}) {
            Bytes dst(static_cast<size_t>(width) * lb + 64, 0x5A);
            // Bit 0 of grey gives the left row a multiplier and bit 1 the right row, so 0 to 3
            // cover neither, left, right and both. The left argument is 2 when grey is 1, and 1
            // when grey is 3.
            const uint32_t mulL = grey & 1 ? kernels::GreyMultiplier(1 + grey % 3) : 0;
            const uint32_t mulR = grey & 2 ? kernels::GreyMultiplier(3) : 0;
            // off ^ 1 turns 0, 1 and 31 into 1, 0 and 30, so the right row is aligned differently
            // from the left row and the destination while staying inside the spare bytes.
            kernels::AnaglyphRow(l.data() + off, lb, r.data() + (off ^ 1), rb, dst.data() + off, width, fromLeft,
                                 mulL, mulR);
            out.insert(out.end(), dst.begin(), dst.end());
          }
    }
  return out;
}

Bytes ChannelSumsCase(int c) {
  const int width = kLengths[c];
  Bytes out;
  for (int bpp : {3, 4}) {
    const Bytes p = Noise(static_cast<size_t>(width) * bpp + 64, 300 + c);
    for (int off : kOffsets) {
      // Unequal starting values other than zero reveal a form that overwrites the totals instead
      // of adding to them, or that swaps channels.
      uint64_t sums[3] = {1, 2, 3};
      kernels::ChannelSumsRow(p.data() + off, bpp, width, sums);
      Append(out, sums, 3);
    }
  }
  // Rows long enough for partial sums held in narrow lanes to overflow,
  // at full scale.
  const Bytes white(static_cast<size_t>(20000) * 4 + 64, 255);
  for (int bpp : {3, 4}) {
    uint64_t sums[3] = {0, 0, 0};
    // In case 0 a channel adds up to 20000 * 255 = 5,100,000, far beyond the 65,535 a 16-bit lane
    // can hold. Taking c off the length and shifting the start by c % 5 varies the tail and the
    // alignment.
    kernels::ChannelSumsRow(white.data() + c % 5, bpp, 20000 - c, sums);
    Append(out, sums, 3);
  }
  return out;
}

Bytes EdgeGreyCase(int c) {
  const int width = kLengths[c];
  Bytes out;
  for (int bpp : {3, 4})
    for (int off : {0, 1, 31}) {
      // The kernel may read 64 bytes past each edge row.
      const Bytes a = Noise(static_cast<size_t>(width) * bpp + 128, 700 + c), b = Noise(a.size(), 800 + c);
      Bytes g(static_cast<size_t>(width) + 64, 0x5A);
      edges::kGreyRowForms(a.data() + off, b.data() + (off ^ 1), g.data() + off, width, bpp);
      out.insert(out.end(), g.begin(), g.end());
    }
  return out;
}

Bytes EdgeThresholdCase(int c) {
  const int width = kLengths[c];
  Bytes out;
  for (int bpp : {3, 4})
    for (int off : {0, 1, 31}) {
      const Bytes s = Noise(static_cast<size_t>(width) + 64, 900 + c);
      Bytes d = Noise(static_cast<size_t>(width) * bpp + 64, 950 + c);  // alpha and the bytes past must stay
      Bytes sparse = s;
      // The remainder keeps values within 0 to 23, and even the frequent 255 becomes 15.
      for (auto& v : sparse) v = v % 24;  // around the threshold
      edges::kThresholdRowForms(sparse.data() + off, d.data() + off, width, bpp);
      // Appends the whole destination, not just the pixels, so bytes that should keep their noise
      // are compared too.
      out.insert(out.end(), d.begin(), d.end());
    }
  return out;
}

Bytes MapRowCase(int c) {
  const int width = kLengths[c];
  // Has 256 entries, one for each possible byte. Random entries make a lookup at the wrong index
  // likely to show, where a smooth curve could hide it.
  const Bytes table = Noise(256, 1000 + c);
  Bytes out;
  for (int bpp : {3, 4})
    for (int off : kOffsets) {
      // The row is changed in place, so it is made afresh for each offset; otherwise later rounds
      // would map bytes that were already mapped.
      Bytes row = Noise(static_cast<size_t>(width) * bpp + 128, 1100 + c);  // alpha and the bytes past stay
      kMapRowForms(row.data() + off, width, bpp, table.data());
      out.insert(out.end(), row.begin(), row.end());
    }
  return out;
}

Bytes YuvCase(int c) {
  // Heights run from 1 to 5, so odd ones, whose last row has no partner to share chroma with, are
  // covered.
  const int width = kLengths[c], height = 1 + c % 5;
  Bytes out;
  for (int bpp : {3, 4})
    for (int off : {0, 1, 33}) {
      // Adds 0 to 2 bytes of padding to a source row, which catches code that assumes rows are
      // packed tightly.
      const int stride = width * bpp + (c % 3);
      const Bytes src = Noise(static_cast<size_t>(stride) * height + 64, 500 + c);
      // Chroma sizes round up, so that an odd last column or row still gets a sample: width 5
      // gives 3.
      const int cw = (width + 1) / 2, ch = (height + 1) / 2;
      // The strides exceed the plane widths by 3, 1 and 5. These gaps keep their 0x5A unless a
      // form writes past the end of a row.
      const int strides[3] = {width + 3, cw + 1, cw + 5};
      Bytes y(static_cast<size_t>(strides[0]) * height + 64, 0x5A), u(static_cast<size_t>(strides[1]) * ch + 64, 0x5A),
          v(static_cast<size_t>(strides[2]) * ch + 64, 0x5A);
      uint8_t* const planes[3] = {y.data() + off, u.data() + off, v.data() + off};
      RgbToYuv420(src.data() + off, stride, bpp, width, height, planes, strides);
      for (const Bytes* b : {&y, &u, &v}) out.insert(out.end(), b->begin(), b->end());
    }
  return out;
}

struct MatchSize {
  int w, h, channels, option;
};
constexpr MatchSize kMatchSizes[] = {{37, 29, 3, 1}, {45, 33, 4, 2}, {23, 61, 3, 4}, {9, 11, 4, 3}, {70, 17, 3, 2}};

// The guide and depth map of case c: a texture, and noise with some
// unusable (coloured) depth pixels.
void MatchPictures(int c, Image& guide, Image& depth) {
  const MatchSize& k = kMatchSizes[c];
  guide = test::MakeTexture(k.w, k.h, 40 + c, k.channels);
  const Bytes noise = Noise(static_cast<size_t>(k.w) * k.h, 60 + c);
  depth = test::MakeImage(k.w, k.h, k.channels, [&](int x, int y, int ch) -> uint8_t {
    const uint8_t v = noise[static_cast<size_t>(y) * k.w + x];
    if (ch == 3) return 255;
    return (v % 13 == 0 && ch == 1) ? v / 2 : v;
  });
}

Bytes MatchCase(int c) {
  Image guide, depth;
  MatchPictures(c, guide, depth);
  MatchDepthMap(guide, depth, kMatchSizes[c].option, true);
  Bytes out;
  AppendImage(out, depth);
  return out;
}

// Renders with holes of every width: a depth map of blobs, near and far,
// pushed far enough that windows are sampled with steps 1 to 3, lone hole
// pixels and long runs, three and four bytes a pixel.
Bytes FillHolesCase(int c) {
  struct Size {
    int w, h, channels;
    float magnitude;
  } static const kSizes[] = {{61, 23, 3, 1.5f}, {97, 41, 4, 3.0f}, {230, 37, 3, 6.0f}, {33, 90, 4, 9.0f}, {403, 19, 3, 6.0f}, {480, 9, 4, 6.0f}};
  const Size& k = kSizes[c];
  const Image img = test::MakeTexture(k.w, k.h, 70 + c, k.channels);
  const Bytes blobs = Noise(static_cast<size_t>(k.w) * k.h, 80 + c);
  const Image depth = test::MakeImage(k.w, k.h, k.channels, [&](int x, int y, int) -> uint8_t {
    // Dividing x by 4 and y by 3 repeats one noise byte over a block 4 pixels wide and 3 high.
    const uint8_t v = blobs[static_cast<size_t>(y / 3) * k.w + x / 4];
    if (c == 4) return v % 7 == 0 ? 255 : 0;  // far, with near specks: a left strip of holes 240 wide
    // One step of depth down a row: a crack of a pixel or two whose walk
    // passes the step's slightly nearer side to the edge, 270 columns on.
    if (c == 5) return static_cast<uint8_t>(200 - (x + 20 * y) / 200);
    return v % 3 == 0 ? 255 : v % 3 == 1 ? 30 : v;
  });
  Make3DSettings s;
  s.magnitude = k.magnitude;
  RenderBuffers buf;
  // Must come before FillBlanks, which works on the colour and weight buffers this call fills.
  WarpToBuffers(img, depth, s, buf);
  FillBlanks(buf, c == 1 ? 120 : 255);
  Bytes out;
  Append(out, buf.colour.data(), buf.colour.size());
  // The weights are compared along with the colours, so a form that gets the picture right but
  // leaves different weights still fails.
  Append(out, buf.weight.data(), buf.weight.size());
  return out;
}

// Exact-size source rows, so an over-read shows under the sanitizer.
Bytes YccPlanesCase(int c) {
  const int width = kLengths[c];
  Bytes out;
  for (int bpp : {3, 4})
    for (int off : {0, 1, 33}) {
      const Bytes noise = Noise(static_cast<size_t>(width) * bpp, 700 + c);
      Bytes src(static_cast<size_t>(off), 0);
      src.insert(src.end(), noise.begin(), noise.end());
      // Leaves 7 untouched bytes between planes. With width 5 they start 12 apart, and a write
      // past the end of one lands in the 0x5A gap or in the next plane.
      const size_t gap = static_cast<size_t>(width) + 7;
      Bytes planes(3 * gap + 64, 0x5A);
      uint8_t* y = planes.data() + off;
      ycbcr::RowToPlanes(src.data() + off, bpp, width, y, y + gap, y + 2 * gap);
      out.insert(out.end(), planes.begin(), planes.end());
    }
  return out;
}

// Whole JPEG streams of pictures with edge blocks, noise and smooth content.
Bytes JpegBlockRowCase(int c) {
  // The remainders keep pictures small while varying both sides: length 1 gives 2x6 and length
  // 1001 gives 8x18.
  const int w = 1 + kLengths[c] % 71, h = 1 + (kLengths[c] * 5) % 29;
  Bytes out;
  for (int channels : {3, 4}) {
    const Bytes noise = Noise(static_cast<size_t>(w) * h * channels, 900 + c);
    const Image smooth = test::MakeTexture(w, h, 5 + c, channels);
    for (const uint8_t* rows : {noise.data(), static_cast<const uint8_t*>(smooth.Row(0))}) {
      // The noise is packed without padding, while the image brings its own row stride, so the
      // pointer decides which one applies.
      const size_t stride = rows == noise.data() ? static_cast<size_t>(w) * channels : smooth.RowStride();
      Bytes jpeg(JpegEncodeBound(w, h));
      // The buffer starts at the upper bound for this size and is then cut to the returned length,
      // so unused bytes do not enter the comparison.
      jpeg.resize(EncodeJpegRgb(w, h, rows, stride, channels, jpeg.data(), jpeg.size()));
      out.insert(out.end(), jpeg.begin(), jpeg.end());
    }
  }
  return out;
}


// --- whole pictures with guarded rows -------------------------------------

Bytes SadPicture(std::string& damage) {
  Bytes out;
  for (int w : kPictureWidths) {
    const Guarded a(static_cast<size_t>(w), kPictureRows, 11 + w), b(static_cast<size_t>(w), kPictureRows, 12 + w);
    for (int y = 0; y < kPictureRows; ++y) {
      const uint64_t sad = depthkernel::Sad(a.Row(y), b.Row(y), w);
      Append(out, &sad, 1);
    }
    a.Collect("left", out, damage);
    b.Collect("right", out, damage);
  }
  return out;
}

Bytes InteriorRowPicture(std::string& damage, bool whole) {
  static const std::array<float, 9> kWhole = {1, 2, 1, 2, 4, 2, 1, 2, 1};
  static const std::array<float, 9> kSplit = {0.1f, 1, 0.1f, 1, 4, 1, 0.1f, 1, 0.1f};
  const convolution::ConvolvePlan plan(whole ? kWhole : kSplit, false, true);
  const auto& family = whole ? convolution::kWholeRowForms : convolution::kSplitRowForms;
  Bytes out;
  for (int bpp : {3, 4})
    for (int w : kPictureWidths) {
      if (w < 3) continue;  // an interior needs a pixel on each side
      const size_t rowBytes = static_cast<size_t>(w) * bpp;
      Guarded src(rowBytes, kPictureRows, 20 + w), dst(rowBytes, kPictureRows, 0);
      for (int y = 1; y + 1 < kPictureRows; ++y)
        family(src.Row(y - 1), src.Row(y), src.Row(y + 1), dst.Row(y), bpp, (w - 1) * bpp, bpp, plan);
      dst.Collect("convolved rows", out, damage);
      src.Collect("source", out, damage);
    }
  return out;
}

Bytes RotatePicture(std::string& damage) {
  Bytes out;
  for (int channels : {3, 4})
    for (int w : kPictureWidths) {
      const size_t rowBytes = static_cast<size_t>(w) * channels;
      Guarded src(rowBytes, kPictureRows, 30 + w), dst(rowBytes, kPictureRows, 0);
      Image in = src.AsImage(w, channels), rotated = dst.AsImage(w, channels);
      for (float angle : {0.7f, -13.3f, 91.5f}) EXPECT_TRUE(RotateImageInto(in, rotated, angle));
      dst.Collect("rotated", out, damage);
    }
  return out;
}

Bytes AnaglyphPicture(std::string& damage) {
  static const uint8_t kFromLeft[3] = {0xFF, 0, 0};
  Bytes out;
  for (int lb : {3, 4})
    for (int rb : {3, 4})
      for (int w : kPictureWidths) {
        const Guarded l(static_cast<size_t>(w) * lb, kPictureRows, 40 + w),
            r(static_cast<size_t>(w) * rb, kPictureRows, 41 + w);
        Guarded dst(static_cast<size_t>(w) * lb, kPictureRows, 0);
        for (int y = 0; y < kPictureRows; ++y)
          kernels::AnaglyphRow(l.Row(y), lb, r.Row(y), rb, dst.Row(y), w, kFromLeft,
                               y % 2 ? kernels::GreyMultiplier(3) : 0, y % 3 ? kernels::GreyMultiplier(3) : 0);
        dst.Collect("anaglyph", out, damage);
      }
  return out;
}

Bytes ChannelSumsPicture(std::string& damage) {
  Bytes out;
  for (int bpp : {3, 4})
    for (int w : kPictureWidths) {
      const Guarded p(static_cast<size_t>(w) * bpp, kPictureRows, 50 + w);
      uint64_t sums[3] = {0, 0, 0};
      for (int y = 0; y < kPictureRows; ++y) kernels::ChannelSumsRow(p.Row(y), bpp, w, sums);
      Append(out, sums, 3);
      p.Collect("summed", out, damage);
    }
  return out;
}

Bytes YuvPicture(std::string& damage) {
  Bytes out;
  for (int bpp : {3, 4})
    for (int w : kPictureWidths)
      for (int h : {kPictureRows, kPictureRows + 1}) {
        const Guarded src(static_cast<size_t>(w) * bpp, h, 60 + w);
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        Guarded y(static_cast<size_t>(w), h, 0), u(static_cast<size_t>(cw), ch, 0), v(static_cast<size_t>(cw), ch, 0);
        uint8_t* const planes[3] = {y.Row(0), u.Row(0), v.Row(0)};
        const int strides[3] = {static_cast<int>(y.Stride()), static_cast<int>(u.Stride()), static_cast<int>(v.Stride())};
        RgbToYuv420(src.Row(0), static_cast<int>(src.Stride()), bpp, w, h, planes, strides);
        y.Collect("Y plane", out, damage);
        u.Collect("U plane", out, damage);
        v.Collect("V plane", out, damage);
      }
  return out;
}

Bytes EdgeGreyPicture(std::string& damage) {
  Bytes out;
  for (int bpp : {3, 4})
    for (int w : kPictureWidths) {
      // The kernel may read 64 bytes past its rows: the guard after each.
      const Guarded a(static_cast<size_t>(w) * bpp, kPictureRows, 70 + w), b(static_cast<size_t>(w) * bpp, kPictureRows, 71 + w);
      Guarded g(static_cast<size_t>(w), kPictureRows, 0);
      for (int y = 0; y < kPictureRows; ++y) edges::kGreyRowForms(a.Row(y), b.Row(y), g.Row(y), w, bpp);
      g.Collect("grey", out, damage);
    }
  return out;
}

Bytes EdgeThresholdPicture(std::string& damage) {
  Bytes out;
  for (int bpp : {3, 4})
    for (int w : kPictureWidths) {
      Guarded s(static_cast<size_t>(w), kPictureRows, 80 + w);
      for (int y = 0; y < kPictureRows; ++y)
        for (int x = 0; x < w; ++x) s.Row(y)[x] %= 24;  // around the threshold
      Guarded d(static_cast<size_t>(w) * bpp, kPictureRows, 81 + w);
      for (int y = 0; y < kPictureRows; ++y) edges::kThresholdRowForms(s.Row(y), d.Row(y), w, bpp);
      d.Collect("thresholded", out, damage);
    }
  return out;
}

Bytes MapRowPicture(std::string& damage) {
  const Bytes table = Noise(256, 90);
  Bytes out;
  for (int bpp : {3, 4})
    for (int w : kPictureWidths) {
      Guarded p(static_cast<size_t>(w) * bpp, kPictureRows, 91 + w);
      for (int y = 0; y < kPictureRows; ++y) kMapRowForms(p.Row(y), w, bpp, table.data());
      p.Collect("mapped", out, damage);
    }
  return out;
}

// MatchCase's pictures in guarded rows.
Bytes MatchPicture(std::string& damage) {
  Bytes out;
  for (int c = 0; c < static_cast<int>(std::size(kMatchSizes)); ++c) {
    const MatchSize& k = kMatchSizes[c];
    const size_t rowBytes = static_cast<size_t>(k.w) * k.channels;
    Image guidePicture, depthPicture;
    MatchPictures(c, guidePicture, depthPicture);
    Guarded guide(rowBytes, k.h, 0), depth(rowBytes, k.h, 0);
    for (int y = 0; y < k.h; ++y) {
      std::memcpy(guide.Row(y), guidePicture.Row(y), rowBytes);
      std::memcpy(depth.Row(y), depthPicture.Row(y), rowBytes);
    }
    // The result may be a new picture of the image (the row walk writes a
    // copy and hands it over) or the rows in place (the column walks).
    Image depthImage = depth.AsImage(k.w, k.channels);
    MatchDepthMap(guide.AsImage(k.w, k.channels), depthImage, k.option, true);
    AppendImage(out, depthImage);
    depth.Guards("matched depth", damage);
    guide.Guards("guide", damage);
  }
  return out;
}

Bytes FillHolesPicture(std::string& damage) {
  Bytes out;
  for (int channels : {3, 4})
    for (int w : kPictureWidths) {
      Guarded img(static_cast<size_t>(w) * channels, kPictureRows, 110 + w),
          depth(static_cast<size_t>(w) * channels, kPictureRows, 111 + w);
      Make3DSettings s;
      s.magnitude = 6.0f;
      RenderBuffers buf;
      WarpToBuffers(img.AsImage(w, channels), depth.AsImage(w, channels), s, buf);
      FillBlanks(buf, 255);
      Append(out, buf.colour.data(), buf.colour.size());
      Append(out, buf.weight.data(), buf.weight.size());
      img.Collect("picture", out, damage);
      depth.Collect("depth", out, damage);
    }
  return out;
}

Bytes YccPlanesPicture(std::string& damage) {
  Bytes out;
  for (int bpp : {3, 4})
    for (int w : kPictureWidths) {
      const Guarded src(static_cast<size_t>(w) * bpp, kPictureRows, 120 + w);
      Guarded y(static_cast<size_t>(w), kPictureRows, 0), cb(static_cast<size_t>(w), kPictureRows, 0),
          cr(static_cast<size_t>(w), kPictureRows, 0);
      for (int r = 0; r < kPictureRows; ++r) ycbcr::RowToPlanes(src.Row(r), bpp, w, y.Row(r), cb.Row(r), cr.Row(r));
      y.Collect("Y", out, damage);
      cb.Collect("Cb", out, damage);
      cr.Collect("Cr", out, damage);
    }
  return out;
}

Bytes JpegPicture(std::string& damage) {
  Bytes out;
  for (int channels : {3, 4})
    for (int w : kPictureWidths) {
      const Guarded src(static_cast<size_t>(w) * channels, kPictureRows, 130 + w);
      Bytes jpeg(JpegEncodeBound(w, kPictureRows));
      jpeg.resize(EncodeJpegRgb(w, kPictureRows, src.Row(0), src.Stride(), channels, jpeg.data(), jpeg.size()));
      out.insert(out.end(), jpeg.begin(), jpeg.end());
      src.Collect("source", out, damage);
    }
  return out;
}

const std::vector<Check>& Checks() {
  static const std::vector<Check> checks = {
      {"depth.sad", static_cast<int>(std::size(kLengths)), SadCase, SadPicture},
      {"convolution.whole_row", static_cast<int>(std::size(kLengths)), [](int c) { return InteriorRowCase(c, true); },
       [](std::string& d) { return InteriorRowPicture(d, true); }},
      {"convolution.split_row", static_cast<int>(std::size(kLengths)), [](int c) { return InteriorRowCase(c, false); },
       [](std::string& d) { return InteriorRowPicture(d, false); }},
      {"rotate.rows", 6, RotateCase, RotatePicture},
      {"stereo.anaglyph_row", static_cast<int>(std::size(kLengths)), AnaglyphCase, AnaglyphPicture},
      {"stereo.channel_sums_row", static_cast<int>(std::size(kLengths)), ChannelSumsCase, ChannelSumsPicture},
      {"yuv.row_pair", static_cast<int>(std::size(kLengths)), YuvCase, YuvPicture},
      {"edges.grey_row", static_cast<int>(std::size(kLengths)), EdgeGreyCase, EdgeGreyPicture},
      {"tone.map_row", static_cast<int>(std::size(kLengths)), MapRowCase, MapRowPicture},
      {"edges.threshold_row", static_cast<int>(std::size(kLengths)), EdgeThresholdCase, EdgeThresholdPicture},
      {"depth.match_walk", static_cast<int>(std::size(kMatchSizes)), MatchCase, MatchPicture},
      {"depth.fill_holes", 6, FillHolesCase, FillHolesPicture},
      {"ycbcr.row_planes", static_cast<int>(std::size(kLengths)), YccPlanesCase, YccPlanesPicture},
      {"jpeg.block_row", static_cast<int>(std::size(kLengths)), JpegBlockRowCase, JpegPicture},
  };
  return checks;
}

TEST(KernelHarness, EveryFamilyHasACheckAndEveryCheckAFamily) {
  for (const cpu::FamilyBase* family : cpu::Families()) {
    bool found = false;
    // Wrapping one side in std::string compares the text; two C strings would be compared by
    // address.
    for (const Check& check : Checks()) found = found || family->Name() == std::string(check.family);
    EXPECT_TRUE(found) << "no check for kernel family " << family->Name();
  }
  // The reverse direction catches a check whose family was renamed or removed.
  for (const Check& check : Checks()) EXPECT_NE(cpu::FindFamily(check.family), nullptr) << check.family;
}

// One test per form of every family, so a form this CPU cannot run shows
// as skipped, with what it lacks, instead of passing unseen.
struct FormOf {
  const Check* check;
  int form;
};

std::vector<FormOf> EveryForm() {
  std::vector<FormOf> forms;
  for (const Check& check : Checks())
    if (const cpu::FamilyBase* family = cpu::FindFamily(check.family))
      for (int i = 0; i < family->Count(); ++i) forms.push_back({&check, i});
  return forms;
}

std::string FormTestName(const testing::TestParamInfo<FormOf>& info) {
  std::string name = std::string(info.param.check->family) + "_" +
                     cpu::FindFamily(info.param.check->family)->FormName(info.param.form);
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

void PrintTo(const FormOf& f, std::ostream* os) {
  *os << f.check->family << " form " << cpu::FindFamily(f.check->family)->FormName(f.form);
}

class KernelForm : public testing::TestWithParam<FormOf> {};

TEST_P(KernelForm, GivesTheReferenceBytesAndKeepsToItsRows) {
  const Check& check = *GetParam().check;
  const int form = GetParam().form;
  const cpu::FamilyBase& family = *cpu::FindFamily(check.family);
  const cpu::Features needs = family.FormNeeds(form);
  if (!cpu::Supports(needs))
    GTEST_SKIP() << check.family << " form " << family.FormName(form) << " needs "
                 << cpu::FeatureNames(needs & ~cpu::Detected()) << ", which this CPU lacks";
  auto report = [&](const char* what, const Bytes& got, const Bytes& reference) {
    if (got == reference) return;
    size_t at = 0;
    while (at < got.size() && at < reference.size() && got[at] == reference[at]) ++at;
    ADD_FAILURE() << check.family << " form " << family.FormName(form) << " (" << cpu::FeatureNames(needs) << ") "
                  << what << ": " << got.size() << " vs " << reference.size() << " bytes, first difference at byte "
                  << at;
  };
  for (int c = 0; form != 0 && c < check.cases; ++c) {
    Bytes reference;
    {
      const cpu::FamilyBase::Force forced(family, 0);
      reference = check.run(c);
    }
    ASSERT_FALSE(reference.empty()) << check.family << " case " << c;
    const cpu::FamilyBase::Force forced(family, form);
    report(("case " + std::to_string(c)).c_str(), check.run(c), reference);
  }
  // Whole pictures: the reference itself must keep to its rows too.
  std::string referenceDamage, damage;
  Bytes reference;
  {
    const cpu::FamilyBase::Force forced(family, 0);
    reference = check.picture(referenceDamage);
  }
  const cpu::FamilyBase::Force forced(family, form);
  const Bytes got = check.picture(damage);
  EXPECT_EQ(damage, "") << check.family << " form " << family.FormName(form);
  if (form != 0) {
    EXPECT_EQ(referenceDamage, "") << check.family << " reference";
    report("whole pictures", got, reference);
  }
}

INSTANTIATE_TEST_SUITE_P(Families, KernelForm, testing::ValuesIn(EveryForm()), FormTestName);

TEST(KernelHarness, SomeFormBeyondTheReferencesRunsHere) {
  int runnable = 0;
  for (const cpu::FamilyBase* family : cpu::Families()) runnable += static_cast<int>(family->Runnable().size()) - 1;
  EXPECT_GT(runnable, 0) << "no form beyond the references runs on this CPU";
}

}  // namespace
}  // namespace vist
