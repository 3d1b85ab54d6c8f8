#include "depth/depth_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>

#include "depth/match_depth.h"
#include "depth/sad.h"
#include "processing/building_blocks.h"
#include "processing/geometric.h"
#include "processing/tone.h"
#include "platform/log.h"
#include "platform/parallel.h"
#include "platform/uihost.h"

namespace vist {

namespace {

// The byte pairs of a block comparison that lie inside both pictures form a
// rectangle: rows k in [k0, k1) and bytes n in [n0, n1).
struct Span {
  int lo, hi;
  int Length() const { return hi > lo ? hi - lo : 0; }
};

// Block rows k with both row y0 + k and cy + k in 1..H-1 (row 0 never counts).
Span RowSpan(int y0, int cy, int bh, int h) {
  return {std::max({0, 1 - y0, 1 - cy}), std::min({bh - 1, h - y0, h - cy})};
}

// Block bytes n with both x0 + n and cx + n in 1..P-1 (byte 0 never counts).
Span ByteSpan(int x0b, int cxb, int nbytes, int p) {
  return {std::max({0, 1 - x0b, 1 - cxb}), std::min({nbytes, p - x0b, p - cxb})};
}

float ScoreOf(uint64_t sum, long count) {
  return count > 0 ? static_cast<float>(static_cast<double>(sum) / static_cast<double>(count)) : -1.0f;
}

// Candidate offsets in the order the search visits them.
void RowOffsets(int range, int step, std::vector<int>& out) {
  for (int d = step; d <= range; d += step) out.push_back(d);
  for (int d = -step; d >= -range; d -= step) out.push_back(d);
}

// Per-worker candidate sums of the row-parallel search of one large block.
struct CandidateSums {
  std::vector<uint64_t> v;
  CandidateSums& operator+=(const CandidateSums& o) {
    if (v.empty()) v = o.v;
    else
      for (size_t i = 0; i < o.v.size(); ++i) v[i] += o.v[i];
    return *this;
  }
};

// Scratch of one searching thread, grown once and reused.
struct SearchScratch {
  std::vector<int> dys, dxs;
  std::vector<Span> bytes, rows;
  std::vector<uint64_t> sums;
};

}  // namespace

float BlockScoreReference(const Image& a, const Image& b, int x0, int y0, int bw, int bh, int cx, int cy) {
  const int bpp = b.BytesPerPixel(), p = b.Width() * bpp, h = b.Height();
  const int x0b = x0 * bpp, cxb = cx * bpp;
  uint64_t sum = 0;
  long count = 0;
  for (int k = 0; k <= bh - 2; ++k) {
    const int rb = cy + k, ra = y0 + k;
    for (int n = 0; n < bw * bpp; ++n) {
      const int i = cxb + n, j = x0b + n;
      if (i > 0 && j > 0 && rb > 0 && ra > 0 && i < p && j < p && rb < h && ra < h) {
        sum += static_cast<uint64_t>(std::abs(b.Row(rb)[i] - a.Row(ra)[j]));
        ++count;
      }
    }
  }
  return ScoreOf(sum, count);
}

SearchPattern PatternFor(int algorithmType, int s, int f) {
  SearchPattern p{0, 1};
  switch (algorithmType) {
    case 1: p = {2, 1}; break;
    case 2: p = {0, s / 4}; break;
    case 3: p = {s, s / 4}; break;
    default: break;
  }
  p.step = std::max(1, std::min(p.step, f));
  return p;
}

Functions::BlockResult Functions::BlockSearchReference(const Image& a, const Image& b, int x0, int y0, int bw,
                                                       int bh, int mx, int my, int s,
                                                       const SearchPattern& pattern) const {
  const float s0 = BlockScoreReference(a, b, x0, y0, bw, bh, mx, my);
  if (s0 >= 0 && s0 < negligibleLevel) return {mx, my, s0};
  BlockResult best{mx, my, s0 < 0 ? 255.0f : s0};
  std::vector<int> dys{0}, dxs;
  if (pattern.vertical != 0) RowOffsets(pattern.vertical, pattern.step, dys);
  RowOffsets(s, pattern.step, dxs);
  for (int dy : dys)
    for (int dx : dxs) {
      const float sc = BlockScoreReference(a, b, x0, y0, bw, bh, mx + dx, my + dy);
      if (sc >= 0 && sc < best.score) best = {mx + dx, my + dy, sc};
    }
  return best;
}

// The same search with the block scored row-major: every A row is compared
// with the B rows of all candidates while it is in cache, and whole-width
// runs of bytes go through the vector SAD kernel. Sums are integers, so the
// order of accumulation cannot change a score.
Functions::BlockResult Functions::BlockSearch(const Image& a, const Image& b, int x0, int y0, int bw, int bh, int mx,
                                              int my, int s, const SearchPattern& pattern,
                                              bool parallelInside) const {
  thread_local SearchScratch scratch;
  // A reference, so that the row workers below read this thread's scratch.
  SearchScratch& sc = scratch;
  const int bpp = b.BytesPerPixel(), p = b.Width() * bpp, h = b.Height();
  const int x0b = x0 * bpp, nbytes = bw * bpp;
  sc.dys.assign(1, 0);
  if (pattern.vertical != 0) RowOffsets(pattern.vertical, pattern.step, sc.dys);
  sc.dxs.assign(1, 0);  // the current match first, then the candidates
  RowOffsets(s, pattern.step, sc.dxs);
  const int ndy = static_cast<int>(sc.dys.size()), ndx = static_cast<int>(sc.dxs.size());
  sc.rows.resize(ndy);
  sc.bytes.resize(ndx);
  for (int i = 0; i < ndy; ++i) sc.rows[i] = RowSpan(y0, my + sc.dys[i], bh, h);
  for (int i = 0; i < ndx; ++i) sc.bytes[i] = ByteSpan(x0b, (mx + sc.dxs[i]) * bpp, nbytes, p);

  auto accumulate = [&](int k0, int k1, uint64_t* sums) {
    for (int k = k0; k < k1; ++k) {
      const uint8_t* arow = a.Row(y0 + k) + x0b;
      for (int iy = 0; iy < ndy; ++iy) {
        if (k < sc.rows[iy].lo || k >= sc.rows[iy].hi) continue;
        const uint8_t* brow = b.Row(my + sc.dys[iy] + k);
        uint64_t* out = sums + static_cast<size_t>(iy) * ndx;
        // The centre (iy = 0, ix = 0) is scored before the search.
        for (int ix = 1; ix < ndx; ++ix) {
          const Span& n = sc.bytes[ix];
          if (n.Length() == 0) continue;
          out[ix] += depthkernel::Sad(arow + n.lo, brow + (mx + sc.dxs[ix]) * bpp + n.lo, n.Length());
        }
      }
    }
  };
  // The current match first: a block that already scores below the
  // negligible level is not searched.
  auto score = [&](int iy, int ix, uint64_t sum) {
    return ScoreOf(sum, static_cast<long>(sc.rows[iy].Length()) * sc.bytes[ix].Length());
  };
  uint64_t centre = 0;
  if (sc.bytes[0].Length() > 0) {
    for (int k = sc.rows[0].lo; k < sc.rows[0].hi; ++k)
      centre += depthkernel::Sad(a.Row(y0 + k) + x0b + sc.bytes[0].lo, b.Row(my + k) + mx * bpp + sc.bytes[0].lo,
                                 sc.bytes[0].Length());
  }
  const float s0 = score(0, 0, centre);
  if (s0 >= 0 && s0 < negligibleLevel) return {mx, my, s0};
  const size_t ncand = static_cast<size_t>(ndy) * ndx;
  // Rows that may count for some candidate.
  const int kBegin = std::max(0, 1 - y0), kEnd = std::min(bh - 1, h - y0);
  const uint64_t* sums;
  CandidateSums total;
  if (parallelInside && kEnd - kBegin > 1) {
    total = ParallelRowsSum<CandidateSums>(kEnd - kBegin, [&](int r0, int r1, CandidateSums& part) {
      if (part.v.empty()) part.v.assign(ncand, 0);
      accumulate(kBegin + r0, kBegin + r1, part.v.data());
    });
    if (total.v.empty()) total.v.assign(ncand, 0);
    sums = total.v.data();
  } else {
    sc.sums.assign(ncand, 0);
    if (kEnd > kBegin) accumulate(kBegin, kEnd, sc.sums.data());
    sums = sc.sums.data();
  }
  BlockResult best{mx, my, s0 < 0 ? 255.0f : s0};
  for (int iy = 0; iy < ndy; ++iy)
    for (int ix = 1; ix < ndx; ++ix) {
      const float c = score(iy, ix, sums[static_cast<size_t>(iy) * ndx + ix]);
      if (c >= 0 && c < best.score) best = {mx + sc.dxs[ix], my + sc.dys[iy], c};
    }
  return best;
}

double Functions::StripPass(const Image& a, const Image& b, int f, int s, const SearchPattern& pattern) {
  const int w = b.Width(), h = b.Height();
  const int bw = std::min(f, w), bh = std::min(f, h);
  const int blockRows = (h + bh - 1) / bh, blockCols = (w + bw - 1) / bw;
  rowTotals_.assign(blockRows, 0.0);
  auto runRow = [&](int r, bool parallelInside) {
    if (cancel.Cancelled()) return;
    const int y0 = r * bh;
    for (int c = 0; c < blockCols; ++c) {
      const int x0 = c * bw;
      const size_t at = static_cast<size_t>(y0) * w + x0;
      const BlockResult res = useReference
                                  ? BlockSearchReference(a, b, x0, y0, bw, bh, xMap[at], yMap[at], s, pattern)
                                  : BlockSearch(a, b, x0, y0, bw, bh, xMap[at], yMap[at], s, pattern, parallelInside);
      rowTotals_[r] += res.score;
      const int x1 = std::min(x0 + bw, w), y1 = std::min(y0 + bh, h);
      const bool keepError = res.score == 255.0f;
      for (int y = y0; y < y1; ++y) {
        const size_t row = static_cast<size_t>(y) * w;
        for (int x = x0; x < x1; ++x) {
          xMap[row + x] = res.x + (x - x0);
          yMap[row + x] = res.y + (y - y0);
          if (!keepError) errorMap[row + x] = static_cast<uint8_t>(static_cast<int>(res.score));
        }
      }
    }
  };
  // Each block reads the map only at its own top-left pixel and writes only
  // its own pixels, so blocks are independent within a pass.
  if (useReference) {
    for (int r = 0; r < blockRows; ++r) runRow(r, false);
  } else if (blockRows >= 8) {
    ParallelRows(blockRows, [&](int r0, int r1) {
      for (int r = r0; r < r1; ++r) runRow(r, false);
    });
  } else {
    for (int r = 0; r < blockRows; ++r) runRow(r, true);
  }
  double total = 0;
  for (double t : rowTotals_) total += t;
  return total;
}

void Functions::FreeMaps() {
  xMap.clear();
  xMap.shrink_to_fit();
  yMap.clear();
  yMap.shrink_to_fit();
  errorMap.clear();
  errorMap.shrink_to_fit();
  mapSize = 0;
}

void Functions::GreyFromMaps(Image& target, int s0, bool signedScaling) const {
  if (target.IsEmpty()) return;
  // A picture under ten pixels wide has no search range; scale as for one pixel.
  const double range = std::max(1, s0);
  const int tw = target.Width(), th = target.Height(), bpp = target.BytesPerPixel();
  ParallelRows(th, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* p = target.Row(y);
      for (int x = 0; x < tw; ++x, p += bpp) {
        int dx = 0, dy = 0;
        // Pixels beyond the maps (a target of another size) count as unmoved.
        if (x < width_ && y < height_) {
          const size_t at = static_cast<size_t>(y) * width_ + x;
          dx = x - xMap[at];
          dy = yMap.empty() ? 0 : y - yMap[at];
        }
        double t;
        if (dy != 0) {
          t = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
          if (signedScaling && dx < 0) t = -t;
        } else {
          t = signedScaling ? dx : std::abs(dx);
        }
        double v = signedScaling ? t / (2 * range) + 0.5 : t / range;
        v = std::clamp(v, 0.0, 1.0);
        const uint8_t g = static_cast<uint8_t>(static_cast<int>(v * 255));
        for (int c = 0; c < bpp; ++c) p[c] = g;
      }
    }
  });
}

