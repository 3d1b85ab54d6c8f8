/*
 * Converts between grey depth maps and pixel disparities, re-matches disparities to a fraction of
 * a pixel, checks one view against the other and fills what fails. Apart from CheckLeftRight,
 * which takes its first map as the left view, the matching code uses one rule: pixel x meets
 * column x - sign * d of the other view. The functions keep no state between calls and can be
 * chained: read grey, refine each view, mark disagreements, fill the marks, write grey with the
 * same s0 and sign. FillFromBackground also closes the holes that OtherViewDisparity leaves.
 */
#include "depth/disparity.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/parallel.h"

namespace vist {

namespace {

// Cost of one pixel pair: the summed colour difference, truncated so that a
// window reaching over a depth edge is not ruled by the other surface.
constexpr int kPixelCostCap = 90;
// A radius of 2 gives a 5 x 5 window, so a window cost is at most 25 * 90 = 2250.
constexpr int kWindowRadius = 2;

}  // namespace

// Inverse of GreyFromDisparity. The added 0.5 takes the middle of the interval that truncation to
// a byte covers, so byte 127 gives (127.5 / 255 - 0.5) = 0, and at s0 = 10 byte 0 gives about
// -9.96. An empty picture gives an empty map.
DisparityMap DisparityFromGrey(const Image& grey, int s0, int sign) {
  DisparityMap m;
  if (grey.IsEmpty()) return m;
  m.width = grey.Width();
  m.height = grey.Height();
  m.d.resize(static_cast<size_t>(m.width) * m.height);
  const double range = std::max(1, s0);
  const int bpp = grey.BytesPerPixel();
  for (int y = 0; y < m.height; ++y) {
    const uint8_t* p = grey.Row(y);
    for (int x = 0; x < m.width; ++x)
      m.At(x, y) = static_cast<float>(sign * ((p[x * bpp] + 0.5) / 255.0 - 0.5) * 2 * range);
  }
  return m;
}

void GreyFromDisparity(const DisparityMap& disparity, int s0, int sign, Image& target) {
  if (target.IsEmpty()) return;
  // A range of at least 1 keeps the division below defined for s0 = 0, and DisparityFromGrey
  // applies the same floor so that the two scales agree.
  const double range = std::max(1, s0);
  const int tw = target.Width(), th = target.Height(), bpp = target.BytesPerPixel();
  ParallelRows(th, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* p = target.Row(y);
      for (int x = 0; x < tw; ++x, p += bpp) {
        const double t = (x < disparity.width && y < disparity.height) ? sign * disparity.At(x, y) : 0.0;
        const double v = std::clamp(t / (2 * range) + 0.5, 0.0, 1.0);
        // The cast truncates: no shift gives 0.5 * 255 = 127.5 and so byte 127, which
        // DisparityFromGrey reads back as exactly 0.
        const uint8_t g = static_cast<uint8_t>(static_cast<int>(v * 255));
        for (int c = 0; c < bpp; ++c) p[c] = g;
      }
    }
  });
}

