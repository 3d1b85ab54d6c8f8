#include "processing/geometric.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "image/image.h"
#include "platform/cpu_kernels.h"
#include "platform/log.h"
#include "platform/parallel.h"
#include "processing/pixel_ops.h"

namespace vist {

void DoubleVertically(Image& img) {
  if (!img.IsEmpty()) img.Scale(img.Width(), 2 * img.Height(), false);
}

void HalveVertically(Image& img) {
  if (!img.IsEmpty()) img.Scale(img.Width(), img.Height() / 2, false);
}

namespace {

// Replaces img by its w x h rectangle at (x, y). A rectangle that does not fit
// leaves the picture as it was: losing the user's image would be worse than
// an alignment that did not happen.
void CutTo(Image& img, int w, int h, int x, int y) {
  if (img.IsEmpty()) {
    Log("***empty image passed into CopyFromImage.\n");
    return;
  }
  Image::CopyFromImagePart(img, img, w, h, x, y);
}

}  // namespace

void AlignHorizontally(Image& left, Image& right, int offset) {
  const int a = std::abs(offset);
  const int w = std::max(1, std::min(left.Width(), right.Width()) - a);
  const int h = std::min(left.Height(), right.Height());
  Image& shifted = offset < 0 ? left : right;
  Image& kept = offset < 0 ? right : left;
  // An offset as wide as the picture leaves one column: the last one there is.
  CutTo(shifted, w, h, std::min(a, std::max(0, shifted.Width() - w)), 0);
  CutTo(kept, w, h, 0, 0);
}

void AlignVertically(Image& left, Image& right, int offset) {
  const int a = std::abs(offset);
  const int w = std::min(left.Width(), right.Width());
  const int h = std::max(1, std::min(left.Height(), right.Height()) - a);
  Image& shifted = offset < 0 ? left : right;
  Image& kept = offset < 0 ? right : left;
  CutTo(shifted, w, h, 0, std::min(a, std::max(0, shifted.Height() - h)));
  CutTo(kept, w, h, 0, 0);
}

namespace {

struct RotateGeometry {
  float s, c;
  int l, o, cx, cy, w, h;
};

RotateGeometry GeometryOf(const Image& img, float degrees) {
  RotateGeometry g;
  const float phi = 1.570795f - degrees * 3.14159f * 0.0055555557f;
  g.s = std::sin(phi);
  g.c = std::cos(phi);
  g.w = img.Width();
  g.h = img.Height();
  g.l = g.w - 1;
  g.o = g.h - 1;
  g.cx = g.l / 2;
  g.cy = g.o / 2;
  return g;
}

// One destination pixel of the rotation: the general rule, edges included.
inline void RotatePixel(const Image& src, const RotateGeometry& g, int bpp, float sx, float sy, uint8_t* d) {
  // floor, not truncation: just left of or above the picture the neighbour
  // inside must get the weight, not the one beyond it with a negative weight.
  const int ix = static_cast<int>(std::floor(sx)), iy = static_cast<int>(std::floor(sy));
  const float fx = sx - ix, fy = sy - iy;
  if (sx >= 0 && sx < g.l && sy >= 0 && sy < g.o) {
    const uint8_t* p00 = src.Row(iy) + ix * bpp;
    const uint8_t* p01 = src.Row(iy + 1) + ix * bpp;
    for (int ch = 0; ch < 3; ++ch) {
      float v = p00[ch] * (1 - fx) * (1 - fy) + p01[ch] * (1 - fx) * fy + p00[bpp + ch] * fx * (1 - fy) +
                p01[bpp + ch] * fx * fy;
      d[ch] = ClampTrunc(v);
    }
    return;
  }
  if (sx <= -1 || sy <= -1 || sy >= g.h || sx >= g.w) {
    d[0] = d[1] = d[2] = 0;
    return;
  }
  // Part of the 2 x 2 neighbourhood lies outside: sum only the terms inside.
  const bool t00 = sx >= 0 && sy >= 0, t01 = sx >= 0 && sy < g.o;
  const bool t10 = sx < g.l && sy >= 0, t11 = sx < g.l && sy < g.o;
  for (int ch = 0; ch < 3; ++ch) {
    float v = 0;
    if (t00) v += src.Row(iy)[ix * bpp + ch] * (1 - fx) * (1 - fy);
    if (t01) v += src.Row(iy + 1)[ix * bpp + ch] * (1 - fx) * fy;
    if (t10) v += src.Row(iy)[(ix + 1) * bpp + ch] * fx * (1 - fy);
    if (t11) v += src.Row(iy + 1)[(ix + 1) * bpp + ch] * fx * fy;
    d[ch] = ClampTrunc(v);
  }
}

}  // namespace

bool RotateImageReference(Image& img, float degrees) {
  if (img.IsEmpty()) return false;
  Image src;
  if (!src.CopyFrom(img)) return false;
  const RotateGeometry g = GeometryOf(img, degrees);
  const int bpp = img.BytesPerPixel();
  for (int y = 0; y <= g.o; ++y) {
    for (int x = 0; x <= g.l; ++x) {
      const float v = static_cast<float>(x - g.cx), a = static_cast<float>(y - g.cy);
      const float sx = a * g.c + v * g.s + g.cx;
      const float sy = a * g.s + g.cy - v * g.c;
      RotatePixel(src, g, bpp, sx, sy, img.Row(y) + x * bpp);
    }
  }
  return true;
}

namespace {

// Destination pixels staged at a time: the lane arrays stay in the L1 cache.
constexpr int kRotateBlock = 128;

// The bilinear sums of the run [f, e) of one block, every pixel strictly
// inside (0 <= sx < l, 0 <= sy < o), for 3 or 4 bytes per pixel on a
// little-endian machine. Per pixel, four 32-bit loads fetch the 2 x 2
// neighbourhood (at p: the left pixel and a byte beyond it, which exists since
// ix + 1 <= l; at p + bpp - 1: the right pixel in the top three bytes); the
// arithmetic then runs in lanes, term by term as RotatePixel writes it.
struct RotateStage {
  alignas(32) float sx[kRotateBlock], sy[kRotateBlock], fx[kRotateBlock], fy[kRotateBlock];
  alignas(32) int32_t ix[kRotateBlock], iy[kRotateBlock];
  alignas(32) uint32_t quad[4][kRotateBlock];
  alignas(32) int32_t out[3][kRotateBlock];
};

__attribute__((always_inline)) inline void RotateInteriorRun(const uint8_t* base, size_t stride, int bpp, RotateStage& st, int f, int e,
                              uint8_t* d) {
  using namespace lanes;
  // Whole lane groups around the run; the lanes outside it compute values
  // nobody stores.
  const int k0 = f & ~7, k1 = (e + 7) & ~7;
  for (int k = k0; k < k1; k += 8) {
    F8 sx, sy;
    Load(sx, st.sx + k);
    Load(sy, st.sy + k);
    // Inside the picture sx, sy >= 0: truncation is the floor.
    const I8 ix = __builtin_convertvector(sx, I8), iy = __builtin_convertvector(sy, I8);
    Store(st.ix + k, ix);
    Store(st.iy + k, iy);
    Store(st.fx + k, sx - __builtin_convertvector(ix, F8));
    Store(st.fy + k, sy - __builtin_convertvector(iy, F8));
  }
  for (int k = f; k < e; ++k) {
    const uint8_t* p = base + static_cast<size_t>(st.iy[k]) * stride + static_cast<size_t>(st.ix[k]) * bpp;
    std::memcpy(&st.quad[0][k], p, 4);
    std::memcpy(&st.quad[1][k], p + bpp - 1, 4);
    std::memcpy(&st.quad[2][k], p + stride, 4);
    std::memcpy(&st.quad[3][k], p + stride + bpp - 1, 4);
  }
  const U8 byte = U8{} + 255u;
  for (int k = k0; k < k1; k += 8) {
    F8 fx, fy;
    Load(fx, st.fx + k);
    Load(fy, st.fy + k);
    const F8 gx = 1 - fx, gy = 1 - fy;
    U8 top, topRight, bottom, bottomRight;
    Load(top, st.quad[0] + k);
    Load(topRight, st.quad[1] + k);
    Load(bottom, st.quad[2] + k);
    Load(bottomRight, st.quad[3] + k);
    for (int ch = 0; ch < 3; ++ch) {
#define VIST_LEVEL(q, shift) __builtin_convertvector(__builtin_convertvector(((q) >> (shift)) & byte, I8), F8)
      const F8 p00 = VIST_LEVEL(top, 8 * ch), p01 = VIST_LEVEL(bottom, 8 * ch);
      const F8 p10 = VIST_LEVEL(topRight, 8 * ch + 8), p11 = VIST_LEVEL(bottomRight, 8 * ch + 8);
#undef VIST_LEVEL
      F8 v = p00 * gx * gy + p01 * gx * fy + p10 * fx * gy + p11 * fx * fy;
      v = v > 0 ? v : F8{};  // ClampTrunc (NaN cannot occur inside)
      v = v < 255 ? v : F8{} + 255;
      Store(st.out[ch] + k, __builtin_convertvector(v, I8));
    }
  }
  for (int k = f; k < e; ++k) {
    uint8_t* q = d + static_cast<size_t>(k) * bpp;
    q[0] = static_cast<uint8_t>(st.out[0][k]);
    q[1] = static_cast<uint8_t>(st.out[1][k]);
    q[2] = static_cast<uint8_t>(st.out[2][k]);
  }
}

// Rows [y0, y1) of the rotation of src into dst (same size and layout).
// Positions are computed per pixel exactly as the rule groups them (a running
// increment would drift from it in the last bit); the pixels whose whole
// neighbourhood lies inside go through the staged lanes, the ring around the
// picture and the uncovered corners through RotatePixel.
__attribute__((always_inline)) inline void RotateRows(const Image& src, Image& dst, const RotateGeometry& g, int y0,
                                                     int y1) {
  using namespace lanes;
  const int bpp = src.BytesPerPixel();
  const uint8_t* base = src.Pixels();
  const size_t stride = static_cast<size_t>(src.RowStride());
  uint8_t* dbase = dst.Pixels();
  const size_t dstride = static_cast<size_t>(dst.RowStride());
  const bool staged = (bpp == 3 || bpp == 4) && std::endian::native == std::endian::little;
  const float lf = static_cast<float>(g.l), of = static_cast<float>(g.o);
  const F8 s = F8{} + g.s, c = F8{} + g.c, cx = F8{} + static_cast<float>(g.cx);
  const I8 iota = {0, 1, 2, 3, 4, 5, 6, 7};
  auto st = std::make_unique<RotateStage>();
  for (int y = y0; y < y1; ++y) {
    const float a = static_cast<float>(y - g.cy);
    const F8 ac = F8{} + a * g.c, asy = F8{} + (a * g.s + static_cast<float>(g.cy));
    uint8_t* drow = dbase + static_cast<size_t>(y) * dstride;
    for (int xb = 0; xb < g.w; xb += kRotateBlock) {
      const int n = std::min(kRotateBlock, g.w - xb);
      for (int k = 0; k < n; k += 8) {
        const F8 v = __builtin_convertvector(iota + (xb + k - g.cx), F8);
        Store(st->sx + k, ac + v * s + cx);
        Store(st->sy + k, asy - v * c);
      }
      // The inside pixels of a row form one run (sx and sy are monotonic in
      // x); should rounding ever break the run up, the block takes the
      // general path.
      int first = -1, last = -1, count = 0;
      for (int k = 0; k < n; ++k) {
        const float sx = st->sx[k], sy = st->sy[k];
        if (sx >= 0 && sx < lf && sy >= 0 && sy < of) {
          if (first < 0) first = k;
          last = k;
          ++count;
        }
      }
      int f = 0, e = 0;
      if (staged && count > 0 && count == last - first + 1) {
        f = first;
        e = last + 1;
      }
      uint8_t* d = drow + static_cast<size_t>(xb) * bpp;
      for (int k = 0; k < f; ++k) RotatePixel(src, g, bpp, st->sx[k], st->sy[k], d + static_cast<size_t>(k) * bpp);
      for (int k = e; k < n; ++k) RotatePixel(src, g, bpp, st->sx[k], st->sy[k], d + static_cast<size_t>(k) * bpp);
      if (e > f) RotateInteriorRun(base, stride, bpp, *st, f, e, d);
    }
  }
}

// Its kernel table: the same source for the base target and for AVX2.
using RotateRowsFn = void (*)(const Image& src, Image& dst, const RotateGeometry& g, int y0, int y1);
void RotateRowsPlain(const Image& src, Image& dst, const RotateGeometry& g, int y0, int y1) {
  RotateRows(src, dst, g, y0, y1);
}
#ifdef VIST_CPU_X86
__attribute__((target("avx2"))) void RotateRowsAvx2(const Image& src, Image& dst, const RotateGeometry& g, int y0,
                                                    int y1) {
  RotateRows(src, dst, g, y0, y1);
}
#endif
constexpr cpu::Form<RotateRowsFn> kRotateRowsTable[] = {
    {"plain", 0, RotateRowsPlain},
#ifdef VIST_CPU_X86
    {"avx2", cpu::kAvx2, RotateRowsAvx2},
#endif
};
constinit const cpu::Family<RotateRowsFn> kRotateRowsForms("rotate.rows", kRotateRowsTable);
[[maybe_unused]] const bool kListed = cpu::List(kRotateRowsForms);

}  // namespace

bool RotateImageInto(const Image& src, Image& dst, float degrees) {
  if (src.IsEmpty() || src.Pixels() == dst.Pixels()) return false;
  if (dst.Width() != src.Width() || dst.Height() != src.Height() || dst.BytesPerPixel() != src.BytesPerPixel()) {
    if (!dst.CopyFrom(src)) return false;
  }
  const RotateGeometry g = GeometryOf(src, degrees);
  ParallelRows(g.h, [&](int y0, int y1) { kRotateRowsForms(src, dst, g, y0, y1); });
  return true;
}

bool RotateImage(Image& img, float degrees) {
  if (img.IsEmpty()) return false;
  Image src;
  if (!src.CopyFrom(img)) return false;
  return RotateImageInto(src, img, degrees);
}

void ScaleImagePercent(Image& img, float percent, bool fast, CancelToken cancel) {
  const float f = percent * 0.01f;
  // Sizes past int cannot be made anyway; keep the conversion defined.
  const auto size = [f](int n) { return static_cast<int>(std::clamp(n * f, -1e9f, 1e9f)); };
  img.Scale(size(img.Width()), size(img.Height()), fast, cancel);
}

bool ConvergeImage(Image& img, float factor) {
  if (img.IsEmpty()) return false;
  Image copy;
  if (!copy.CopyFrom(img)) return false;
  const bool mirrored = factor < 0;
  if (mirrored) {
    copy.Flip(true);
    img.Flip(true);  // the result is written mirrored and turned back at the end
    factor = -factor;
  }
  const int w = img.Width(), bpp = img.BytesPerPixel();
  // Every row samples the same columns: work the sampling out once.
  struct Tap {
    int f0, f1;
    float t;
  };
  std::vector<Tap> taps(w);
  const float span = static_cast<float>(w) * factor + 10000.0f;
  for (int j = 0; j < w; ++j) {
    float u = static_cast<float>(j) / (static_cast<float>(j) * factor + 10000.0f) * span;
    // Beyond the last column (not only at W) the right tap would fall off the row.
    if (u > w - 1) u = static_cast<float>(w - 1);
    // Also NaN, from a factor a filter set file can carry: a NaN tap index
    // would read anywhere.
    if (!(u >= 0)) u = 0;
    const float f0 = std::floor(u), f1 = std::ceil(u);
    taps[j] = {static_cast<int>(f0), static_cast<int>(f1), u - f0};
  }
  ParallelRows(img.Height(), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const uint8_t* s = copy.Row(y);
      uint8_t* d = img.Row(y);
      for (int j = 0; j < w; ++j, d += bpp) {
        const Tap& tp = taps[j];
        for (int ch = 0; ch < 3; ++ch)
          d[ch] = static_cast<uint8_t>(static_cast<int>(s[tp.f1 * bpp + ch] * tp.t + s[tp.f0 * bpp + ch] * (1 - tp.t)));
      }
    }
  });
  if (mirrored) img.Flip(true);
  return true;
}

void CropImages(Image& left, Image& right, int leftBorder, int rightBorder, int topBorder, int bottomBorder) {
  const int w = left.Width() - rightBorder - leftBorder;
  const int h = left.Height() - bottomBorder - topBorder;
  CutTo(left, w, h, leftBorder, topBorder);
  CutTo(right, w, h, leftBorder, topBorder);
}

bool PadImage(Image& img, int width, int height) { return img.CentredCanvas(width, height); }

bool SmartPadImage(Image& img, int width, int height, bool fast) { return img.ScaleToFit(width, height, fast); }

void CropToSameSize(Image& left, Image& right) {
  if (left.Width() == right.Width() && left.Height() == right.Height()) return;
  const int w = std::min(left.Width(), right.Width()), h = std::min(left.Height(), right.Height());
  for (Image* img : {&left, &right})
    if (img->Width() > w || img->Height() > h) CutTo(*img, w, h, (img->Width() - w) / 2, (img->Height() - h) / 2);
}

}  // namespace vist