void Functions::Warp(const Image& c, Image& d, bool keepUnmatched) const {
  if (c.IsEmpty() || d.IsEmpty()) return;
  const int dw = d.Width(), dh = d.Height(), bpp = d.BytesPerPixel();
  const int cw = c.Width(), ch = c.Height(), cb = c.BytesPerPixel();
  const int nb = std::min(bpp, cb);
  bool blanked = false;
  for (int y = 0; y < dh; ++y) {
    uint8_t* p = d.Row(y);
    for (int x = 0; x < dw; ++x, p += bpp) {
      int mx = x, my = y;
      bool matched = true;
      if (x < width_ && y < height_) {
        const size_t at = static_cast<size_t>(y) * width_ + x;
        mx = xMap[at];
        my = yMap[at];
      }
      // A match outside the source (also a source smaller than the maps)
      // is unmatched on that axis.
      if (mx < 0 || mx >= std::min(width_, cw)) matched = false, mx = x;
      if (my < 0 || my >= std::min(height_, ch)) matched = false, my = y;
      if (matched || keepUnmatched) {
        if (mx < cw && my < ch) {
          const uint8_t* s = c.Row(my) + static_cast<size_t>(mx) * cb;
          for (int k = 0; k < nb; ++k) p[k] = s[k];
        }
      } else {
        for (int k = 0; k < bpp; ++k) p[k] = 0;
        blanked = true;
      }
    }
  }
  if (blanked) Log("Blanking.\n");
}