void RefineDisparity(const Image& a, const Image& b, int sign, int radius, DisparityMap& disparity,
                     std::vector<int>* cost, const std::vector<uint8_t>* only) {
  const int w = disparity.width, h = disparity.height;
  // Filled before the size checks, so a caller gets a full-sized cost map even when nothing is
  // matched.
  if (cost) cost->assign(disparity.d.size(), std::numeric_limits<int>::max());
  if (w == 0 || a.Width() < w || b.Width() < w || a.Height() < h || b.Height() < h) return;
  // At most three bytes per pixel are compared, so a fourth byte never affects the match.
  const int ba = a.BytesPerPixel(), bb = b.BytesPerPixel(), nc = std::min({ba, bb, 3});
  const DisparityMap prior = disparity;
  // A mask of the wrong size is dropped, and every pixel is then matched.
  if (only && only->size() != disparity.d.size()) only = nullptr;
  auto wanted = [&](int x, int y) { return !only || (*only)[static_cast<size_t>(y) * w + x] != 0; };
  const int n = 2 * radius + 3;  // the candidates and one beyond each end for the sub-pixel fit
  constexpr int kTile = 32, r = kWindowRadius;
  // A row is done in tiles of kTile pixels. Within a tile every disparity any
  // of its pixels asks for is scored once per column: the window's column
  // sums for that disparity, which the pixels then add up across the window.
  ParallelRows(h, [&](int y0, int y1) {
    std::vector<int> base(kTile), sums(n), columns;
    for (int y = y0; y < y1; ++y)
      for (int x0 = 0; x0 < w; x0 += kTile) {
        const int x1 = std::min(w, x0 + kTile);
        int lo = std::numeric_limits<int>::max(), hi = std::numeric_limits<int>::min();
        for (int x = x0; x < x1; ++x) {
          if (!wanted(x, y)) continue;
          // Candidate 0 lies one below the search range. With a prior of 7.3 and radius 1 the base
          // is 5, the candidates are 5 to 9, and only 6 to 8 can win.
          base[x - x0] = static_cast<int>(std::lround(prior.At(x, y))) - radius - 1;
          lo = std::min(lo, base[x - x0]);
          hi = std::max(hi, base[x - x0] + n - 1);
        }
        if (lo > hi) continue;  // no pixel of this tile is asked for
        // The tile is widened by the window radius on both sides so that its outer pixels have
        // complete windows: 32 pixels need 36 columns. Entry ci * nd + k holds the cost of column
        // cx0 + ci at disparity lo + k.
        const int nd = hi - lo + 1, cx0 = x0 - r, ncols = x1 - x0 + 2 * r;
        columns.assign(static_cast<size_t>(ncols) * nd, 0);
        for (int j = -r; j <= r; ++j) {
          // Rows and columns outside the picture repeat the border pixel, so every window sums the
          // same number of terms.
          const int yy = std::clamp(y + j, 0, h - 1);
          const uint8_t* ra = a.Row(yy);
          const uint8_t* rb = b.Row(yy);
          for (int ci = 0; ci < ncols; ++ci) {
            const int xa = std::clamp(cx0 + ci, 0, w - 1);
            const uint8_t* pa = ra + xa * ba;
            int* col = columns.data() + static_cast<size_t>(ci) * nd;
            // Candidates k whose partner column xa - sign (lo + k) lies inside b;
            // the others cost the cap.
            int kBegin = sign > 0 ? xa - lo - w + 1 : -xa - lo, kEnd = sign > 0 ? xa - lo + 1 : w - xa - lo;
            // With w = 100, sign +1, xa = 3, lo = 0 and nd = 6 the raw limits are -96 and 4:
            // candidates 0 to 3 meet columns 3 to 0, and 4 and 5 cost the cap.
            kBegin = std::clamp(kBegin, 0, nd);
            // Clamping against kBegin makes a range that lies wholly outside come out empty
            // instead of reversed.
            kEnd = std::clamp(kEnd, kBegin, nd);
            // Without this charge a candidate outside b would collect fewer terms and win by being
            // cheap.
            for (int k = 0; k < kBegin; ++k) col[k] += kPixelCostCap;
            for (int k = kEnd; k < nd; ++k) col[k] += kPixelCostCap;
            if (kBegin == kEnd) continue;
            const uint8_t* pb = rb + (xa - sign * (lo + kBegin)) * bb;
            // One more pixel of disparity moves the partner one pixel left for sign +1 and one
            // right for sign -1.
            const int step = -sign * bb;
            if (nc == 3) {
              const int a0 = pa[0], a1 = pa[1], a2 = pa[2];
              for (int k = kBegin; k < kEnd; ++k, pb += step)
                col[k] += std::min(std::abs(a0 - pb[0]) + std::abs(a1 - pb[1]) + std::abs(a2 - pb[2]), kPixelCostCap);
            } else {
              for (int k = kBegin; k < kEnd; ++k, pb += step) {
                int e = 0;
                for (int c = 0; c < nc; ++c) e += std::abs(pa[c] - pb[c]);
                col[k] += std::min(e, kPixelCostCap);
              }
            }
          }
        }
        for (int x = x0; x < x1; ++x) {
          if (!wanted(x, y)) continue;
          // Skips the tile's disparities below this pixel's own first candidate.
          const int first = base[x - x0] - lo;
          std::fill(sums.begin(), sums.end(), 0);
          // Column x - x0 + i of the buffer is picture column x - r + i, because the buffer starts
          // r pixels before the tile.
          for (int i = 0; i <= 2 * r; ++i) {
            const int* col = columns.data() + static_cast<size_t>(x - x0 + i) * nd + first;
            for (int k = 0; k < n; ++k) sums[k] += col[k];
          }
          // The first and last candidates cannot win, so sums[best - 1] and sums[best + 1] always
          // exist. Equal costs keep the smaller disparity.
          int best = 1;
          for (int k = 2; k < n - 1; ++k)
            if (sums[k] < sums[best]) best = k;
          // Summed absolute differences fall off in a V, not a parabola: the
          // two lines through the best cost, of equal and opposite slope.
          const double cm = sums[best - 1], c0 = sums[best], cp = sums[best + 1];
          const double rise = std::max(cm, cp) - c0;
          // Costs 100, 40, 80 give 20 / (2 * 60), a shift of 0.17 towards the cheaper neighbour.
          // The clamp matters when an outer candidate undercuts the winner: 20, 40, 100 would give
          // -0.67 and is held at -0.5. A flat cost gives no shift.
          const double frac = rise > 0 ? std::clamp((cm - cp) / (2 * rise), -0.5, 0.5) : 0.0;
          disparity.At(x, y) = static_cast<float>(base[x - x0] + best + frac);
          if (cost) (*cost)[static_cast<size_t>(y) * w + x] = sums[best];
        }
      }
  });
}

