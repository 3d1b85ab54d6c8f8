/*
 * Adjusts levels, contrast and colour channels of one picture or a left/right pair, writing the
 * result into the images passed in. Whole-picture measurements, such as extremes, channel
 * statistics and totals, come first and then set the gains, offsets or flags that are applied.
 * DeGhost derives one mask from both pictures before FillGhost repairs either of them.
 * PresetChannelFlags fills the same six-flag layout that ColourFilter reads: even indices for
 * left, odd for right. The one value carried between calls is the running gain, which the caller
 * owns.
 */
#include "processing/tone.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "image/image.h"
#include "processing/building_blocks.h"
#include "processing/convolution.h"
#include "processing/edges.h"
#include "processing/filter_list.h"
#include "processing/hsl.h"
#include "processing/pixel_ops.h"

namespace vist {

void AutoScale(Image& img, bool fast, float& runningGain) {
  if (img.IsEmpty()) return;
  AddLevel(img, -MinimumLevel(img));
  // The maximum is read after the shift, so it is already relative to the old minimum. Setting the
  // low bit keeps the divisor from being zero on a flat picture; a maximum of 200 divides by 201,
  // giving a gain of about 1.27.
  float k = 255.0f / static_cast<float>(MaximumLevel(img) | 1);
  if (fast) {
    // Moves a twentieth of the way to this frame's gain, which damps jumps between frames: from
    // 1.0 with k = 2, the gain is 1.05, then 1.0975. Without fast, the stored gain is neither read
    // nor changed.
    runningGain = runningGain * 0.95f + k * 0.05f;
    k = runningGain;
  }
  Gain(img, k);
}

void MatchImages(Image& left, Image& right, bool fast) {
  if (left.IsEmpty() || right.IsEmpty()) return;
  const ChannelStats l = ChannelStatistics(left), r = ChannelStatistics(right);
  const int sumL = l.deviation[0] + l.deviation[1] + l.deviation[2];
  const int sumR = r.deviation[0] + r.deviation[1] + r.deviation[2];
  // The picture with the smaller total deviation is stretched towards the other; on a tie the left
  // one is adjusted. With fast the right one is adjusted whatever the sums say.
  const bool adjustRight = sumL > sumR || fast;
  const ChannelStats& to = adjustRight ? l : r;
  const ChannelStats& from = adjustRight ? r : l;
  std::array<float, 3> scale{};
  std::array<int, 3> offset{};
  for (int c = 0; c < 3; ++c) {
    // A flat channel has no spread to stretch: only its mean moves.
    scale[c] = from.deviation[c] == 0 ? 1.0f
                                      : static_cast<float>(to.deviation[c]) / static_cast<float>(from.deviation[c]);
    offset[c] = static_cast<int>(to.mean[c] - from.mean[c]);
  }
  ChannelTransform(adjustRight ? right : left, scale, offset, from.mean);
}

void GammaLevels(Image& img, int minimum, int maximum, float gamma) {
  if (img.IsEmpty()) return;
  // AddLevel, Gain and ApplyGamma in one pass.
  ApplyMap(img, Chain(Chain(LevelMap(-minimum), GainMap(255.0f / static_cast<float>(maximum - minimum))),
                      GammaMap(gamma)));
}

void GetSaturation(Image& img) {
  ForEachPixel(img, [](uint8_t* p) {
    const Hsl hsl = HslOf(p[0], p[1], p[2]);
    // In the usual HSL definition this product is the largest channel minus the smallest, so greys
    // turn black and (200, 100, 50) gives about 150.
    p[0] = p[1] = p[2] = ClampTrunc(255.0f * (1 - std::fabs(2 * hsl.l - 1)) * hsl.s);
  });
}

void FindBrightest(Image& left, const Image& right) { Image::KeepBrighter(right, left); }

namespace {

// Rebuilds every masked byte of img from the plain average of the unmasked
// bytes of the same channel in the smallest square around it (radius up to
// 100) that holds any; the first row and column never serve. Rebuilt bytes
// stay masked, so the order does not matter and summed-area tables of the
// unmasked bytes answer each square at once.
void FillGhost(Image& img, const Image& mask) {
  const int w = img.Width(), h = img.Height(), bpp = img.BytesPerPixel(), mb = mask.BytesPerPixel();
  if (w != mask.Width() || h != mask.Height()) return;
  // One extra row and column of zeros lets box() subtract the area above and to the left without
  // testing for the picture's edge.
  const size_t sw = static_cast<size_t>(w) + 1;
  std::vector<uint64_t> sum(sw * (h + 1)), count(sw * (h + 1));
  for (int c = 0; c < 3; ++c) {
    for (int y = 0; y < h; ++y) {
      uint64_t rs = 0, rc = 0;
      for (int x = 0; x < w; ++x) {
        const bool serves = y >= 1 && x >= 1 && mask.Row(y)[x * mb + c] != 255;
        if (serves) {
          rs += img.Row(y)[x * bpp + c];
          ++rc;
        }
        sum[(y + 1) * sw + x + 1] = sum[y * sw + x + 1] + rs;
        count[(y + 1) * sw + x + 1] = count[y * sw + x + 1] + rc;
      }
    }
    auto box = [&](const std::vector<uint64_t>& t, int x0, int y0, int x1, int y1) {
      return t[(y1 + 1) * sw + x1 + 1] - t[y0 * sw + x1 + 1] - t[(y1 + 1) * sw + x0] + t[y0 * sw + x0];
    };
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (mask.Row(y)[x * mb + c] != 255) continue;
        // Stays black when no serving byte lies within radius 100.
        uint8_t value = 0;
        for (int j = 1; j <= 100; ++j) {
          const int x0 = std::max(0, x - j), y0 = std::max(0, y - j);
          const int x1 = std::min(w - 1, x + j), y1 = std::min(h - 1, y + j);
          const uint64_t n = box(count, x0, y0, x1, y1);
          if (n > 0) {
            value = static_cast<uint8_t>(box(sum, x0, y0, x1, y1) / n);
            break;
          }
        }
        img.Row(y)[x * bpp + c] = value;
      }
  }
}

}  // namespace