void Functions::Adapt(int w, int h) {
  int m = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t at = static_cast<size_t>(y) * w + x;
      m = std::max({m, std::abs(xMap[at] - x), std::abs(yMap[at] - y)});
    }
  searchFraction = std::clamp(static_cast<float>(m) / w * 1.1f, 0.01f, 0.1f);
  Image err;
  if (err.CreateFromGrey(w, h, errorMap.data()))
    negligibleLevel = std::max(7.0f, MeanLevel(err));
  Log("Updated search fraction: %f. Negligable level: %f\n", searchFraction, negligibleLevel);
}

void Functions::CreateDepthMapFromStereoStripWork(CDMS& request) {
  if (request.imageA == nullptr || request.imageB == nullptr || request.imageA->IsEmpty() ||
      request.imageB->IsEmpty()) {
    Log("Missing image. CreateDepthMapFromStereoStripWork().\n");
    return;
  }
  Image& a = *request.imageA;
  Image& b = *request.imageB;
  // The block comparison walks both pictures with B's geometry.
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.BytesPerPixel() != b.BytesPerPixel()) {
    Log("Images differ in size or depth. CreateDepthMapFromStereoStripWork().\n");
    return;
  }
  const int w = b.Width(), h = b.Height();
  bool fresh = false;
  if (mapSize != w * h) {
    xMap.assign(static_cast<size_t>(w) * h, 0);
    yMap.assign(static_cast<size_t>(w) * h, 0);
    errorMap.assign(static_cast<size_t>(w) * h, 0);
    mapSize = w * h;
    fresh = true;
  }
  width_ = w;
  height_ = h;
  const int s0 = static_cast<int>(w * searchFraction);
  int f, s;
  if (!request.reuse || fresh) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        xMap[static_cast<size_t>(y) * w + x] = x;
        yMap[static_cast<size_t>(y) * w + x] = y;
      }
    f = w;
    s = s0;
  } else {
    f = w / 2 / 2;
    s = std::max(1, static_cast<int>(std::max(1, static_cast<int>(s0 * 2.0 / 3.0)) * 2.0 / 3.0));
  }
  int type = request.algorithmType;
  if (type < 0 || type > 3) {
    Log("*** warning. Unsupported algorithm type %d in CreateDepthMapFromStereoStripWork().\n", type);
    type = 0;
  }
  passBlockSizes.clear();
  cancel = request.cancel;
  double total = 0;
  int lastF;
  do {
    const SearchPattern pattern = PatternFor(type, s, f);
    total = StripPass(a, b, f, s, pattern);
    lastF = f;
    passBlockSizes.push_back(f);
    s = std::max(1, static_cast<int>(s * 0.6666667f));
    f /= 2;
    request.progress = std::max(0, h - f);
  } while (request.stop != 1 && !cancel.Cancelled() && f >= 8);
  if (cancel.Cancelled()) return;

  switch (request.method) {
    case kMotionBlend:
      if (request.imageC && request.imageD && !request.imageC->IsEmpty()) {
        Image grey;
        grey.CreateCompatible(*request.imageC, request.imageC->Width(), request.imageC->Height());
        GreyFromMaps(grey, s0, false);
        Warp(*request.imageC, *request.imageD, true);
        Image::ImgAvg(grey, MaximumLevel(*request.imageC) > 0 ? 0.8 : 0.0, *request.imageD);
      }
      break;
    case kDepthMapMethod: GreyFromMaps(b, s0, true); break;
    case kWarpMethod:
      if (request.imageC && request.imageD) Warp(*request.imageC, *request.imageD, request.keepUnmatched);
      break;
    case kMapsOnly: break;
    default: Log("*** Invalid depthmap method. CreateDepthMapFromStereoStripWork().\n"); break;
  }
  request.averageScore = total / (static_cast<double>(w) * h / (static_cast<double>(lastF) * lastF));
  if (request.errorImage) {
    Image err;
    if (err.CreateFromGrey(w, h, errorMap.data())) *request.errorImage = std::move(err);
  }
  if (request.reuse) Adapt(w, h);
}

