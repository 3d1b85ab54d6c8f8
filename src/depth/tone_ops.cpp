/*
 * Holds the pixel operations that prepare, compare and adjust a pair of pictures: filtering,
 * greys, edge maps, statistics, tone matching, cropping and HSL conversion. They change their
 * images in place and handle the first three bytes of a pixel as the colour channels. FindEdges
 * chains Convolve and MeanGrey, while MatchImages measures both pictures with Stats and lets
 * Transform pull one towards the other. Row work runs in parallel where rows are independent, and
 * results are clamped to 0..255 before they are stored.
 */
#include "depth/tone_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/parallel.h"

namespace vist::depthops {

namespace {

// The cast drops the fraction, so 127.5 is stored as 127.
uint8_t Clamp(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f)); }
uint8_t ClampInt(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

void Convolve(Image& img, const float kernel[9], bool absolute, bool normalise) {
  if (img.IsEmpty()) return;
  // Results go to a second image because each pixel needs its neighbours unfiltered, also when
  // another thread handles the next row. Starting from a copy keeps any fourth byte.
  Image out;
  if (!out.CopyFrom(img)) return;
  const int w = img.Width(), h = img.Height(), bpp = img.BytesPerPixel(), stride = img.RowStride();
  const long n = static_cast<long>(img.DataLength());
  const uint8_t* src = img.Pixels();
  float fullWeight = 0;
  for (int k = 0; k < 9; ++k) fullWeight += std::fabs(kernel[k]);
  // Division comes before the absolute value and the clamp, so a sum beyond 255 can still be
  // scaled into range. A kernel of zeros has weight 0 and skips the division.
  auto finish = [&](float sum, float weight) {
    if (normalise && weight != 0) sum /= weight;
    if (absolute) sum = std::fabs(sum);
    return Clamp(sum);
  };
  ParallelRows(h, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* d = out.Row(y);
      const long base = static_cast<long>(stride) * y;
      for (int x = 0; x < w; ++x) {
        // Away from the first and last rows every neighbour lies in the buffer.
        const bool inside = y > 0 && y < h - 1 && base + static_cast<long>(bpp) * (x + 1) + 2 + stride < n;
        for (int c = 0; c < 3; ++c) {
          float sum = 0, weight = 0;
          const long centre = base + static_cast<long>(bpp) * x + c;
          if (inside) {
            const uint8_t* p = src + centre;
            sum = p[-stride - bpp] * kernel[0] + p[-stride] * kernel[1] + p[-stride + bpp] * kernel[2] +
                  p[-bpp] * kernel[3] + p[0] * kernel[4] + p[bpp] * kernel[5] + p[stride - bpp] * kernel[6] +
                  p[stride] * kernel[7] + p[stride + bpp] * kernel[8];
            weight = fullWeight;
          } else {
            for (int dy = -1; dy <= 1; ++dy)
              for (int dx = -1; dx <= 1; ++dx) {
                const long o = centre + static_cast<long>(bpp) * dx + static_cast<long>(stride) * dy;
                // A neighbour outside the buffer adds neither value nor weight, so a normalised
                // result is scaled by the coefficients actually used.
                if (o < 0 || o >= n) continue;
                const float k = kernel[3 * (dy + 1) + dx + 1];
                sum += src[o] * k;
                weight += std::fabs(k);
              }
          }
          d[x * bpp + c] = finish(sum, weight);
        }
      }
    }
  });
  img = std::move(out);
}

void MeanGrey(Image& img) {
  if (img.IsEmpty()) return;
  const int w = img.Width(), bpp = img.BytesPerPixel();
  ParallelRows(img.Height(), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* p = img.Row(y);
      // The sum is computed in int before any of the three stores, so the assignment chain reads
      // the old channels.
      for (int x = 0; x < w; ++x, p += bpp) p[0] = p[1] = p[2] = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
    }
  });
}

// The weights add up to 1000, so white stays 255; pure green gives 707 x 255 / 1000 = 180.
void LumaGrey(Image& img) {
  if (img.IsEmpty()) return;
  const int w = img.Width(), bpp = img.BytesPerPixel();
  ParallelRows(img.Height(), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* p = img.Row(y);
      for (int x = 0; x < w; ++x, p += bpp)
        p[0] = p[1] = p[2] = static_cast<uint8_t>((222 * p[0] + 707 * p[1] + 71 * p[2]) / 1000);
    }
  });
}

