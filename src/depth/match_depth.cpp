/*
 * Re-estimates each depth value as a mean of the grey depth pixels around it, weighted by how
 * closely their guide colours match, and separately hardens depth edges. MatchDepthMap brings the
 * guide to the depth map's layout, finds its edges, fills a MatchShared and runs either the column
 * walk or the row walk MatchDepth over bands of rows. The workers of a band share those inputs and
 * write separate parts of the output. SharpenDepthmap stands apart and works on the depth map in
 * place.
 */
#include "depth/match_depth.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "depth/match_walk.h"
#include "processing/edges.h"
#include "platform/log.h"
#include "platform/parallel.h"
#include "platform/uihost.h"

namespace vist {

namespace {

using depthkernel::kMatchWeightUnit;
// Weights are integers so that the sums do not depend on the order of addition, which lets walks
// that visit pixels in another order reach the same bytes.
inline uint64_t FixedWeight(float w) { return static_cast<uint64_t>(static_cast<double>(w) * kMatchWeightUnit); }

}  // namespace

int MatchRadius(int option, int guideHeight) {
  switch (option) {
    case 0: return -1;
    case 1: return 10;
    case 2: return 20;
    case 3:
    // The radius grows with the picture: a height of 1080 gives 72. Options 3 and 4 differ only in
    // that 4 ignores edges.
    case 4: return guideHeight / 15;
    default: return std::min(10, guideHeight / 15);
  }
}

void MatchDepth(int y, const MatchShared& sh) {
  const Image& g = *sh.guide;
  const Image& d = *sh.depth;
  const int w = d.Width(), h = d.Height(), bpp = d.BytesPerPixel(), s = sh.radius;
  const int rowBytes = w * bpp;
  // One set of budgets for the left side and one for the right. Each slot belongs to a horizontal
  // distance and limits how many rows may still contribute there.
  std::vector<int> budget[2];
  uint8_t* out = sh.out->Row(y);
  for (int x = 0; x < w; ++x) {
    const int i = x * bpp;
    const uint8_t* tmpl = g.Row(y) + i;
    const int top = std::max(0, y - s), bottom = std::min(h - 1, y + s);
    const int left = std::max(0, i - bpp * s), right = std::min(rowBytes - 1, i + bpp * s);
    uint64_t sum = 0, weight = 0;
    for (int t : {-1, 1}) {
      const int end = t < 0 ? top : bottom;
      if (end == y) continue;
      // Refilled for each vertical direction, so edges met above do not shorten the walk below.
      // The distance b never exceeds s * bpp, which fits the (s + 1) * bpp slots.
      for (auto& bud : budget) bud.assign(static_cast<size_t>(s + 1) * bpp, s);
      for (int r = y; r != end; r += t) {
        const uint8_t* grow = g.Row(r);
        const uint8_t* drow = d.Row(r);
        const uint8_t* erow = sh.edges + static_cast<size_t>(r) * w;
        for (int k : {-1, 1}) {
          std::vector<int>& bud = budget[k < 0 ? 0 : 1];
          // Bytes left to the window's side, which also index the budget. With 3 bytes per pixel
          // and s = 10, b runs 30, 27 and so on to 0, which is 11 pixels; at the picture's border
          // it starts smaller and keeps pos inside the row.
          int b = k < 0 ? i - left : right - i;
          int pos = i;
          while (b >= 0) {
            // Colour distance between the template and the pixel reached.
            int c = 0;
            for (int n = 0; n < bpp; ++n) c += std::abs(tmpl[n] - grow[pos + n]);
            const uint8_t* dp = drow + pos;
            // Depth pixels whose three colour bytes differ carry no grey value and are passed
            // over, though they still use up budget.
            if (bud[b] > 0 && dp[0] == dp[1] && dp[1] == dp[2]) {
              // An equal colour weighs 1, a summed difference of 9 weighs 0.1.
              const uint64_t wt = FixedWeight(1.0f / static_cast<float>(c + 1));
              sum += dp[0] * wt;
              weight += wt;
            }
            // An edge cuts both the slot's budget and the rest of this row to 10. Met at b = 30
            // with 3 bytes per pixel, it leaves b = 7, 4 and 1, three more pixels. The order
            // matters: the budget is cut at the old b, the decrement below hits the shortened one.
            if (erow[pos / bpp] != 0 && !sh.ignoreEdges) {
              if (bud[b] > 10) bud[b] = 10;
              if (b > 10) b = 10;
            }
            bud[b] -= 1;
            pos += k * bpp;
            b -= bpp;
          }
        }
      }
    }
    // Without a single usable depth pixel the result is 0, and the division is avoided.
    const uint8_t v = weight > 0 ? static_cast<uint8_t>(sum / weight) : 0;
    for (int n = 0; n < bpp; ++n) out[i + n] = v;
  }
}

namespace {

// A guide laid out like the depth map (size and bytes per pixel), so one
// byte offset addresses the same pixel in both: the guide itself when it
// already is, else a conformed copy in g.
const Image* ConformGuide(const Image& guide, const Image& depth, Image& g) {
  if (guide.Width() == depth.Width() && guide.Height() == depth.Height() &&
      guide.BytesPerPixel() == depth.BytesPerPixel())
    return &guide;
  if (!g.CopyFrom(guide)) return nullptr;
  if (g.Width() != depth.Width() || g.Height() != depth.Height()) {
    if (!g.Scale(depth.Width(), depth.Height(), false)) return nullptr;
  }
  if (!(depth.BytesPerPixel() == 4 ? g.AddAlpha() : g.RemoveAlpha())) return nullptr;
  return &g;
}

}  // namespace

void MatchDepthMap(const Image& guide, Image& depth, int option, bool quiet) {
  if (guide.IsEmpty() || depth.IsEmpty()) return;
  // Only reported; the run goes on with the radius MatchRadius gives for unknown options.
  if (option < 0 || option > 4) Log("Invalid post processing option. MatchDepthMap: %d\n", option);
  const int s = MatchRadius(option, guide.Height());
  if (s < 0) return;
  const int h = depth.Height(), w = depth.Width();
  const int bpp = depth.BytesPerPixel();
  Image conformed;
  const Image* g = ConformGuide(guide, depth, conformed);
  if (g == nullptr) return;
  std::vector<uint8_t> edges(static_cast<size_t>(w) * h);
  FindEdgesMask(*g, edges.data());
  const depthkernel::MatchWalkForm& walk = depthkernel::kMatchWalkForms.Get();
  // The column walk needs a form this CPU can run, 3 or 4 bytes per pixel and a radius within its
  // limit; everything else takes the row walk.
  const bool columns = walk.lanes > 0 && (bpp == 3 || bpp == 4) && s <= depthkernel::kMaxColumnRadius;
  MatchShared sh;
  sh.guide = g;
  sh.depth = &depth;
  sh.edges = edges.data();
  sh.radius = s;
  sh.ignoreEdges = option == 4;
  // The column walk reads its own copies of the pictures, so it writes the
  // result straight into the depth map; the row walk reads the depth map to the end.
  Image out;
  if (columns) {
    sh.out = &depth;
  } else {
    if (!out.CopyFrom(depth)) return;
    sh.out = &out;
  }
  if (!quiet) Host().ProgressStart("Matching depthmap", h);
  depthkernel::ColumnPlanes planes;
  // Has to happen before the first band, because that band already overwrites the depth map the
  // planes are made from.
  if (columns) planes.Build(sh);
  // Bands of rows run in parallel; the progress moves between bands.
  const int band = 32;
  for (int y0 = 0; y0 < h; y0 += band) {
    const int y1 = std::min(h, y0 + band);
    if (columns) {
      // Rounded up, so a last band of 20 rows with 8 lanes makes 3 groups.
      const int groups = (y1 - y0 + walk.lanes - 1) / walk.lanes;
      ParallelRows(groups * w, [&](int a, int b) {
        thread_local depthkernel::ColumnScratch scratch;
        // Items run across a group's columns first: with w = 100 and 8 lanes, q = 250 is column 50
        // of group 2, which starts at row y0 + 16.
        for (int q = a; q < b; ++q) walk.group(sh, planes, q % w, y0 + (q / w) * walk.lanes, scratch);
      });
    } else {
      ParallelRows(y1 - y0, [&](int a, int b) {
        for (int y = a; y < b; ++y) MatchDepth(y0 + y, sh);
      });
    }
    if (!quiet) Host().ProgressStep(y1);
  }
  if (!quiet) Host().ProgressEnd();
  if (sh.out == &out) depth = std::move(out);
}

void MatchDepthMapGuarded(const Image& guide, Image& depth, int option, bool quiet) {
  try {
    MatchDepthMap(guide, depth, option, quiet);
  } catch (const std::exception& e) {
    Log("Depth map matching failed: %s\n", e.what());
  }
}

void SharpenDepthmap(Image& depth) {
  if (depth.IsEmpty()) return;
  const int w = depth.Width(), h = depth.Height(), bpp = depth.BytesPerPixel();
  // Writes three bytes, so a fourth one keeps its value.
  auto put = [&](uint8_t* p, uint8_t v) { p[0] = p[1] = p[2] = v; };
  ParallelRows(h, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* p = depth.Row(y);
      int m = p[0], prev = p[0];
      for (int x = 0; x < w; ++x) {
        const int c = p[x * bpp];
        // The output follows the row while it rises or stays level and holds the last such value
        // while it falls: 50, 200, 180, 150, 150, 50, 50 becomes 50, 200, 200, 200, 150, 150, 50.
        // The comparison uses the value read, not the one written.
        if (c >= prev) m = c;
        prev = c;
        put(p + x * bpp, static_cast<uint8_t>(m));
      }
    }
  });
  if (h < 5) return;
  Image copy;
  // The maxima must come from unchanged rows; read in place, a high value would spread on from row
  // to row.
  if (!copy.CopyFrom(depth)) return;
  ParallelRows(h - 4, [&](int r0, int r1) {
    // Shifted by two so that y - 2 and y + 2 stay inside the picture. The two top and two bottom
    // rows keep the result of the horizontal pass.
    for (int y = r0 + 2; y < r1 + 2; ++y) {
      uint8_t* p = depth.Row(y);
      for (int x = 0; x < w; ++x) {
        int m = 0;
        for (int yy = y - 2; yy <= y + 2; ++yy) m = std::max<int>(m, copy.Row(yy)[x * bpp]);
        put(p + x * bpp, static_cast<uint8_t>(m));
      }
    }
  });
}

}  // namespace vist