void DeGhost(Image& left, Image& right) {
  if (left.IsEmpty() || right.IsEmpty()) return;
  Image gl, gr;
  gl.CopyFrom(left);
  gr.CopyFrom(right);
  MeanGrey(gl);
  MeanGrey(gr);
  // gr carries the mask from here on; working on copies leaves both pictures intact until the
  // fills.
  AbsoluteDifference(gr, gl);
  FindEdges(gr);
  Dilate(gr);
  FillGhost(left, gr);
  FillGhost(right, gr);
}

void Smooth(Image& img, CancelToken cancel) {
  Convolve(img, {0.7f, 1, 0.7f, 1, 2, 1, 0.7f, 1, 0.7f}, false, true, cancel);
}

void ColourFilter(Image& left, Image& right, const FilterParams& flags) {
  auto keep = [](Image& img, bool r, bool g, bool b) {
    const bool held[3] = {r, g, b};
    if (held[0] && held[1] && held[2]) return;
    ForEachPixel(img, [&](uint8_t* p) {
      for (int c = 0; c < 3; ++c)
        if (!held[c]) p[c] = 0;
    });
  };
  keep(left, flags[0] != 0, flags[2] != 0, flags[4] != 0);
  keep(right, flags[1] != 0, flags[3] != 0, flags[5] != 0);
}

void ConvertToTridelta(Image& left, Image& right) {
  if (!left.IsEmpty()) left.Rotate90(true);
  if (!right.IsEmpty()) right.Rotate90(false);
}

// --- the channel dialog's presets ---------------------------------------------------------

std::array<bool, 3> ChannelsHeld(const Image& img) {
  std::array<bool, 3> held{};
  if (img.IsEmpty()) return held;
  const std::array<double, 3> sum = ChannelTotals(img);
  const double most = std::max({sum[0], sum[1], sum[2]});
  // Strictly more than a tenth of the strongest total: with totals 1000, 90 and 110, the second
  // channel is not held. An all-black picture holds none, as 0 > 0 fails.
  for (int c = 0; c < 3; ++c) held[c] = sum[c] > 0.1 * most;
  return held;
}

bool IsGreyImage(const Image& img) {
  if (img.IsEmpty()) return false;
  int64_t total = 0;
  const int w = img.Width(), bpp = img.BytesPerPixel();
  for (int y = 0; y < img.Height(); ++y) {
    const uint8_t* p = img.Row(y);
    for (int x = 0; x < w; ++x, p += bpp) total += 2 * p[1] - p[0] - p[2];
  }
  return total == 0;
}

void PresetChannelFlags(const Image& left, const Image& right, FilterParams& flags) {
  std::array<bool, 3> l = ChannelsHeld(left), r = ChannelsHeld(right);
  if (IsGreyImage(left))
    for (int c = 0; c < 3; ++c) l[c] = !r[c];
  // Reads l after the step above may have replaced it, so the order matters. If right alone is
  // grey and left holds just red, right gets green and blue.
  if (IsGreyImage(right))
    for (int c = 0; c < 3; ++c) r[c] = !l[c];
  for (int c = 0; c < 3; ++c) {
    flags[2 * c] = l[c] ? 1.0f : 0.0f;
    flags[2 * c + 1] = r[c] ? 1.0f : 0.0f;
  }
}

}  // namespace vist