bool RunDepthEngine(CDMS& request, Functions& engine, bool quiet) {
  if (request.imageA && request.imageB) {
    CropToSameSize(*request.imageA, *request.imageB);
    if (request.imageA->RowStride() != request.imageB->RowStride()) {
      request.imageA->RemoveAlpha();
      request.imageB->RemoveAlpha();
    }
  }
  request.progress = 0;
  request.stop = 0;
  request.averageScore = 0;
  if (quiet) {
    engine.CreateDepthMapFromStereoStripWork(request);
    return !request.cancel.Cancelled();
  }
  const int h = request.imageB ? request.imageB->Height() : 0;
  UiHost& host = Host();
  host.ProgressStart("Creating depthmap", h);
  // A stop asked for before the worker starts still lets one pass run.
  if (host.ProgressStep(0)) request.stop = 1;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    engine.CreateDepthMapFromStereoStripWork(request);
    done = true;
  });
  bool ended;
  do {
    ended = done;
    host.PumpEvents();
    for (int i = 0; i < 10 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (host.ProgressStep(request.progress)) request.stop = 1;
  } while (!ended);
  worker.join();
  host.ProgressEnd();
  return request.stop != 1 && !request.cancel.Cancelled();
}

namespace {

// Whole pixels either side of the engine's answer that the per-pixel match
// searches.
constexpr int kRefineRadius = 3;

// The engine run and its refinement: `depth` (a copy of the view searched)
// becomes the grey depth map of `view`. False when stopped.
bool GreyDepthOf(Image& view, Image& depth, bool quiet, bool fast, float searchFraction, CancelToken cancel) {
  Functions engine;
  engine.searchFraction = searchFraction;
  CDMS request;
  request.imageA = &view;
  request.imageB = &depth;
  request.method = kDepthMapMethod;
  request.algorithmType = fast ? 0 : 1;
  request.reuse = false;
  request.keepUnmatched = true;
  request.cancel = cancel;
  const bool finished = RunDepthEngine(request, engine, quiet);
  if (finished) MatchDepthMapGuarded(view, depth, fast ? 1 : 2, true);
  engine.FreeMaps();
  return finished;
}

// Disparity of `view` against `other` from its grey depth map, matched again
// pixel by pixel.
DisparityMap PreciseDisparity(const Image& view, const Image& other, const Image& grey, int s0, int sign) {
  DisparityMap d = DisparityFromGrey(grey, s0, sign);
  RefineDisparity(view, other, sign, kRefineRadius, d);
  MedianFilter3(d);
  return d;
}

}  // namespace

