/*
 * Changes and measures pictures through channels 0..2 of their pixels. A tone change that depends
 * on the byte value alone is first worked out as a 256-entry table, which ApplyMap then runs over
 * the rows in parallel through the row kernel family. The measures also split the picture into row
 * ranges, gather partial results in small structs and merge them with +=, so each struct has to
 * start at a value that merging leaves alone. Changes are made in place; Dilate alone reads from a
 * copy, because its result depends on neighbouring pixels.
 */
#include "processing/building_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#ifdef VIST_CPU_X86
#include <immintrin.h>
#endif

#include "image/image.h"
#include "platform/parallel.h"
#include "processing/pixel_ops.h"

namespace vist {

ByteMap LevelMap(int k) {
  ByteMap m;
  for (int v = 0; v < 256; ++v) m[v] = static_cast<uint8_t>(std::clamp(v + k, 0, 255));
  return m;
}

ByteMap GainMap(float k) {
  ByteMap m;
  for (int v = 0; v < 256; ++v) {
    // With an infinite k, v = 0 gives NaN and the other values give infinity; the finite test
    // catches both, so the whole table becomes 0.
    const float p = static_cast<float>(v) * k;
    // An infinite gain (levels with maximum == minimum) must give black, not white.
    m[v] = std::isfinite(p) ? ClampTrunc(p) : 0;
  }
  return m;
}

// The exponent is 1 / gamma, so a gamma above 1 brightens the middle tones: with gamma 2, 64
// becomes 0.251, its root 0.501, and the result 127.75 is stored as 127.
ByteMap GammaMap(float gamma) {
  ByteMap m;
  for (int v = 0; v < 256; ++v) m[v] = ClampTrunc(std::pow(v * 0.003921569f, 1.0f / gamma) * 255.0f);
  return m;
}

// What the first map clamps stays lost, just as in two passes: level +100 then level -100 takes
// 200 to 255 and then to 155.
ByteMap Chain(const ByteMap& first, const ByteMap& then) {
  ByteMap m;
  for (int v = 0; v < 256; ++v) m[v] = then[first[v]];
  return m;
}

namespace {

void MapRowPlain(uint8_t* p, int w, int bpp, const uint8_t* t) {
  if (bpp == 3) {
    // Every byte of the row is a colour channel.
    const size_t n = static_cast<size_t>(w) * 3;
    for (size_t i = 0; i < n; ++i) p[i] = t[p[i]];
  } else {
    for (int x = 0; x < w; ++x, p += bpp)
      for (int c = 0; c < 3; ++c) p[c] = t[p[c]];
  }
}

#ifdef VIST_CPU_X86
// 64 bytes at a time: the table as two halves of 128 entries, each looked up
// with one two-register byte permute (by the low seven bits), the half picked
// by the top bit; the fourth bytes of four-byte pixels are not stored.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void MapRowVbmi(uint8_t* p, int w, int bpp,
                                                                         const uint8_t* t) {
  // For byte 200 the low seven bits are 72, and entry 72 of the upper half (t2, t3) is t[200].
  const __m512i t0 = _mm512_loadu_si512(t), t1 = _mm512_loadu_si512(t + 64);
  const __m512i t2 = _mm512_loadu_si512(t + 128), t3 = _mm512_loadu_si512(t + 192);
  // A block of 64 bytes holds 16 whole four-byte pixels, so the fourth bytes fall on the same mask
  // bits in every block.
  const __mmask64 colour = bpp == 4 ? 0x7777777777777777ull : ~0ull;
  const size_t n = static_cast<size_t>(w) * bpp;
  for (size_t i = 0; i < n; i += 64) {
    // The last block may be partial: masked-out bytes are neither read nor written, so nothing
    // past the row is touched. The full block is a case of its own because shifting a 64-bit value
    // by 64 is undefined.
    const __mmask64 inside = n - i >= 64 ? ~0ull : (1ull << (n - i)) - 1;
    const __m512i v = _mm512_maskz_loadu_epi8(inside, p + i);
    const __m512i low = _mm512_permutex2var_epi8(t0, v, t1), high = _mm512_permutex2var_epi8(t2, v, t3);
    _mm512_mask_storeu_epi8(p + i, inside & colour, _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high));
  }
}
#endif

// The flags of a form must cover every instruction set in its function's target attribute, or it
// could be run on a processor that lacks one.
constexpr cpu::Form<MapRowFn> kMapRowTable[] = {
    {"plain", 0, MapRowPlain},
#ifdef VIST_CPU_X86
    {"avx512vbmi", cpu::kAvx512f | cpu::kAvx512bw | cpu::kAvx512vbmi, MapRowVbmi},
#endif
};

}  // namespace