// Turns the picture into a black and white edge map: gradients in both directions are blended,
// greyed, sharpened and cut at a threshold.
void FindEdges(Image& img) {
  if (img.IsEmpty()) return;
  static const float kSobelX[9] = {-1, 0, 1, -2, 0, 2, -1, 0, 1};
  static const float kSobelY[9] = {1, 2, 1, 0, 0, 0, -1, -2, -1};
  static const float kLaplace[9] = {-1, -1, -1, -1, 10, -1, -1, -1, -1};
  Image a, bv;
  if (!a.CopyFrom(img) || !bv.CopyFrom(img)) return;
  // Without normalisation strong gradients saturate: a step from 0 to 255 sums to 1020 and is
  // stored as 255.
  Convolve(a, kSobelX, true, false);
  Convolve(bv, kSobelY, true, false);
  Image::ImgAvg(bv, 0.5, a);
  MeanGrey(a);
  // The coefficients sum to 2 and their magnitudes to 18, so an even area of value v comes out as
  // v / 9. An even gradient of 99 gives 11, just above the threshold below, and turns white.
  Convolve(a, kLaplace, false, true);
  const int w = a.Width(), bpp = a.BytesPerPixel();
  ParallelRows(a.Height(), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* p = a.Row(y);
      for (int x = 0; x < w; ++x, p += bpp)
        for (int c = 0; c < 3; ++c) p[c] = p[c] > 10 ? 255 : 0;
    }
  });
  img = std::move(a);
}

float MeanValue(const Image& img) {
  if (img.IsEmpty()) return 0;
  const int w = img.Width(), bpp = img.BytesPerPixel();
  const uint64_t sum = ParallelRowsSum<uint64_t>(img.Height(), [&](int y0, int y1, uint64_t& s) {
    for (int y = y0; y < y1; ++y) {
      const uint8_t* p = img.Row(y);
      for (int x = 0; x < w; ++x, p += bpp) s += p[0] + p[1] + p[2];
    }
  });
  // Multiplying by 3.0 first makes the pixel count a double, which keeps large pictures from
  // overflowing int.
  return static_cast<float>(static_cast<double>(sum) / (3.0 * w * img.Height()));
}

int MaxValue(const Image& img) {
  int m = 0;
  const int w = img.Width(), bpp = img.BytesPerPixel();
  for (int y = 0; y < img.Height(); ++y) {
    const uint8_t* p = img.Row(y);
    for (int x = 0; x < w; ++x, p += bpp) m = std::max({m, int(p[0]), int(p[1]), int(p[2])});
  }
  return m;
}

namespace {

// Per channel, the mean and the average absolute distance from it, the latter in whole levels.
struct ChannelStats {
  float mean[3];
  int dev[3];
};

// Needs two passes, since the distances are taken from the finished mean. The image must hold
// pixels, as the sums are divided by their count; MatchImages checks that first.
ChannelStats Stats(const Image& img) {
  ChannelStats st{};
  const int w = img.Width(), h = img.Height(), bpp = img.BytesPerPixel();
  const double count = static_cast<double>(w) * h;
  uint64_t sums[3] = {0, 0, 0};
  for (int y = 0; y < h; ++y) {
    const uint8_t* p = img.Row(y);
    for (int x = 0; x < w; ++x, p += bpp)
      for (int c = 0; c < 3; ++c) sums[c] += p[c];
  }
  uint64_t devs[3] = {0, 0, 0};
  for (int c = 0; c < 3; ++c) st.mean[c] = static_cast<float>(sums[c] / count);
  for (int y = 0; y < h; ++y) {
    const uint8_t* p = img.Row(y);
    for (int x = 0; x < w; ++x, p += bpp)
      for (int c = 0; c < 3; ++c) devs[c] += std::abs(static_cast<int>(st.mean[c]) - p[c]);
  }
  // Integer division: an average distance below one level becomes 0, which MatchImages treats as a
  // flat channel.
  for (int c = 0; c < 3; ++c) st.dev[c] = static_cast<int>(devs[c] / static_cast<uint64_t>(count));
  return st;
}

// Stretches each channel around centre, then shifts it. With centre 100, scale 1.5 and offset 20,
// a value of 140 becomes 60 + 20 + 100 = 180.
void Transform(Image& img, const float scale[3], const int offset[3], const int centre[3]) {
  const int w = img.Width(), bpp = img.BytesPerPixel();
  ParallelRows(img.Height(), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* p = img.Row(y);
      for (int x = 0; x < w; ++x, p += bpp)
        for (int c = 0; c < 3; ++c)
          p[c] = ClampInt(static_cast<int>((p[c] - centre[c]) * scale[c]) + offset[c] + centre[c]);
    }
  });
}

}  // namespace

