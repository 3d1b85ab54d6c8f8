#include "depth/match_walk.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/parallel.h"
#include "processing/pixel_ops.h"

namespace vist::depthkernel {

void ColumnPlanes::Build(const MatchShared& sh) {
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

namespace {

using lanes::Load;

// The column walk: vertically neighbouring centres of one column on the
// lanes of vector registers. In a given row every centre of a column walks
// the same positions: where a walk jumps and where it ends depend only on the
// column, the row and the edges there, never on the budgets. So scalar code
// steers one walk per row and side for all the centres, and only the budgets,
// the colour weights and the sums live on the lanes.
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
// radii up to kMaxColumnRadius); they move into 64-bit integers at the end of
// each row, through the mantissa of x + 2^52 (whole numbers below 2^52).
//
// One walk serves every form: the steering, the budget registers and the
// rows are the template below; the lane work of a step (colour weights, sums,
// budgets) is a set of lane operations, portable vectors of eight lanes for
// the base target and AVX2, AVX-512 registers of sixteen lanes there.

// Depth bytes as doubles, to broadcast straight from memory.
constexpr std::array<double, 256> kDepthValues = [] {
  std::array<double, 256> v{};
  for (int i = 0; i < 256; ++i) v[i] = i;
  return v;
}();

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

// Lane operations on eight lanes of portable vectors.
struct PortableLanes {
  static constexpr int kLanes = 8;
  using I = lanes::I8;
  using F = lanes::F8;
  typedef float HalfF __attribute__((vector_size(16)));
  typedef int32_t HalfI __attribute__((vector_size(16)));
  typedef double HalfD __attribute__((vector_size(32)));
  typedef int64_t HalfL __attribute__((vector_size(32)));

  // What stays for the whole group.
  struct Group {
    I row, top, bottom, tmpl[4];
    HalfL sumW[2] = {}, sumD[2] = {};
    [[gnu::always_inline]] explicit Group(const GroupCentres<kLanes>& centres) {
      Load(row, centres.rows);
      Load(top, centres.tops);
      Load(bottom, centres.bottoms);
      for (int n = 0; n < 4; ++n)
        for (int l = 0; l < kLanes; ++l) tmpl[n][l] = static_cast<int32_t>((centres.colour[l] >> (8 * n)) & 0xFF);
    }
  };

  // The lanes whose walk takes row r, and the row's sums.
  struct Row {
    I inRange;
    HalfD accW[2] = {}, accD[2] = {};
    [[gnu::always_inline]] Row(const Group& g, int t, int r) {
      inRange = t > 0 ? (g.row <= r) & (g.bottom > r) : (g.row >= r) & (g.top < r);
    }
  };

  [[gnu::always_inline]] static bool AnyInRange(const Row& row) {
    int32_t any = 0;
    for (int l = 0; l < kLanes; ++l) any |= row.inRange[l];
    return any != 0;
  }

  // One step of the walks: a grey depth pixel is taken by the lanes with
  // budget left, weighted by its colour distance to each lane's template;
  // then the budgets are lowered (capped at 10 on an edge, not lowered by a
  // jump).
  [[gnu::always_inline]] static void Step(const Group& g, Row& row, int32_t* slot, int bpp, int f,
                                          const uint32_t* pixel, int jump) {
    const I zero = {}, one = zero + 1;
    I bud;
    Load(bud, slot);
    if (f & 0x200) {
      const I take = row.inRange & (bud > zero);
      const uint32_t colour = *pixel;
      I c = one;
      for (int n = 0; n < bpp; ++n) {
        const I d = g.tmpl[n] - static_cast<int32_t>((colour >> (8 * n)) & 0xFF);
        c += d < zero ? -d : d;
      }
      const F wt = 1.0f / __builtin_convertvector(c, F);
      const double dv = f & 0xFF;
      for (int half = 0; half < 2; ++half) {
        const HalfF wq =
            half ? __builtin_shufflevector(wt, wt, 4, 5, 6, 7) : __builtin_shufflevector(wt, wt, 0, 1, 2, 3);
        const HalfI tq =
            half ? __builtin_shufflevector(take, take, 4, 5, 6, 7) : __builtin_shufflevector(take, take, 0, 1, 2, 3);
        const HalfL mask = __builtin_convertvector(tq, HalfL);
        const HalfD wd = __builtin_convertvector(wq, HalfD);
        // A lane that takes nothing adds +0, which changes no sum.
        row.accW[half] += (HalfD)((HalfL)wd & mask);
        row.accD[half] += (HalfD)((HalfL)(wd * dv) & mask);
      }
    }
    const int edge = (f >> 8) & 1;
    const I cap = zero + (edge ? 10 : std::numeric_limits<int32_t>::max());
    const I capped = bud < cap ? bud : cap;
    const I next = capped - (1 - jump);
    bud = row.inRange ? next : bud;
    std::memcpy(slot, &bud, sizeof bud);
  }

  [[gnu::always_inline]] static void EndRow(Group& g, const Row& row) {
    const HalfD magic = HalfD{} + 4503599627370496.0;  // 2^52
    const HalfD unit = HalfD{} + kMatchWeightUnit;
    for (int half = 0; half < 2; ++half) {
      g.sumW[half] += (HalfL)(row.accW[half] * unit + magic) - (HalfL)magic;
      g.sumD[half] += (HalfL)(row.accD[half] * unit + magic) - (HalfL)magic;
    }
  }

  [[gnu::always_inline]] static void Sums(const Group& g, uint64_t weight[kLanes], uint64_t depth[kLanes]) {
    for (int l = 0; l < kLanes; ++l) {
      weight[l] = static_cast<uint64_t>(g.sumW[l / 4][l % 4]);
      depth[l] = static_cast<uint64_t>(g.sumD[l / 4][l % 4]);
    }
  }
};

#ifdef VIST_CPU_X86
// (Inlined by the flattened form below: a walk compiled for the base target
// cannot take them in.)
#define VIST_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl")))

// Lane operations on sixteen lanes of AVX-512 registers.
struct Avx512Lanes {
  static constexpr int kLanes = 16;

  struct Group {
    __m512i row, top, bottom, tmpl[2];
    __m512i sumW[2], sumD[2];
    VIST_AVX512 explicit Group(const GroupCentres<kLanes>& centres) {
      row = _mm512_load_si512(centres.rows);
      top = _mm512_load_si512(centres.tops);
      bottom = _mm512_load_si512(centres.bottoms);
      // The template in the low bytes of a 64-bit lane, and a 1 above it: the
      // byte sums of |template - pixel| over the lane are then c + 1.
      alignas(64) uint64_t tm[kLanes];
      for (int l = 0; l < kLanes; ++l) tm[l] = centres.colour[l] | 1ull << 32;
      tmpl[0] = _mm512_load_si512(tm);
      tmpl[1] = _mm512_load_si512(tm + 8);
      sumW[0] = sumW[1] = sumD[0] = sumD[1] = _mm512_setzero_si512();
    }
  };

  struct Row {
    __mmask16 inRange;
    __m512d accW[2], accD[2];
    VIST_AVX512 Row(const Group& g, int t, int r) {
      const __m512i rv = _mm512_set1_epi32(r);
      inRange = t > 0 ? _mm512_cmple_epi32_mask(g.row, rv) & _mm512_cmpgt_epi32_mask(g.bottom, rv)
                      : _mm512_cmpge_epi32_mask(g.row, rv) & _mm512_cmplt_epi32_mask(g.top, rv);
      accW[0] = accW[1] = accD[0] = accD[1] = _mm512_setzero_pd();
    }
  };

  VIST_AVX512 static bool AnyInRange(const Row& row) { return row.inRange != 0; }

  VIST_AVX512 static void Step(const Group& g, Row& row, int32_t* slot, int, int f, const uint32_t* pixel, int jump) {
    const __m512i bud = _mm512_load_si512(slot);
    if (f & 0x200) {
      const __mmask16 take = _mm512_mask_cmpgt_epi32_mask(row.inRange, bud, _mm512_setzero_si512());
      if (take != 0) {
        const __m512i px = _mm512_set1_epi64(static_cast<long long>(*pixel));
        const __m512d dv = _mm512_set1_pd(kDepthValues[f & 0xFF]);
        for (int half = 0; half < 2; ++half) {
          const __m512i c1 = _mm512_sad_epu8(g.tmpl[half], px);  // c + 1
          const __m512d wq =
              _mm512_maskz_cvtps_pd(0xFF, _mm256_div_ps(_mm256_set1_ps(1.0f), _mm512_cvtepi64_ps(c1)));
          const __mmask8 tk = static_cast<__mmask8>(take >> (8 * half));
          row.accW[half] = _mm512_mask_add_pd(row.accW[half], tk, row.accW[half], wq);
          row.accD[half] = _mm512_mask3_fmadd_pd(dv, wq, row.accD[half], tk);
        }
      }
    }
    const int edge = (f >> 8) & 1;
    const __m512i capped = _mm512_mask_min_epi32(bud, static_cast<__mmask16>(-edge), bud, _mm512_set1_epi32(10));
    _mm512_store_si512(slot, _mm512_mask_sub_epi32(bud, row.inRange, capped, _mm512_set1_epi32(1 - jump)));
  }

  VIST_AVX512 static void EndRow(Group& g, const Row& row) {
    const __m512d unit = _mm512_set1_pd(kMatchWeightUnit);
    for (int half = 0; half < 2; ++half) {
      g.sumW[half] = _mm512_add_epi64(g.sumW[half], _mm512_cvttpd_epu64(_mm512_mul_pd(row.accW[half], unit)));
      g.sumD[half] = _mm512_add_epi64(g.sumD[half], _mm512_cvttpd_epu64(_mm512_mul_pd(row.accD[half], unit)));
    }
  }

  VIST_AVX512 static void Sums(const Group& g, uint64_t weight[kLanes], uint64_t depth[kLanes]) {
    _mm512_storeu_si512(weight, g.sumW[0]);
    _mm512_storeu_si512(weight + 8, g.sumW[1]);
    _mm512_storeu_si512(depth, g.sumD[0]);
    _mm512_storeu_si512(depth + 8, g.sumD[1]);
  }
};
#undef VIST_AVX512
#endif

template <typename Ops>
[[gnu::always_inline]] inline void WalkColumnGroup(const MatchShared& sh, const ColumnPlanes& pl, int x, int y0,
                                                   ColumnScratch& cs) {
  constexpr int N = Ops::kLanes;
  const int w = pl.w, bpp = pl.bpp, s = sh.radius;
  const int i = x * bpp;
  const int start[2] = {std::min(i, bpp * s), std::min(w * bpp - 1 - i, bpp * s)};
  const GroupCentres<N> centres(pl, x, y0, s);
  const int lanes = centres.lanes, firstTop = centres.firstTop, lastBottom = centres.lastBottom;
  typename Ops::Group group(centres);
  const size_t registerLanes = (static_cast<size_t>(s) + 1) * N;
  int32_t* const regulars[2] = {cs.regular[0].Reserve(registerLanes), cs.regular[1].Reserve(registerLanes)};
  alignas(64) int32_t fullBudget[N];
  std::fill(fullBudget, fullBudget + N, s);
  for (int t : {-1, 1}) {
    // A register at a time (a plain fill would store lane by lane).
    for (int k = 0; k < 2; ++k) {
      for (size_t r = 0; r < registerLanes; r += N) std::memcpy(regulars[k] + r, fullBudget, sizeof fullBudget);
      for (auto& r : cs.post[k]) std::memcpy(r, fullBudget, sizeof fullBudget);
    }
    // Down: a centre y takes rows y .. bottom - 1; up: rows y .. top + 1.
    const int first = t > 0 ? y0 : y0 + lanes - 1;
    const int last = t > 0 ? lastBottom - 1 : firstTop + 1;
    for (int r = first; t > 0 ? r <= last : r >= last; r += t) {
      typename Ops::Row row(group, t, r);
      if (!Ops::AnyInRange(row)) continue;
      const size_t rowBase = static_cast<size_t>(r) * w + x;
      const uint32_t* colour = &pl.colour[rowBase];
      const uint16_t* df = &pl.depthFlags[rowBase];
      for (int k = 0; k < 2; ++k) {
        const ptrdiff_t dir = k == 0 ? -1 : 1;
        int32_t* regular = regulars[k];
        int b = start[k], j = 0;  // j: 0 on regular steps, else the post-edge step
        for (ptrdiff_t m = 0; b >= 0; ++m) {
          int32_t* slot = j == 0 ? regular + m * N : cs.post[k][j];
          const int f = df[dir * m];
          // Without branches on edges: they fall on about every other step
          // of a textured picture, so a branch would be mispredicted.
          const int jump = ((f >> 8) & 1) & (b > 10);  // to the walk's last ten bytes
          Ops::Step(group, row, slot, bpp, f, colour + dir * m, jump);
          b = jump ? 10 - bpp : b - bpp;
          j = jump ? 1 : j + (j != 0);
        }
      }
      Ops::EndRow(group, row);
    }
  }
  alignas(64) uint64_t weight[N], depth[N];
  Ops::Sums(group, weight, depth);
  for (int l = 0; l < lanes; ++l) {
    const uint8_t v = weight[l] > 0 ? static_cast<uint8_t>(depth[l] / weight[l]) : 0;
    uint8_t* out = sh.out->Row(y0 + l) + i;
    for (int n = 0; n < bpp; ++n) out[n] = v;
  }
}

void Columns8(const MatchShared& sh, const ColumnPlanes& pl, int x, int y0, ColumnScratch& cs) {
  WalkColumnGroup<PortableLanes>(sh, pl, x, y0, cs);
}
#ifdef VIST_CPU_X86
__attribute__((target("avx2"))) void Columns8Avx2(const MatchShared& sh, const ColumnPlanes& pl, int x, int y0,
                                                  ColumnScratch& cs) {
  WalkColumnGroup<PortableLanes>(sh, pl, x, y0, cs);
}
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"), flatten)) void Columns16Avx512(
    const MatchShared& sh, const ColumnPlanes& pl, int x, int y0, ColumnScratch& cs) {
  WalkColumnGroup<Avx512Lanes>(sh, pl, x, y0, cs);
}
#endif

constexpr cpu::Form<MatchWalkForm> kMatchWalkTable[] = {
    {"rows", 0, {0, nullptr}},
    {"columns8", 0, {8, Columns8}},
#ifdef VIST_CPU_X86
    {"columns8-avx2", cpu::kAvx2, {8, Columns8Avx2}},
    {"columns16-avx512", cpu::kAvx512, {16, Columns16Avx512}},
#endif
};

}  // namespace

constinit const cpu::Family<MatchWalkForm> kMatchWalkForms("depth.match_walk", kMatchWalkTable);

namespace {
[[maybe_unused]] const bool kListed = cpu::List(kMatchWalkForms);
}  // namespace

}  // namespace vist::depthkernel