// constinit has the family ready before any dynamic initialiser runs, including the one of kListed
// below.
constinit const cpu::Family<MapRowFn> kMapRowForms("tone.map_row", kMapRowTable);

namespace {
// Nothing reads this value; it exists so that its initialiser makes the List call at start-up.
[[maybe_unused]] const bool kListed = cpu::List(kMapRowForms);
}  // namespace

void ApplyMap(Image& img, const ByteMap& map) {
  if (img.IsEmpty()) return;
  const int w = img.Width(), bpp = img.BytesPerPixel();
  ParallelRows(img.Height(), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) kMapRowForms(img.Row(y), w, bpp, map.data());
  });
}

void AddLevel(Image& img, int k) { ApplyMap(img, LevelMap(k)); }
void Gain(Image& img, float k) { ApplyMap(img, GainMap(k)); }
void ApplyGamma(Image& img, float gamma) { ApplyMap(img, GammaMap(gamma)); }

namespace {

// The defaults are the neutral start for merging: any byte is at most 255 and at least 0, so a
// range without pixels changes nothing.
struct MinMax {
  int lo = 255, hi = 0;
  // Merging partial results: the smaller minimum, the larger maximum.
  MinMax& operator+=(const MinMax& o) {
    lo = std::min(lo, o.lo);
    hi = std::max(hi, o.hi);
    return *this;
  }
};

MinMax Extremes(const Image& img) {
  // Without this an empty picture would report the neutral start, a minimum of 255 above a maximum
  // of 0.
  if (img.IsEmpty()) return MinMax{0, 0};
  const int w = img.Width(), bpp = img.BytesPerPixel();
  return ParallelRowsSum<MinMax>(img.Height(), [&](int y0, int y1, MinMax& m) {
    MinMax local;
    for (int y = y0; y < y1; ++y) {
      const uint8_t* p = img.Row(y);
      for (int x = 0; x < w; ++x, p += bpp)
        for (int c = 0; c < 3; ++c) {
          local.lo = std::min<int>(local.lo, p[c]);
          local.hi = std::max<int>(local.hi, p[c]);
        }
    }
    m += local;
  });
}

struct ChannelSums {
  std::array<double, 3> sum{};
  ChannelSums& operator+=(const ChannelSums& o) {
    for (int c = 0; c < 3; ++c) sum[c] += o.sum[c];
    return *this;
  }
};

ChannelSums SumsOf(const Image& img) {
  const int w = img.Width(), bpp = img.BytesPerPixel();
  return ParallelRowsSum<ChannelSums>(img.IsEmpty() ? 0 : img.Height(), [&](int y0, int y1, ChannelSums& s) {
    for (int y = y0; y < y1; ++y) {
      // Each row is summed in whole numbers and only then added as a double. Whole totals below
      // 2^53 are exact there, so the order in which ranges are merged does not alter the result.
      uint64_t row[3] = {0, 0, 0};
      const uint8_t* p = img.Row(y);
      for (int x = 0; x < w; ++x, p += bpp)
        for (int c = 0; c < 3; ++c) row[c] += p[c];
      for (int c = 0; c < 3; ++c) s.sum[c] += static_cast<double>(row[c]);
    }
  });
}

}  // namespace

std::array<double, 3> ChannelTotals(const Image& img) {
  if (img.IsEmpty()) return {};
  return SumsOf(img).sum;
}

int MinimumLevel(const Image& img) { return Extremes(img).lo; }
int MaximumLevel(const Image& img) { return Extremes(img).hi; }

float MeanLevel(const Image& img) {
  if (img.IsEmpty()) return 0;
  const ChannelSums s = SumsOf(img);
  // Starting with 3.0 makes the whole product a double, so a large width times height cannot
  // overflow an int.
  const double count = 3.0 * img.Width() * img.Height();
  return static_cast<float>((s.sum[0] + s.sum[1] + s.sum[2]) / count);
}

void Invert(Image& img) {
  ForEachPixel(img, [](uint8_t* p) {
    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(255 - p[c]);
  });
}

void LumaGrey(Image& img) {
  // The weights add up to 1000, so a pixel that is already grey keeps its value; 255 in channel 1
  // alone gives 180285 / 1000 = 180.
  ForEachPixel(img, [](uint8_t* p) { p[0] = p[1] = p[2] = static_cast<uint8_t>((222 * p[0] + 707 * p[1] + 71 * p[2]) / 1000); });
}

