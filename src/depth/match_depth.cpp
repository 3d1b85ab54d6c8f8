#include "depth/match_depth.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <vector>

#include "processing/edges.h"
#include "processing/pixel_ops.h"
#include "platform/log.h"
#include "platform/parallel.h"
#include "platform/uihost.h"

namespace vist {

namespace {

// The weights 1 / (c + 1) are floats of at least 2^-10, so each is a whole
// multiple of 2^-33. Summing them (and depth x weight) as integers in units
// of 2^-33 is exact: the mean of equal depths is that depth, and the sums do
// not depend on the order in which samples arrive.
constexpr double kWeightUnit = 8589934592.0;  // 2^33
inline uint64_t FixedWeight(float w) { return static_cast<uint64_t>(static_cast<double>(w) * kWeightUnit); }

}  // namespace

int MatchRadius(int option, int guideHeight) {
  switch (option) {
    case 0: return -1;
    case 1: return 10;
    case 2: return 20;
    case 3:
    case 4: return guideHeight / 15;
    default: return std::min(10, guideHeight / 15);
  }
}

void MatchDepth(int y, const MatchShared& sh) {
  const Image& g = *sh.guide;
  const Image& d = *sh.depth;
  const int w = d.Width(), h = d.Height(), bpp = d.BytesPerPixel(), s = sh.radius;
  const int rowBytes = w * bpp;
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
      for (auto& bud : budget) bud.assign(static_cast<size_t>(s + 1) * bpp, s);
      for (int r = y; r != end; r += t) {
        const uint8_t* grow = g.Row(r);
        const uint8_t* drow = d.Row(r);
        const uint8_t* erow = sh.edges + static_cast<size_t>(r) * w;
        for (int k : {-1, 1}) {
          std::vector<int>& bud = budget[k < 0 ? 0 : 1];
          int b = k < 0 ? i - left : right - i;
          int pos = i;
          while (b >= 0) {
            // Colour distance between the template and the pixel reached.
            int c = 0;
            for (int n = 0; n < bpp; ++n) c += std::abs(tmpl[n] - grow[pos + n]);
            const uint8_t* dp = drow + pos;
            if (bud[b] > 0 && dp[0] == dp[1] && dp[1] == dp[2]) {
              const uint64_t wt = FixedWeight(1.0f / static_cast<float>(c + 1));
              sum += dp[0] * wt;
              weight += wt;
            }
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
    const uint8_t v = weight > 0 ? static_cast<uint8_t>(sum / weight) : 0;
    for (int n = 0; n < bpp; ++n) out[i + n] = v;
  }
}

namespace {

constexpr int kLanes = 8;
using lanes::F8;
using lanes::I8;
using lanes::Load;
typedef float v4f __attribute__((vector_size(16)));
typedef double v4d __attribute__((vector_size(32)));
typedef int64_t v4l __attribute__((vector_size(32)));
typedef int32_t v4i __attribute__((vector_size(16)));

// The column forms: vertically neighbouring centres of one column on the
// lanes of a vector register (sixteen with AVX-512, eight elsewhere). In a
// given row every centre of a column walks the same positions: where a walk
// jumps and where it ends depend only on the column, the row and the edges
// there, never on the budgets. So scalar code steers one walk per row and
// side for all the centres, and only the budgets, the colour weights and the
// sums live on the lanes.
//
// The budgets: a walk's budget index b is start - m x bpp for step m until the
// walk meets an edge with b above 10; from there it runs 10 - j x bpp for
// post-edge step j. With three or four bytes per pixel the two families of
// indices never meet (their remainders modulo bpp differ), so a budget per
// step plus a budget per post-edge step is exactly the byte-indexed array.
// (Index 10 itself, lowered at the jump, is never read again.)
//
// The sums: doubles within a row are exact (every weight and every depth x
// weight is a whole multiple of 2^-33, and a row's sums stay below 2^19 for
// radii up to 1000); they move into 64-bit integers at the end of each row.
constexpr int kColumn = 16;
constexpr int kMaxColumnRadius = 1000;

// Depth bytes as doubles, to broadcast straight from memory.
const std::array<double, 256> kDepthValues = [] {
  std::array<double, 256> v{};
  for (int i = 0; i < 256; ++i) v[i] = i;
  return v;
}();

// The pictures as flat planes: the guide pixel packed into 32 bits (the
// fourth byte is 0 for three bytes per pixel), the depth value and flags
// (1 edge, 2 grey) side by side.
struct ColumnPlanes {
  int w = 0, h = 0, bpp = 0;
  std::vector<uint32_t> colour;
  std::vector<uint16_t> depthFlags;  // depth | flags << 8

  void Build(const MatchShared& sh) {
    const Image& d = *sh.depth;
    w = d.Width();
    h = d.Height();
    bpp = d.BytesPerPixel();
    const size_t n = static_cast<size_t>(w) * h;
    colour.assign(n, 0);
    depthFlags.assign(n, 0);
    ParallelRows(h, [&](int y0, int y1) {
      for (int y = y0; y < y1; ++y) {
        const uint8_t* gr = sh.guide->Row(y);
        const uint8_t* dr = d.Row(y);
        const uint8_t* er = sh.edges + static_cast<size_t>(y) * w;
        const size_t base = static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
          const uint8_t* gp = gr + x * bpp;
          const uint8_t* dp = dr + x * bpp;
          uint32_t packed = gp[0] | gp[1] << 8 | gp[2] << 16;
          if (bpp == 4) packed |= static_cast<uint32_t>(gp[3]) << 24;
          colour[base + x] = packed;
          const int flags = ((er[x] != 0 && !sh.ignoreEdges) ? 1 : 0) | ((dp[0] == dp[1] && dp[1] == dp[2]) ? 2 : 0);
          depthFlags[base + x] = static_cast<uint16_t>(dp[0] | flags << 8);
        }
      }
    });
  }
};

// The centres of one group: rows y0 .. y0 + N - 1 of column x, the rows
// each walks (down: row .. bottom - 1, up: row .. top + 1) and their guide
// pixels. Lanes below the picture are never in range.
template <int N>
struct GroupCentres {
  alignas(64) int32_t rows[N], tops[N], bottoms[N];
  alignas(64) uint32_t colour[N];
  int lanes, firstTop, lastBottom;

  GroupCentres(const ColumnPlanes& pl, int x, int y0, int s)
      : lanes(std::min(N, pl.h - y0)), firstTop(pl.h), lastBottom(0) {
    for (int l = 0; l < N; ++l) {
      if (l >= lanes) {
        rows[l] = tops[l] = pl.h;
        bottoms[l] = 0;
        colour[l] = 0;
        continue;
      }
      const int y = y0 + l;
      rows[l] = y;
      tops[l] = std::max(0, y - s);
      bottoms[l] = std::min(pl.h - 1, y + s);
      colour[l] = pl.colour[static_cast<size_t>(y) * pl.w + x];
      firstTop = std::min(firstTop, tops[l]);
      lastBottom = std::max(lastBottom, bottoms[l]);
    }
  }
};

// The column form on eight lanes of portable vectors (AVX2 where the CPU
// has it), for machines without AVX-512.
struct alignas(32) Lanes8 {
  int32_t v[kLanes];
};
struct Column8Budgets {
  std::vector<Lanes8> reg[2];
  Lanes8 post[2][4];
};

__attribute__((target_clones("avx2", "default"))) void MatchColumnGroup8(const MatchShared& sh,
                                                                          const ColumnPlanes& pl, int x, int y0,
                                                                          Column8Budgets& cb) {
  const int w = pl.w, bpp = pl.bpp, s = sh.radius;
  const int i = x * bpp;
  const int start[2] = {std::min(i, bpp * s), std::min(w * bpp - 1 - i, bpp * s)};
  const GroupCentres<kLanes> centres(pl, x, y0, s);
  const int lanes = centres.lanes, firstTop = centres.firstTop, lastBottom = centres.lastBottom;
  I8 rowV, topV, bottomV, tmpl[4];
  Load(rowV, centres.rows);
  Load(topV, centres.tops);
  Load(bottomV, centres.bottoms);
  for (int n = 0; n < 4; ++n)
    for (int l = 0; l < kLanes; ++l) tmpl[n][l] = static_cast<int32_t>((centres.colour[l] >> (8 * n)) & 0xFF);
  const I8 zero = {}, one = zero + 1, ten = zero + 10, budget0 = zero + s;
  const I8 decrement[2] = {one, zero};  // a jump only lowers its step's budget
  const I8 noCap = zero + std::numeric_limits<int32_t>::max();
  // Whole numbers below 2^52 convert to integers through the mantissa of
  // x + 2^52 (AVX2 has no double-to-int64 conversion).
  const v4d magic = {4503599627370496.0, 4503599627370496.0, 4503599627370496.0, 4503599627370496.0};
  const v4l magicBits = (v4l)magic;
  v4l sumW[2] = {}, sumD[2] = {};
  for (int k = 0; k < 2; ++k) cb.reg[k].resize(static_cast<size_t>(s) + 1);
  for (int t : {-1, 1}) {
    for (int k = 0; k < 2; ++k) {
      for (Lanes8& r : cb.reg[k]) std::memcpy(r.v, &budget0, sizeof budget0);
      for (Lanes8& r : cb.post[k]) std::memcpy(r.v, &budget0, sizeof budget0);
    }
    // Down: a centre y takes rows y .. bottom - 1; up: rows y .. top + 1.
    const int first = t > 0 ? y0 : y0 + lanes - 1;
    const int last = t > 0 ? lastBottom - 1 : firstTop + 1;
    for (int r = first; t > 0 ? r <= last : r >= last; r += t) {
      const I8 inRange = t > 0 ? (rowV <= r) & (bottomV > r) : (rowV >= r) & (topV < r);
      const size_t rowBase = static_cast<size_t>(r) * w + x;
      const uint32_t* colour = &pl.colour[rowBase];
      const uint16_t* df = &pl.depthFlags[rowBase];
      v4d accW[2] = {}, accD[2] = {};
      for (int k = 0; k < 2; ++k) {
        const ptrdiff_t dir = k == 0 ? -1 : 1;
        Lanes8* reg = cb.reg[k].data();
        Lanes8* post = cb.post[k];
        int b = start[k], j = 0;  // j: 0 on regular steps, else the post-edge step
        for (ptrdiff_t m = 0; b >= 0; ++m) {
          int32_t* slot = j == 0 ? reg[m].v : post[j].v;
          I8 bud;
          Load(bud, slot);
          const int f = df[dir * m];
          if (f & 0x200) {
            const I8 take = inRange & (bud > zero);
            const uint32_t g = colour[dir * m];
            I8 c = one;
            for (int n = 0; n < bpp; ++n) {
              const I8 d = tmpl[n] - static_cast<int32_t>((g >> (8 * n)) & 0xFF);
              c += d < zero ? -d : d;
            }
            const F8 wt = 1.0f / __builtin_convertvector(c, F8);
            const double dv = f & 0xFF;
            for (int half = 0; half < 2; ++half) {
              const v4f wq =
                  half ? __builtin_shufflevector(wt, wt, 4, 5, 6, 7) : __builtin_shufflevector(wt, wt, 0, 1, 2, 3);
              const v4i tq = half ? __builtin_shufflevector(take, take, 4, 5, 6, 7)
                                  : __builtin_shufflevector(take, take, 0, 1, 2, 3);
              const v4l mask = __builtin_convertvector(tq, v4l);
              const v4d wd = __builtin_convertvector(wq, v4d);
              // A lane that takes nothing adds +0, which changes no sum.
              accW[half] += (v4d)((v4l)wd & mask);
              accD[half] += (v4d)((v4l)(wd * dv) & mask);
            }
          }
          // Without branches on edges (see MatchColumnGroup).
          const int edge = (f >> 8) & 1;
          const int jump = edge & (b > 10);  // to the walk's last ten bytes
          const I8 cap = edge ? ten : noCap;
          const I8 capped = bud < cap ? bud : cap;
          const I8 next = capped - decrement[jump];
          bud = inRange ? next : bud;
          std::memcpy(slot, &bud, sizeof bud);
          b = jump ? 10 - bpp : b - bpp;
          j = jump ? 1 : j + (j != 0);
        }
      }
      const v4d unit = {kWeightUnit, kWeightUnit, kWeightUnit, kWeightUnit};
      for (int half = 0; half < 2; ++half) {
        sumW[half] += (v4l)(accW[half] * unit + magic) - magicBits;
        sumD[half] += (v4l)(accD[half] * unit + magic) - magicBits;
      }
    }
  }
  for (int l = 0; l < lanes; ++l) {
    const uint64_t wl = static_cast<uint64_t>(sumW[l / 4][l % 4]), sl = static_cast<uint64_t>(sumD[l / 4][l % 4]);
    const uint8_t v = wl > 0 ? static_cast<uint8_t>(sl / wl) : 0;
    uint8_t* out = sh.out->Row(y0 + l) + i;
    for (int n = 0; n < bpp; ++n) out[n] = v;
  }
}

#if defined(__x86_64__)
bool Avx512Available() {
  static const bool ok = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                         __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
  return ok;
}

// Budgets of one group: per side, one register per regular step and one per
// post-edge step.
struct alignas(64) LaneInts {
  int32_t v[kColumn];
};
struct ColumnBudgets {
  std::vector<LaneInts> reg[2];
  LaneInts post[2][4];
};

__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) void MatchColumnGroup(const MatchShared& sh,
                                                                                    const ColumnPlanes& pl, int x,
                                                                                    int y0, ColumnBudgets& cb) {
  const int w = pl.w, bpp = pl.bpp, s = sh.radius;
  const int i = x * bpp;
  const int start[2] = {std::min(i, bpp * s), std::min(w * bpp - 1 - i, bpp * s)};
  const GroupCentres<kColumn> centres(pl, x, y0, s);
  const int lanes = centres.lanes, firstTop = centres.firstTop, lastBottom = centres.lastBottom;
  const __m512i rowV = _mm512_load_si512(centres.rows), topV = _mm512_load_si512(centres.tops),
                bottomV = _mm512_load_si512(centres.bottoms);
  // The template in the low bytes of a 64-bit lane, and a 1 above it: the
  // byte sums of |template - pixel| over the lane are then c + 1.
  alignas(64) uint64_t tm[kColumn];
  for (int l = 0; l < kColumn; ++l) tm[l] = centres.colour[l] | 1ull << 32;
  const __m512i tmpl[2] = {_mm512_load_si512(tm), _mm512_load_si512(tm + 8)};
  const __m512i ten = _mm512_set1_epi32(10), budget0 = _mm512_set1_epi32(s);
  const __m256 oneF = _mm256_set1_ps(1.0f);
  const __m512d unit = _mm512_set1_pd(kWeightUnit);
  __m512i sumW[2] = {_mm512_setzero_si512(), _mm512_setzero_si512()};
  __m512i sumD[2] = {_mm512_setzero_si512(), _mm512_setzero_si512()};
  for (int k = 0; k < 2; ++k) cb.reg[k].resize(static_cast<size_t>(s) + 1);
  for (int t : {-1, 1}) {
    for (int k = 0; k < 2; ++k) {
      for (LaneInts& r : cb.reg[k]) _mm512_store_si512(r.v, budget0);
      for (LaneInts& r : cb.post[k]) _mm512_store_si512(r.v, budget0);
    }
    // Down: a centre y takes rows y .. bottom - 1; up: rows y .. top + 1.
    const int first = t > 0 ? y0 : y0 + lanes - 1;
    const int last = t > 0 ? lastBottom - 1 : firstTop + 1;
    for (int r = first; t > 0 ? r <= last : r >= last; r += t) {
      const __m512i rv = _mm512_set1_epi32(r);
      const __mmask16 inRange = t > 0 ? _mm512_cmple_epi32_mask(rowV, rv) & _mm512_cmpgt_epi32_mask(bottomV, rv)
                                      : _mm512_cmpge_epi32_mask(rowV, rv) & _mm512_cmplt_epi32_mask(topV, rv);
      if (inRange == 0) continue;
      const size_t rowBase = static_cast<size_t>(r) * w + x;
      const uint32_t* colour = &pl.colour[rowBase];
      const uint16_t* df = &pl.depthFlags[rowBase];
      __m512d accW[2] = {_mm512_setzero_pd(), _mm512_setzero_pd()};
      __m512d accD[2] = {_mm512_setzero_pd(), _mm512_setzero_pd()};
      for (int k = 0; k < 2; ++k) {
        const ptrdiff_t dir = k == 0 ? -1 : 1;
        LaneInts* reg = cb.reg[k].data();
        LaneInts* post = cb.post[k];
        int b = start[k], j = 0;  // j: 0 on regular steps, else the post-edge step
        for (ptrdiff_t m = 0; b >= 0; ++m) {
          int32_t* slot = j == 0 ? reg[m].v : post[j].v;
          const __m512i bud = _mm512_load_si512(slot);
          const int f = df[dir * m];
          if (f & 0x200) {
            const __mmask16 take = _mm512_mask_cmpgt_epi32_mask(inRange, bud, _mm512_setzero_si512());
            if (take != 0) {
              const __m512i g = _mm512_set1_epi64(static_cast<long long>(colour[dir * m]));
              const __m512d dv = _mm512_set1_pd(kDepthValues[f & 0xFF]);
              for (int half = 0; half < 2; ++half) {
                const __m512i c1 = _mm512_sad_epu8(tmpl[half], g);  // c + 1
                const __m512d wq = _mm512_maskz_cvtps_pd(0xFF, _mm256_div_ps(oneF, _mm512_cvtepi64_ps(c1)));
                const __mmask8 tk = static_cast<__mmask8>(take >> (8 * half));
                accW[half] = _mm512_mask_add_pd(accW[half], tk, accW[half], wq);
                accD[half] = _mm512_mask3_fmadd_pd(dv, wq, accD[half], tk);
              }
            }
          }
          // Without branches: edges fall on about every other step of a
          // textured picture, so a branch on them would be mispredicted.
          const int edge = (f >> 8) & 1;
          const int jump = edge & (b > 10);  // to the walk's last ten bytes
          const __m512i capped = _mm512_mask_min_epi32(bud, static_cast<__mmask16>(-edge), bud, ten);
          // A jump only lowers this step's budget.
          _mm512_store_si512(slot, _mm512_mask_sub_epi32(bud, inRange, capped, _mm512_set1_epi32(1 - jump)));
          b = jump ? 10 - bpp : b - bpp;
          j = jump ? 1 : j + (j != 0);
        }
      }
      for (int half = 0; half < 2; ++half) {
        sumW[half] = _mm512_add_epi64(sumW[half], _mm512_cvttpd_epu64(_mm512_mul_pd(accW[half], unit)));
        sumD[half] = _mm512_add_epi64(sumD[half], _mm512_cvttpd_epu64(_mm512_mul_pd(accD[half], unit)));
      }
    }
  }
  alignas(64) uint64_t sw[kColumn], sd[kColumn];
  _mm512_store_si512(sw, sumW[0]);
  _mm512_store_si512(sw + 8, sumW[1]);
  _mm512_store_si512(sd, sumD[0]);
  _mm512_store_si512(sd + 8, sumD[1]);
  for (int l = 0; l < lanes; ++l) {
    const uint8_t v = sw[l] > 0 ? static_cast<uint8_t>(sd[l] / sw[l]) : 0;
    uint8_t* out = sh.out->Row(y0 + l) + i;
    for (int n = 0; n < bpp; ++n) out[n] = v;
  }
}
#else
bool Avx512Available() { return false; }
#endif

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

bool MatchFormAvailable(MatchForm form) { return form != MatchForm::kColumns || Avx512Available(); }

void MatchDepthMap(const Image& guide, Image& depth, int option, bool quiet, MatchForm form) {
  if (guide.IsEmpty() || depth.IsEmpty()) return;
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
  // The column forms model the byte-indexed budgets for 3 and 4 bytes per
  // pixel, and keep their sums exact up to their radius; anything else takes
  // the plain form.
  if (form == MatchForm::kFastest) form = MatchForm::kColumns;
  if (form == MatchForm::kColumns && !Avx512Available()) form = MatchForm::kColumns8;
  if ((bpp != 3 && bpp != 4) || s > kMaxColumnRadius) form = MatchForm::kReference;
  MatchShared sh;
  sh.guide = g;
  sh.depth = &depth;
  sh.edges = edges.data();
  sh.radius = s;
  sh.ignoreEdges = option == 4;
  // The column form reads its own copies of the pictures, so it writes the
  // result straight into the depth map; the others read the depth map to the end.
  Image out;
  const bool columns = form == MatchForm::kColumns || form == MatchForm::kColumns8;
  if (columns) {
    sh.out = &depth;
  } else {
    if (!out.CopyFrom(depth)) return;
    sh.out = &out;
  }
  if (!quiet) Host().ProgressStart("Matching depthmap", h);
  ColumnPlanes columnPlanes;
  if (columns) columnPlanes.Build(sh);
  // Bands of rows run in parallel; the progress moves between bands.
  const int band = 32;
  for (int y0 = 0; y0 < h; y0 += band) {
    const int y1 = std::min(h, y0 + band);
    if (form == MatchForm::kColumns) {
#if defined(__x86_64__)
      const int groups = (y1 - y0 + kColumn - 1) / kColumn;
      ParallelRows(groups * w, [&](int a, int b) {
        thread_local ColumnBudgets cb;
        for (int q = a; q < b; ++q) MatchColumnGroup(sh, columnPlanes, q % w, y0 + (q / w) * kColumn, cb);
      });
#endif
    } else if (form == MatchForm::kColumns8) {
      const int groups = (y1 - y0 + kLanes - 1) / kLanes;
      ParallelRows(groups * w, [&](int a, int b) {
        thread_local Column8Budgets cb;
        for (int q = a; q < b; ++q) MatchColumnGroup8(sh, columnPlanes, q % w, y0 + (q / w) * kLanes, cb);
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
  auto put = [&](uint8_t* p, uint8_t v) { p[0] = p[1] = p[2] = v; };
  ParallelRows(h, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* p = depth.Row(y);
      int m = p[0], prev = p[0];
      for (int x = 0; x < w; ++x) {
        const int c = p[x * bpp];
        if (c >= prev) m = c;
        prev = c;
        put(p + x * bpp, static_cast<uint8_t>(m));
      }
    }
  });
  if (h < 5) return;
  Image copy;
  if (!copy.CopyFrom(depth)) return;
  ParallelRows(h - 4, [&](int r0, int r1) {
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
