#include "processing/edges.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "image/image.h"
#include "platform/parallel.h"
#include "processing/building_blocks.h"
#include "processing/convolution.h"

namespace vist {

namespace edges {

namespace {

void GreyRowPlain(const uint8_t* a, const uint8_t* b, uint8_t* g, int w, int bpp) {
  for (int x = 0; x < w; ++x) {
    const uint8_t* pa = a + x * bpp;
    const uint8_t* pb = b + x * bpp;
    g[x] = static_cast<uint8_t>((((pa[0] + pb[0]) >> 1) + ((pa[1] + pb[1]) >> 1) + ((pa[2] + pb[2]) >> 1)) / 3);
  }
}

void ThresholdRowPlain(const uint8_t* s, uint8_t* d, int w, int bpp) {
  for (int x = 0; x < w; ++x, d += bpp) d[0] = d[1] = d[2] = s[x] > 10 ? 255 : 0;
}

#ifdef VIST_CPU_X86
// Sixteen pixels at a time: the channels picked out of 48 (or 64) bytes by
// shuffles. floor(s / 3) = (s x 21846) >> 16 exactly for s <= 765.
typedef uint8_t B16 __attribute__((vector_size(16)));
typedef uint8_t B64 __attribute__((vector_size(64)));
typedef uint32_t U32x16 __attribute__((vector_size(64)));

template <int BPP>
__attribute__((always_inline)) inline void GreyLanes(const uint8_t* a, const uint8_t* b, uint8_t* g, int w) {
  int x = 0;
  for (; x + 16 <= w; x += 16) {
    B64 va, vb;
    std::memcpy(&va, a + x * BPP, 64);
    std::memcpy(&vb, b + x * BPP, 64);
    const B64 m = (va & vb) + ((va ^ vb) >> 1);  // (a + b) >> 1 without overflow
    B16 c0, c1, c2;
    if constexpr (BPP == 3) {
      c0 = __builtin_shufflevector(m, m, 0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45);
      c1 = __builtin_shufflevector(m, m, 1, 4, 7, 10, 13, 16, 19, 22, 25, 28, 31, 34, 37, 40, 43, 46);
      c2 = __builtin_shufflevector(m, m, 2, 5, 8, 11, 14, 17, 20, 23, 26, 29, 32, 35, 38, 41, 44, 47);
    } else {
      c0 = __builtin_shufflevector(m, m, 0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60);
      c1 = __builtin_shufflevector(m, m, 1, 5, 9, 13, 17, 21, 25, 29, 33, 37, 41, 45, 49, 53, 57, 61);
      c2 = __builtin_shufflevector(m, m, 2, 6, 10, 14, 18, 22, 26, 30, 34, 38, 42, 46, 50, 54, 58, 62);
    }
    const U32x16 sum = __builtin_convertvector(c0, U32x16) + __builtin_convertvector(c1, U32x16) +
                       __builtin_convertvector(c2, U32x16);
    const B16 grey = __builtin_convertvector((sum * 21846u) >> 16, B16);
    std::memcpy(g + x, &grey, 16);
  }
  GreyRowPlain(a + x * BPP, b + x * BPP, g + x, w - x, BPP);
}

template <int BPP>
__attribute__((always_inline)) inline void ThresholdLanes(const uint8_t* s, uint8_t* d, int w) {
  [[maybe_unused]] B64 alpha = {};  // the fourth bytes, which stay
  for (int i = 3; i < 64; i += 4) alpha[i] = 0xFF;
  int x = 0;
  for (; x + 16 <= w; x += 16) {
    B16 v;
    std::memcpy(&v, s + x, 16);
    const B16 t = (B16)(v > 10);
    if constexpr (BPP == 3) {
      const B64 e = __builtin_shufflevector(t, t, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7,
                                            7, 8, 8, 8, 9, 9, 9, 10, 10, 10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14,
                                            14, 14, 15, 15, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
      std::memcpy(d + x * 3, &e, 48);
    } else {
      const B64 e = __builtin_shufflevector(t, t, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5,
                                            5, 5, 6, 6, 6, 6, 7, 7, 7, 7, 8, 8, 8, 8, 9, 9, 9, 9, 10, 10, 10, 10, 11,
                                            11, 11, 11, 12, 12, 12, 12, 13, 13, 13, 13, 14, 14, 14, 14, 15, 15, 15, 15);
      B64 old;
      std::memcpy(&old, d + x * 4, 64);
      const B64 out = (old & alpha) | (e & ~alpha);
      std::memcpy(d + x * 4, &out, 64);
    }
  }
  ThresholdRowPlain(s + x, d + x * BPP, w - x, BPP);
}

__attribute__((target("avx2"))) void GreyRowAvx2(const uint8_t* a, const uint8_t* b, uint8_t* g, int w, int bpp) {
  if (bpp == 3) GreyLanes<3>(a, b, g, w);
  else GreyLanes<4>(a, b, g, w);
}

__attribute__((target("avx2"))) void ThresholdRowAvx2(const uint8_t* s, uint8_t* d, int w, int bpp) {
  if (bpp == 3) ThresholdLanes<3>(s, d, w);
  else ThresholdLanes<4>(s, d, w);
}
#endif

constexpr cpu::Form<GreyRowFn> kGreyRowTable[] = {
    {"plain", 0, GreyRowPlain},
#ifdef VIST_CPU_X86
    {"lanes-avx2", cpu::kAvx2, GreyRowAvx2},
#endif
};
constexpr cpu::Form<ThresholdRowFn> kThresholdRowTable[] = {
    {"plain", 0, ThresholdRowPlain},
#ifdef VIST_CPU_X86
    {"lanes-avx2", cpu::kAvx2, ThresholdRowAvx2},
#endif
};

}  // namespace

constinit const cpu::Family<GreyRowFn> kGreyRowForms("edges.grey_row", kGreyRowTable);
constinit const cpu::Family<ThresholdRowFn> kThresholdRowForms("edges.threshold_row", kThresholdRowTable);

namespace {
[[maybe_unused]] const bool kListed = cpu::List(kGreyRowForms) && cpu::List(kThresholdRowForms);
}  // namespace

}  // namespace edges

namespace {

using convolution::ConvolvePlan;
using convolution::ConvolveRow;
using convolution::Plane;

const std::array<float, 9> kEdgesAcross = {-1, 0, 1, -2, 0, 2, -1, 0, 1};
const std::array<float, 9> kEdgesDown = {1, 2, 1, 0, 0, 0, -1, -2, -1};
const std::array<float, 9> kSharpen = {-1, -1, -1, -1, 10, -1, -1, -1, -1};

// The steps of FindEdgesReference without a picture between them: per row
// both edge passes, their mean ((a + b) / 2 exactly: halves of bytes are
// exact in double) and the mean grey make one grey row; the sharpening pass
// sees three equal channels, so it runs once on the grey rows (the edge rule
// picks the same neighbours per pixel). Each sharpened row goes to
// emit(y, row) for the threshold, which may write the picture's row y.
//
// The work goes in bands of rows, each with its grey rows in a buffer that
// stays in cache. Grey row r reads picture rows r - 2 .. r + 2 (the edge
// pixels reach two rows) and sharpened row y reads grey rows y - 2 .. y + 2,
// so a band makes its grey rows in order and emits row y once grey row y + 2
// is made: every picture row it reads afterwards lies below y. The four grey
// rows about each boundary between bands read rows of both bands; they are
// made before any band starts.
template <typename Emit>
void EdgeRows(const Image& img, Emit&& emit) {
  const Plane src(img);
  const int w = src.w, h = src.h, bpp = src.bpp;
  const size_t wb = static_cast<size_t>(w);
  const ConvolvePlan across(kEdgesAcross, true, false), down(kEdgesDown, true, false);
  const auto greyRow = [&](int r, uint8_t* a, uint8_t* b, uint8_t* g) {
    ConvolveRow(src, r, across, a);
    ConvolveRow(src, r, down, b);
    edges::kGreyRowForms(a, b, g, w, bpp);
  };
  // Edge rows with the 64 bytes the grey kernel may read past them.
  const size_t edgeRowBytes = wb * bpp + 64;
  const int bandRows = std::max(32, (h + 7) / 8), bands = (h + bandRows - 1) / bandRows;
  // Boundary k (1 .. bands - 1) at row y = k x bandRows: grey rows y - 2 .. y + 1.
  std::vector<uint8_t> shared(wb * 4 * static_cast<size_t>(std::max(bands - 1, 0)));
  ParallelRows(bands - 1, [&](int k0, int k1) {
    std::vector<uint8_t> a(edgeRowBytes), b(edgeRowBytes);
    for (int k = k0 + 1; k < k1 + 1; ++k)
      for (int j = 0; j < 4; ++j) {
        const int r = k * bandRows - 2 + j;
        if (r >= 0 && r < h) greyRow(r, a.data(), b.data(), shared.data() + wb * (4 * static_cast<size_t>(k - 1) + j));
      }
  });
  const ConvolvePlan sharpen(kSharpen, false, true);
  ParallelRows(bands, [&](int band0, int band1) {
    std::vector<uint8_t> a(edgeRowBytes), b(edgeRowBytes), row(wb);
    std::vector<uint8_t> grey(wb * static_cast<size_t>(bandRows + 4));
    for (int k = band0; k < band1; ++k) {
      const int y0 = k * bandRows, y1 = std::min(h, y0 + bandRows);
      // Grey row r of [y0 - 2, y1 + 2): from a boundary copy or made here.
      const auto greyAt = [&](int r) -> uint8_t* {
        if (r < 0 || r >= h) return nullptr;
        if (k > 0 && r < y0 + 2) return shared.data() + wb * (4 * static_cast<size_t>(k - 1) + (r - (y0 - 2)));
        if (k + 1 < bands && r >= y1 - 2) return shared.data() + wb * (4 * static_cast<size_t>(k) + (r - (y1 - 2)));
        return grey.data() + wb * static_cast<size_t>(r - y0 + 2);
      };
      const bool ownTop = k == 0, ownBottom = k + 1 == bands;
      int made = ownTop ? 0 : y0 + 2;  // the next grey row this band makes
      const int lastMade = ownBottom ? h : y1 - 2;
      for (int y = y0; y < y1; ++y) {
        for (; made < std::min(y + 3, lastMade); ++made) greyRow(made, a.data(), b.data(), greyAt(made));
        convolution::NearRows near{{greyAt(y - 2), greyAt(y - 1), greyAt(y), greyAt(y + 1), greyAt(y + 2)}, y, w, h, 1};
        ConvolveRow(near, y, sharpen, row.data());
        emit(y, row.data());
      }
    }
  });
}

}  // namespace

void FindEdges(Image& img) {
  if (img.IsEmpty()) return;
  const int w = img.Width(), bpp = img.BytesPerPixel();
  uint8_t* const dbase = img.Pixels();
  const size_t dstride = static_cast<size_t>(img.RowStride());
  EdgeRows(img, [&](int y, const uint8_t* row) {
    edges::kThresholdRowForms(row, dbase + static_cast<size_t>(y) * dstride, w, bpp);
  });
}

void FindEdgesMask(const Image& img, uint8_t* mask) {
  if (img.IsEmpty()) return;
  const int w = img.Width();
  EdgeRows(img, [&](int y, const uint8_t* row) {
    uint8_t* m = mask + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) m[x] = row[x] > 10 ? 1 : 0;
  });
}

void FindEdgesReference(Image& img) {
  if (img.IsEmpty()) return;
  Image a, bv;
  a.CopyFrom(img);
  bv.CopyFrom(img);
  ConvolveReference(a, kEdgesAcross, true, false);
  ConvolveReference(bv, kEdgesDown, true, false);
  Image::ImgAvg(bv, 0.5, a);
  MeanGrey(a);
  ConvolveReference(a, kSharpen, false, true);
  Threshold(a, 10);
  img = std::move(a);
}

}  // namespace vist