void MeanGrey(Image& img) {
  ForEachPixel(img, [](uint8_t* p) { p[0] = p[1] = p[2] = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3); });
}

void Threshold(Image& img, int t) {
  ForEachPixel(img, [t](uint8_t* p) {
    // The comparison is strict: a value equal to t becomes 0.
    for (int c = 0; c < 3; ++c) p[c] = p[c] > t ? 255 : 0;
  });
}

// Takes two passes, since the deviations need the finished means. They are measured from the
// truncated mean, which keeps their sums whole: values 10 and 11 have mean 10.5, deviations 0 and
// 1 from 10, and a stored deviation of 1 / 2 = 0.
ChannelStats ChannelStatistics(const Image& img) {
  ChannelStats st;
  if (img.IsEmpty()) return st;
  const double count = static_cast<double>(img.Width()) * img.Height();
  const ChannelSums s = SumsOf(img);
  std::array<int, 3> whole{};
  for (int c = 0; c < 3; ++c) {
    st.mean[c] = static_cast<float>(s.sum[c] / count);
    whole[c] = static_cast<int>(st.mean[c]);
  }
  struct Dev {
    std::array<uint64_t, 3> d{};
    Dev& operator+=(const Dev& o) {
      for (int c = 0; c < 3; ++c) d[c] += o.d[c];
      return *this;
    }
  };
  const int w = img.Width(), bpp = img.BytesPerPixel();
  const Dev dev = ParallelRowsSum<Dev>(img.Height(), [&](int y0, int y1, Dev& part) {
    for (int y = y0; y < y1; ++y) {
      const uint8_t* p = img.Row(y);
      for (int x = 0; x < w; ++x, p += bpp)
        for (int c = 0; c < 3; ++c) part.d[c] += static_cast<uint64_t>(std::abs(whole[c] - p[c]));
    }
  });
  const uint64_t n = static_cast<uint64_t>(img.Width()) * img.Height();
  for (int c = 0; c < 3; ++c) st.deviation[c] = static_cast<int>(dev.d[c] / n);
  return st;
}

void ChannelTransform(Image& img, const std::array<float, 3>& scale, const std::array<int, 3>& offset,
                      const std::array<float, 3>& centre) {
  std::array<int, 3> m{};
  for (int c = 0; c < 3; ++c) m[c] = static_cast<int>(centre[c]);
  ForEachPixel(img, [&](uint8_t* p) {
    for (int c = 0; c < 3; ++c) {
      // The scaled distance is truncated towards zero before offset and centre are added back.
      // With centre 100.7, scale 0.5 and offset 10, a value of 97 gives -3 x 0.5 = -1.5, cut to
      // -1, and so 109.
      const float v = static_cast<float>(p[c] - m[c]) * scale[c];
      p[c] = ClampTrunc(static_cast<double>(static_cast<int>(v) + offset[c] + m[c]));
    }
  });
}

void AbsoluteDifference(Image& a, const Image& b) {
  if (a.IsEmpty() || b.IsEmpty()) return;
  const int w = std::min(a.Width(), b.Width()), h = std::min(a.Height(), b.Height());
  // Each picture steps by its own pixel size, so a three-byte picture can be compared with a
  // four-byte one. Pixels of a outside the common area keep their values.
  const int ab = a.BytesPerPixel(), bb = b.BytesPerPixel();
  for (int y = 0; y < h; ++y) {
    uint8_t* pa = a.Row(y);
    const uint8_t* pb = b.Row(y);
    for (int x = 0; x < w; ++x, pa += ab, pb += bb)
      for (int c = 0; c < 3; ++c) pa[c] = static_cast<uint8_t>(std::abs(pa[c] - pb[c]));
  }
}

void Dilate(Image& img) {
  if (img.IsEmpty()) return;
  // Reading from img itself would pick up values already raised, and one bright pixel would spread
  // right and down across the picture.
  Image src;
  src.CopyFrom(img);
  const int w = img.Width(), h = img.Height(), bpp = img.BytesPerPixel();
  // The outermost rows and columns lack a full neighbourhood and keep their values; a picture
  // under 3 pixels wide or high is left unchanged.
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x)
      for (int c = 0; c < 3; ++c) {
        uint8_t m = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) m = std::max(m, src.Row(y + dy)[(x + dx) * bpp + c]);
        img.Row(y)[x * bpp + c] = m;
      }
}

}  // namespace vist