// Maps of different sizes are not compared: all marks stay 0 and the answer is 0.
long CheckLeftRight(const DisparityMap& left, const DisparityMap& right, float tolerance,
                    std::vector<uint8_t>& marked) {
  const int w = left.width, h = left.height;
  marked.assign(static_cast<size_t>(w) * h, 0);
  if (right.width != w || right.height != h) return 0;
  long count = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float d = left.At(x, y);
      const int xr = static_cast<int>(std::lround(x - d));
      // The column test comes first because At does no range check; a match outside the right view
      // counts as a failure. For x = 50 and d = 8.4 the right map is read at column 42.
      const bool ok = xr >= 0 && xr < w && std::fabs(right.At(xr, y) - d) <= tolerance;
      if (!ok) {
        marked[static_cast<size_t>(y) * w + x] = 1;
        ++count;
      }
    }
  return count;
}

void FillFromBackground(DisparityMap& disparity, const std::vector<uint8_t>& marked) {
  const int w = disparity.width, h = disparity.height;
  if (marked.size() != disparity.d.size()) return;
  // Infinity stands for "no unmarked pixel on this side", so the minimum below picks the side that
  // has one.
  constexpr float kNone = std::numeric_limits<float>::infinity();
  std::vector<float> fromLeft(w), fromRight(w);
  for (int y = 0; y < h; ++y) {
    const uint8_t* m = marked.data() + static_cast<size_t>(y) * w;
    float last = kNone;
    for (int x = 0; x < w; ++x) {
      if (!m[x]) last = disparity.At(x, y);
      fromLeft[x] = last;
    }
    last = kNone;
    for (int x = w - 1; x >= 0; --x) {
      if (!m[x]) last = disparity.At(x, y);
      fromRight[x] = last;
    }
    for (int x = 0; x < w; ++x) {
      if (!m[x]) continue;
      // Between 12 on the left and 5 on the right the pixel takes 5. Infinity here means that the
      // whole row is marked.
      const float v = std::min(fromLeft[x], fromRight[x]);
      if (v != kNone) disparity.At(x, y) = v;
    }
  }
}

void OtherViewDisparity(const DisparityMap& disparity, int sign, DisparityMap& nearest, DisparityMap& farthest) {
  const int w = disparity.width, h = disparity.height;
  nearest = {w, h, std::vector<float>(disparity.d.size(), 0.0f)};
  farthest = nearest;
  // Serves twice: it tells the first pixel to land from later ones, and afterwards it is the mark
  // list for filling the holes.
  std::vector<uint8_t> empty(disparity.d.size(), 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float d = disparity.At(x, y);
      const int xo = static_cast<int>(std::lround(x - sign * d));
      if (xo < 0 || xo >= w) continue;
      uint8_t& e = empty[static_cast<size_t>(y) * w + xo];
      // The first arrival is taken whatever its value; compared with the initial 0, a negative
      // disparity would be lost from the nearest map.
      if (e || d > nearest.At(xo, y)) nearest.At(xo, y) = d;
      if (e || d < farthest.At(xo, y)) farthest.At(xo, y) = d;
      // Cleared only after both comparisons, since each needs to know whether this was the first
      // arrival.
      e = 0;
    }
  FillFromBackground(nearest, empty);
  FillFromBackground(farthest, empty);
}

void MedianFilter3(DisparityMap& disparity) {
  const int w = disparity.width, h = disparity.height;
  // Neighbours are read from a copy because the rows around a pixel may already be overwritten,
  // also by another thread.
  const DisparityMap src = disparity;
  ParallelRows(h, [&](int y0, int y1) {
    float v[9];
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < w; ++x) {
        int n = 0;
        for (int j = std::max(0, y - 1); j <= std::min(h - 1, y + 1); ++j)
          for (int i = std::max(0, x - 1); i <= std::min(w - 1, x + 1); ++i) v[n++] = src.At(i, j);
        // At the borders fewer values exist, 4 in a corner and 6 along a side; for an even count n
        // / 2 takes the upper of the two middle ones.
        std::nth_element(v, v + n / 2, v + n);
        disparity.At(x, y) = v[n / 2];
      }
  });
}

}  // namespace vist