// Changes one picture only: the one with the smaller total spread is stretched to the other's, so
// contrast is raised rather than lost overall. On a tie the left one is adjusted; fast forces the
// right one.
void MatchImages(Image& left, Image& right, bool fast) {
  if (left.IsEmpty() || right.IsEmpty()) return;
  const ChannelStats l = Stats(left), r = Stats(right);
  const bool adjustRight = (l.dev[0] + l.dev[1] + l.dev[2]) > (r.dev[0] + r.dev[1] + r.dev[2]) || fast;
  const ChannelStats& to = adjustRight ? l : r;
  const ChannelStats& from = adjustRight ? r : l;
  float scale[3];
  int offset[3], centre[3];
  for (int c = 0; c < 3; ++c) {
    // A flat channel has no spread to stretch: leave its contrast alone.
    scale[c] = from.dev[c] != 0 ? static_cast<float>(to.dev[c]) / from.dev[c] : 1.0f;
    // Means of 120.6 and 100.2 give an offset of 20 and a centre of 100, both cut to whole levels.
    offset[c] = static_cast<int>(to.mean[c] - from.mean[c]);
    centre[c] = static_cast<int>(from.mean[c]);
  }
  Transform(adjustRight ? right : left, scale, offset, centre);
}

void CropToSameSize(Image& left, Image& right) {
  if (left.IsEmpty() || right.IsEmpty()) return;
  if (left.Width() == right.Width() && left.Height() == right.Height()) return;
  // Width and height are chosen separately, so 100 x 80 and 90 x 90 both become 90 x 80.
  const int w = std::min(left.Width(), right.Width()), h = std::min(left.Height(), right.Height());
  for (Image* img : {&left, &right}) {
    if (img->Width() == w && img->Height() == h) continue;
    Image part;
    // The cut is centred; of 3 surplus columns one goes on the left and two on the right.
    Image::CopyFromImagePart(*img, part, w, h, (img->Width() - w) / 2, (img->Height() - h) / 2);
    *img = std::move(part);
  }
}

// Shifts the views against each other by cutting |a| columns off the left edge of one, the right
// view unless a is negative. With a = 5 and two widths of 100, both end 95 wide and the right
// view's column 5 lies over the left view's column 0.
void AlignHorizontally(Image& left, Image& right, int a) {
  int w = std::min(left.Width(), right.Width()) - std::abs(a);
  if (w < 1) w = 1;
  const int h = std::min(left.Height(), right.Height());
  Image& moved = a < 0 ? left : right;
  Image& kept = a < 0 ? right : left;
  Image pa, pb;
  Image::CopyFromImagePart(moved, pa, w, h, std::abs(a), 0);
  Image::CopyFromImagePart(kept, pb, w, h, 0, 0);
  moved = std::move(pa);
  kept = std::move(pb);
}

// Hue is counted in sixths of the colour circle from -1 to 5, not in degrees: red lies at 0, green
// at 2, blue at 4. FromHsl expects the same scale.
Hsl ToHsl(int r8, int g8, int b8) {
  const float r = r8 * 0.003921569f, g = g8 * 0.003921569f, b = b8 * 0.003921569f;
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  Hsl o{0, 0, (mx + mn) / 2};
  // Greys leave here with zero hue and saturation, which also keeps d from being a zero divisor
  // below.
  if (mx == mn) return o;
  const float d = mx - mn;
  o.s = o.l <= 0.5f ? d / (mx + mn) : d / (2 - mx - mn);
  if (mx == r) o.h = (g - b) / d;
  else if (mx == g) o.h = (b - r) / d + 2;
  else o.h = (r - g) / d + 4;
  return o;
}

void FromHsl(const Hsl& c, uint8_t rgb[3]) {
  const float h = c.h, s = c.s, l = c.l;
  auto put = [&](float r, float g, float b) {
    rgb[0] = Clamp(r * 255);
    rgb[1] = Clamp(g * 255);
    rgb[2] = Clamp(b * 255);
  };
  if (s == 0) return put(l, l, l);
  // t1 is the smallest channel and t2 the largest; the hue decides which channel gets which and
  // where the third lies between them. Hue 0.5 with s = 1 and l = 0.5 gives t1 = 0, t2 = 1 and the
  // colour 255, 127, 0.
  const float t1 = l <= 0.5f ? l * (1 - s) : l - (1 - l) * s;
  const float t2 = 2 * l - t1, r = t2 - t1;
  if (h < 1) {
    // Hues from -1 to 0 run from magenta to red, so blue fades out as h rises to 0.
    if (h >= 0) put(t2, t1 + r * h, t1);
    else put(t2, t1, t1 - r * h);
  } else if (h < 3) {
    if (h < 2) put(t1 + r * (2 - h), t2, t1);
    else put(t1, t2, t1 + r * (h - 2));
  } else {
    if (h < 4) put(t1, t1 + r * (4 - h), t2);
    else put(t1 + r * (h - 4), t1, t2);
  }
}

}  // namespace vist::depthops
