#include "processing/geometric.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "image/image.h"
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

bool RotateImage(Image& img, float degrees) {
  if (img.IsEmpty()) return false;
  Image src;
  if (!src.CopyFrom(img)) return false;
  const RotateGeometry g = GeometryOf(img, degrees);
  const int bpp = img.BytesPerPixel();
  ParallelRows(g.h, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const float a = static_cast<float>(y - g.cy);
      // The row's terms that do not depend on the column, computed as the rule
      // groups them so the result is the reference's to the bit.
      const float ac = a * g.c, as = a * g.s;
      uint8_t* d = img.Row(y);
      for (int x = 0; x <= g.l; ++x, d += bpp) {
        const float v = static_cast<float>(x - g.cx);
        const float sx = ac + v * g.s + g.cx;
        const float sy = as + g.cy - v * g.c;
        RotatePixel(src, g, bpp, sx, sy, d);
      }
    }
  });
  return true;
}

void ScaleImagePercent(Image& img, float percent, bool fast) {
  const float f = percent * 0.01f;
  // Sizes past int cannot be made anyway; keep the conversion defined.
  const auto size = [f](int n) { return static_cast<int>(std::clamp(n * f, -1e9f, 1e9f)); };
  img.Scale(size(img.Width()), size(img.Height()), fast);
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