bool CreateDepthmap(Image& left, Image& right, bool quiet, bool fast) {
  return CreateDepthmap(left, right, quiet, fast, DepthmapSettings{}, nullptr);
}

bool CreateDepthmap(Image& left, Image& right, bool quiet, bool fast, const DepthmapSettings& settings,
                    DepthmapPrecise* precise, CancelToken cancel) {
  if (left.IsEmpty() || right.IsEmpty()) {
    if (!quiet) Host().ShowMessage("You must have two valid images loaded first, one in each pane.");
    left.RemoveAlpha();
    right.RemoveAlpha();
    return false;
  }
  left.RemoveAlpha();
  right.RemoveAlpha();
  CropToSameSize(left, right);
  MatchImages(left, right, false);
  const bool pixelMatch = precise != nullptr || settings.lrCheck;
  // The matched right view, for the per-pixel matching after the engine has
  // turned `right` into the depth map.
  Image rightView;
  if (pixelMatch) rightView.CopyFrom(right);
  if (!GreyDepthOf(left, right, quiet, fast, settings.searchFraction, cancel)) return !cancel.Cancelled();
  if (!pixelMatch) return true;
  if (cancel.Cancelled()) return false;

  // The engine's scale: s0 whole pixels are white.
  const int s0 = static_cast<int>(right.Width() * settings.searchFraction);
  DisparityMap dl = PreciseDisparity(left, rightView, right, s0, 1);
  std::vector<uint8_t> occluded;
  if (settings.lrCheck) {
    // The right view's disparity, matched pixel by pixel near both what the
    // left one implies for it when nearer surfaces win and when farther ones
    // do, so that a left pixel that wrongly took a near value cannot hide
    // the background the right view sees there.
    DisparityMap dr, farther;
    OtherViewDisparity(dl, 1, dr, farther);
    // Where both start in the same place one matching does.
    std::vector<uint8_t> differ(dr.d.size());
    for (size_t i = 0; i < differ.size(); ++i) differ[i] = std::lround(dr.d[i]) != std::lround(farther.d[i]);
    std::vector<int> nearCost, farCost;
    RefineDisparity(rightView, left, -1, kRefineRadius, dr, &nearCost);
    RefineDisparity(rightView, left, -1, kRefineRadius, farther, &farCost, &differ);
    for (size_t i = 0; i < dr.d.size(); ++i)
      if (farCost[i] < nearCost[i]) dr.d[i] = farther.d[i];
    MedianFilter3(dr);
    CheckLeftRight(dl, dr, 1.0f, occluded);
    FillFromBackground(dl, occluded);
    MedianFilter3(dl);
    GreyFromDisparity(dl, s0, 1, right);
  }
  if (precise) {
    precise->disparity = std::move(dl);
    precise->occluded = std::move(occluded);
  }
  return true;
}

}  // namespace vist
