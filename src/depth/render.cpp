#include "depth/render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#ifdef VIST_CPU_X86
#include <immintrin.h>
#endif

#include "depth/depth_engine.h"
#include "processing/convolution.h"
#include "processing/edges.h"
#include "processing/geometric.h"
#include "platform/cpu_kernels.h"
#include "platform/log.h"
#include "platform/parallel.h"
#include "platform/uihost.h"

namespace vist {

namespace {

// Copies rows [sy, sy + rows) of src to (dx, dy) of dst, clipped to both.
void PasteRows(const Image& src, Image& dst, int sy, int rows, int dx, int dy) {
  const int sb = src.BytesPerPixel(), db = dst.BytesPerPixel(), nb = std::min(sb, db);
  const int w = std::min(src.Width(), dst.Width() - dx);
  for (int r = 0; r < rows; ++r) {
    const int ys = sy + r, yd = dy + r;
    if (ys < 0 || ys >= src.Height() || yd < 0 || yd >= dst.Height()) continue;
    const uint8_t* s = src.Row(ys);
    uint8_t* d = dst.Row(yd) + static_cast<size_t>(dx) * db;
    if (sb == db) {
      std::memcpy(d, s, static_cast<size_t>(std::max(0, w)) * sb);
    } else {
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < nb; ++c) d[x * db + c] = s[x * sb + c];
    }
  }
}

HoleWalk WalkRight(const RenderBuffers& buf, int y, int x, int v) {
  const uint8_t* filled = buf.filled.data() + static_cast<size_t>(y) * buf.w;
  const uint8_t* depth = buf.depthAt.Row(y);
  const int stop = (v - 1) & 255;
  HoleWalk hw{x, 255};
  while (hw.l < buf.w - 1) {
    if (filled[hw.l]) {
      hw.ch = depth[static_cast<size_t>(hw.l) * buf.bpp];
      if (hw.ch < stop) break;
    }
    ++hw.l;
  }
  return hw;
}

// One sample window of a hole pixel: columns x0..x1 and rows y0..y1 both
// visited with step q, depths scaled by z.
struct HoleWindow {
  int x0, x1, y0, y1, q, z;
};

HoleWindow WindowOf(const RenderBuffers& buf, int x, int y, const HoleWalk& hw) {
  const int n = hw.l - x;
  return {std::max(0, x - n), std::min(buf.w - 1, hw.l + n), std::max(0, y - n), std::min(buf.h - 1, y + n),
          std::max(1, n / 100), (2 * n) / 255};
}

// The weighted sums of the filled pixels around hole (x, y) into sums
// (colour bytes, then weight bytes). Both forms call this, so a sample is
// computed and added in the same order.
void SumWindow(const RenderBuffers& buf, int x, int y, const HoleWalk& hw, float* sums) {
  const int bpp = buf.bpp;
  const HoleWindow win = WindowOf(buf, x, y, hw);
  const int x0 = win.x0, x1 = win.x1, q = win.q, z = win.z;
  for (int c = 0; c < 2 * bpp; ++c) sums[c] = 0;
  for (int yy = win.y0; yy <= win.y1; yy += q) {
    const uint8_t* filled = buf.filled.data() + static_cast<size_t>(yy) * buf.w;
    const uint8_t* depth = buf.depthAt.Row(yy);
    const float* col = buf.colour.data() + static_cast<size_t>(yy) * buf.stride;
    const float* wgt = buf.weight.data() + static_cast<size_t>(yy) * buf.stride;
    const int dy2 = (yy - y) * (yy - y);
    for (int xx = x0; xx <= x1; xx += q) {
      if (!filled[xx]) continue;
      const int m = depth[static_cast<size_t>(xx) * bpp];
      if (m > hw.ch) continue;
      const int zm = z * m;
      const float w = 1.0f / std::sqrt(static_cast<float>(dy2 + (xx - x) * (xx - x) + zm * zm));
      const size_t at = static_cast<size_t>(xx) * bpp;
      for (int c = 0; c < bpp; ++c) {
        sums[c] += col[at + c] * w;
        sums[bpp + c] += wgt[at + c] * w;
      }
    }
  }
}

void StoreHole(RenderBuffers& buf, int x, int y, const HoleWalk& hw, uint8_t level, const float* sums) {
  const size_t at = static_cast<size_t>(y) * buf.stride + static_cast<size_t>(x) * buf.bpp;
  for (int c = 0; c < buf.bpp; ++c) {
    const bool fill = level >= hw.ch;
    buf.colour[at + c] = fill ? sums[c] : 0.0f;
    buf.weight[at + c] = fill ? sums[buf.bpp + c] : 1.0f;
  }
}

void FillRowReference(RenderBuffers& buf, int y, uint8_t level) {
  float sums[8];
  const uint8_t* filled = buf.filled.data() + static_cast<size_t>(y) * buf.w;
  for (int x = 0; x < buf.w - 1; ++x) {
    if (filled[x]) continue;
    int v = 255;
    for (int xx = x; xx >= 0; --xx)
      if (filled[xx]) {
        v = buf.depthAt.Row(y)[static_cast<size_t>(xx) * buf.bpp];
        break;
      }
    const HoleWalk hw = WalkRight(buf, y, x, v);
    SumWindow(buf, x, y, hw, sums);
    StoreHole(buf, x, y, hw, level, sums);
  }
}

void SumGroupPlain(const RenderBuffers& buf, const HoleGroup& g, float (*sums)[8]) {
  for (int k = 0; k < g.count; ++k) SumWindow(buf, g.x[k], g.y, g.hw, sums[k]);
}

#ifdef VIST_CPU_X86
// One hole pixel: the weights of eight window columns at once, then each
// sample taken added in column order as SumWindow adds it (a lane per byte
// of the pixel), so the sums are the same to the bit. Columns not taken
// (unfilled, or nearer than the stop) are passed over eight at a time.
__attribute__((target("avx2"))) void SumOneAvx2(const RenderBuffers& buf, int x, int y, const HoleWalk& hw,
                                                float* sums) {
  const int bpp = buf.bpp;
  const HoleWindow win = WindowOf(buf, x, y, hw);
  const int q = win.q;
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i laneStep = _mm256_mullo_epi32(lane, _mm256_set1_epi32(q));
  const __m256i vz = _mm256_set1_epi32(win.z);
  const __m256i chv = _mm256_set1_epi32(hw.ch);
  const __m256i low16 = _mm256_set1_epi32(0xFFFF);
  const __m256 one = _mm256_set1_ps(1.0f);
  __m128 colourSum = _mm_setzero_ps(), weightSum = _mm_setzero_ps();
  alignas(32) float weights[8];
  for (int yy = win.y0; yy <= win.y1; yy += q) {
    const float* col = buf.colour.data() + static_cast<size_t>(yy) * buf.stride;
    const float* wgt = buf.weight.data() + static_cast<size_t>(yy) * buf.stride;
    const __m256i dy2 = _mm256_set1_epi32((yy - y) * (yy - y));
    const int16_t* sample = buf.sampleDepth.data() + static_cast<size_t>(yy) * buf.w;
    for (int xx = win.x0; xx <= win.x1; xx += 8 * q) {
      const int count = std::min(8, (win.x1 - xx) / q + 1);
      const unsigned inWindow = (1u << count) - 1;
      __m256i m;
      if (q == 1) {
        m = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sample + xx)));
      } else {  // every q-th column, none past the window
        const __m256i live = _mm256_cmpgt_epi32(_mm256_set1_epi32(count), lane);
        m = _mm256_and_si256(
            _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(sample + xx), laneStep,
                                        live, 2),
            low16);
      }
      // Filled and no nearer than the stop (unfilled pixels read 256).
      unsigned take = ~static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(m, chv)))) & inWindow;
      if (!take) continue;
      const __m256i dx = _mm256_add_epi32(_mm256_set1_epi32(xx - x), laneStep);
      const __m256i zm = _mm256_mullo_epi32(vz, m);
      const __m256i d2 = _mm256_add_epi32(_mm256_add_epi32(dy2, _mm256_mullo_epi32(dx, dx)), _mm256_mullo_epi32(zm, zm));
      _mm256_store_ps(weights, _mm256_div_ps(one, _mm256_sqrt_ps(_mm256_cvtepi32_ps(d2))));
      for (; take; take &= take - 1) {
        const int k = __builtin_ctz(take);
        const size_t at = static_cast<size_t>(xx + k * q) * bpp;
        const __m128 w = _mm_set1_ps(weights[k]);
        // Four floats from the pixel's first byte: with three bytes a pixel
        // the fourth lane holds the next pixel's byte (the buffers keep a
        // spare row) and is never read back.
        colourSum = _mm_add_ps(colourSum, _mm_mul_ps(_mm_loadu_ps(col + at), w));
        weightSum = _mm_add_ps(weightSum, _mm_mul_ps(_mm_loadu_ps(wgt + at), w));
      }
    }
  }
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, colourSum);
  for (int c = 0; c < bpp; ++c) sums[c] = lanes[c];
  _mm_store_ps(lanes, weightSum);
  for (int c = 0; c < bpp; ++c) sums[bpp + c] = lanes[c];
}

// Eight hole pixels at once, one per lane. Their windows nest in the first
// one's and share its sampling grid, so one walk over the first window
// visits every lane's samples; a lane outside its own window adds zero. Each
// lane computes its weights and adds its samples exactly as SumWindow does
// (the same operations in the same order, each rounded the same), so the
// sums are the same to the bit.
__attribute__((target("avx2"))) void SumGroupAvx2(const RenderBuffers& buf, const HoleGroup& g, float (*sums)[8]) {
  const int bpp = buf.bpp, y = g.y, ch = g.hw.ch;
  // A group of one or two costs less a hole at a time.
  if (g.count <= 2) {
    for (int k = 0; k < g.count; ++k) SumOneAvx2(buf, g.x[k], y, g.hw, sums[k]);
    return;
  }
  alignas(32) int xs[8], x0[8], x1[8], y0[8], y1[8], zs[8];
  for (int k = 0; k < 8; ++k) {
    if (k < g.count) {
      const HoleWindow win = WindowOf(buf, g.x[k], y, g.hw);
      xs[k] = g.x[k], x0[k] = win.x0, x1[k] = win.x1, y0[k] = win.y0, y1[k] = win.y1, zs[k] = win.z;
    } else {  // an empty window
      xs[k] = 0, x0[k] = 1, x1[k] = 0, y0[k] = 1, y1[k] = 0, zs[k] = 0;
    }
  }
  const HoleWindow lead = WindowOf(buf, g.x[0], y, g.hw);
  const __m256i vx = _mm256_load_si256(reinterpret_cast<const __m256i*>(xs));
  const __m256i vx0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(x0));
  const __m256i vx1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(x1));
  const __m256i vy0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(y0));
  const __m256i vy1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(y1));
  const __m256i vz = _mm256_load_si256(reinterpret_cast<const __m256i*>(zs));
  const __m256i chv = _mm256_set1_epi16(static_cast<int16_t>(ch));
  const __m256 one = _mm256_set1_ps(1.0f);
  __m256 colourSum[4], weightSum[4];
  for (int c = 0; c < 4; ++c) colourSum[c] = weightSum[c] = _mm256_setzero_ps();
  for (int yy = lead.y0; yy <= lead.y1; yy += lead.q) {
    const __m256i vyy = _mm256_set1_epi32(yy);
    // Lanes whose window holds this row: y0 <= yy <= y1.
    const __m256i rowIn = _mm256_andnot_si256(_mm256_or_si256(_mm256_cmpgt_epi32(vy0, vyy), _mm256_cmpgt_epi32(vyy, vy1)),
                                              _mm256_set1_epi32(-1));
    if (_mm256_testz_si256(rowIn, rowIn)) continue;
    const int16_t* sample = buf.sampleDepth.data() + static_cast<size_t>(yy) * buf.w;
    const float* col = buf.colour.data() + static_cast<size_t>(yy) * buf.stride;
    const float* wgt = buf.weight.data() + static_cast<size_t>(yy) * buf.stride;
    const __m256i dy2 = _mm256_set1_epi32((yy - y) * (yy - y));
    for (int xx = lead.x0; xx <= lead.x1; xx += lead.q) {
      if (lead.q == 1) {  // skip to the next sample taken, sixteen columns a test
        unsigned take = 0;
        for (; xx <= lead.x1; xx += 16) {
          const __m256i m16 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sample + xx));
          take = ~static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpgt_epi16(m16, chv)));
          if (lead.x1 - xx < 15) take &= (1u << (2 * (lead.x1 - xx + 1))) - 1;
          if (take) break;
        }
        if (!take) break;
        xx += __builtin_ctz(take) / 2;
      }
      const int m = sample[xx];
      if (m > ch) continue;
      const __m256i vxx = _mm256_set1_epi32(xx);
      const __m256i out = _mm256_or_si256(_mm256_cmpgt_epi32(vx0, vxx), _mm256_cmpgt_epi32(vxx, vx1));
      const __m256i in = _mm256_andnot_si256(out, rowIn);
      const __m256i dx = _mm256_sub_epi32(vxx, vx);
      const __m256i zm = _mm256_mullo_epi32(vz, _mm256_set1_epi32(m));
      const __m256i d2 = _mm256_add_epi32(_mm256_add_epi32(dy2, _mm256_mullo_epi32(dx, dx)), _mm256_mullo_epi32(zm, zm));
      const __m256 w = _mm256_and_ps(_mm256_div_ps(one, _mm256_sqrt_ps(_mm256_cvtepi32_ps(d2))), _mm256_castsi256_ps(in));
      const size_t at = static_cast<size_t>(xx) * bpp;
      for (int c = 0; c < bpp; ++c) {
        colourSum[c] = _mm256_add_ps(colourSum[c], _mm256_mul_ps(_mm256_set1_ps(col[at + c]), w));
        weightSum[c] = _mm256_add_ps(weightSum[c], _mm256_mul_ps(_mm256_set1_ps(wgt[at + c]), w));
      }
    }
  }
  alignas(32) float lanes[8];
  for (int c = 0; c < bpp; ++c) {
    _mm256_store_ps(lanes, colourSum[c]);
    for (int k = 0; k < g.count; ++k) sums[k][c] = lanes[k];
    _mm256_store_ps(lanes, weightSum[c]);
    for (int k = 0; k < g.count; ++k) sums[k][bpp + c] = lanes[k];
  }
}
#endif

constexpr cpu::Form<HoleGroupFn> kHoleGroupTable[] = {
    {"plain", 0, SumGroupPlain},
#ifdef VIST_CPU_X86
    {"avx2", cpu::kAvx2, SumGroupAvx2},
#endif
};

}  // namespace

constinit const cpu::Family<HoleGroupFn> kHoleGroupForms("depth.fill_holes", kHoleGroupTable);

namespace {

[[maybe_unused]] const bool kHoleGroupsListed = cpu::List(kHoleGroupForms);

// Fills the hole pixels a..b-1 of row y, which share their walk: within a run
// of holes the left walk ends at the same filled pixel and the right walk
// passes only holes before it reaches where the run's first walk went. The
// holes go to the kernel in groups whose windows nest in the group's first
// and share its sampling grid (every hole while the step is 1).
void FillRun(RenderBuffers& buf, int y, int a, int b, const HoleWalk& hw, uint8_t level, std::vector<uint8_t>& taken) {
  taken.assign(static_cast<size_t>(b - a), 0);
  HoleGroup g;
  g.y = y;
  g.hw = hw;
  float sums[kHoleGroupLanes][8];
  for (int i = a; i < b; ++i) {
    if (taken[static_cast<size_t>(i - a)]) continue;
    const HoleWindow lead = WindowOf(buf, i, y, hw);
    g.count = 0;
    for (int j = i; j < b && g.count < kHoleGroupLanes; ++j) {
      if (taken[static_cast<size_t>(j - a)]) continue;
      const HoleWindow win = WindowOf(buf, j, y, hw);
      if (win.q < lead.q) break;  // the step only shrinks to the right
      if ((win.x0 - lead.x0) % lead.q || (win.y0 - lead.y0) % lead.q) continue;
      g.x[g.count++] = j;
      taken[static_cast<size_t>(j - a)] = 1;
    }
    kHoleGroupForms(static_cast<const RenderBuffers&>(buf), g, sums);
    for (int k = 0; k < g.count; ++k) StoreHole(buf, g.x[k], y, hw, level, sums[k]);
  }
}

void FillRowFast(RenderBuffers& buf, int y, uint8_t level) {
  const uint8_t* filled = buf.filled.data() + static_cast<size_t>(y) * buf.w;
  const uint8_t* depth = buf.depthAt.Row(y);
  std::vector<uint8_t> taken;
  int v = 255;
  for (int x = 0; x < buf.w - 1;) {
    if (filled[x]) {
      v = depth[static_cast<size_t>(x) * buf.bpp];
      ++x;
      continue;
    }
    int end = x;
    while (end < buf.w - 1 && !filled[end]) ++end;
    FillRun(buf, y, x, end, WalkRight(buf, y, x, v), level, taken);
    x = end;
  }
}

}  // namespace

void WarpToBuffers(const Image& image, const Image& depth, const Make3DSettings& settings, RenderBuffers& buf) {
  const int w = image.Width(), h = image.Height(), bpp = image.BytesPerPixel();
  buf.w = w;
  buf.h = h;
  buf.bpp = bpp;
  buf.stride = image.RowStride();
  buf.colour.assign(static_cast<size_t>(h + 1) * buf.stride, 0.0f);
  buf.weight.assign(static_cast<size_t>(h + 1) * buf.stride, 0.0f);
  buf.filled.assign(static_cast<size_t>(w) * h, 0);
  buf.depthAt.CreateCompatible(image, w, h);
  buf.depthAt.SetColour(0, 0, 0);
  const float k = 0.2f * w * 0.003921569f * settings.magnitude;
  // Kept in double: a magnitude from a filter set file can be any float, and
  // converting an out-of-range one to int is undefined. Truncated as before.
  const double c = settings.centre == 1 ? std::trunc(static_cast<double>(settings.magnitude * 0.2f * w * 0.5f)) : 0.0;
  // A depth map that could not be brought to the picture's size is read only
  // where both exist.
  const int dw = std::min(w, depth.Width()), dh = std::min(h, depth.Height()), db = depth.BytesPerPixel();
  ParallelRows(dh, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const uint8_t* src = image.Row(y);
      const uint8_t* drow = depth.Row(y);
      float* col = buf.colour.data() + static_cast<size_t>(y) * buf.stride;
      float* wgt = buf.weight.data() + static_cast<size_t>(y) * buf.stride;
      uint8_t* filled = buf.filled.data() + static_cast<size_t>(y) * w;
      uint8_t* dat = buf.depthAt.Row(y);
      for (int x = 0; x < dw; ++x) {
        const int d = drow[static_cast<size_t>(x) * db];
        const double t = (255 - d) * static_cast<double>(k) + (x - c);
        if (!(t >= 0 && t < w - 1)) continue;
        const int m = static_cast<int>(std::floor(t));
        float f = static_cast<float>(t - m), g = 1.0f - f;
        if (f == 0) f = 0.001f;
        if (g == 0) g = 0.001f;
        for (int b = 0; b < bpp; ++b) {
          const float s = src[static_cast<size_t>(x) * bpp + b];
          col[static_cast<size_t>(m) * bpp + b] = s * g;
          wgt[static_cast<size_t>(m) * bpp + b] = g;
          col[static_cast<size_t>(m + 1) * bpp + b] = s * f;
          wgt[static_cast<size_t>(m + 1) * bpp + b] = f;
        }
        for (int p : {m, m + 1}) {
          filled[p] = 1;
          for (int b = 0; b < bpp; ++b) dat[static_cast<size_t>(p) * bpp + b] = static_cast<uint8_t>(d);
        }
      }
    }
  });
}

void FillBlanks(RenderBuffers& buf, uint8_t level, bool useReference) {
  const int rows = buf.h - 1;
  if (useReference) {
    for (int y = 0; y < rows; ++y) FillRowReference(buf, y, level);
    return;
  }
  // What a window sample reads, one number a pixel: its depth at target when
  // filled, 256 (beyond every stop depth) when not. Padded for whole-vector
  // reads past a row's last pixel.
  buf.sampleDepth.resize(static_cast<size_t>(buf.w) * buf.h + 16);
  ParallelRows(buf.h, [&](int a, int b) {
    for (int y = a; y < b; ++y) {
      const uint8_t* filled = buf.filled.data() + static_cast<size_t>(y) * buf.w;
      const uint8_t* depth = buf.depthAt.Row(y);
      int16_t* out = buf.sampleDepth.data() + static_cast<size_t>(y) * buf.w;
      for (int x = 0; x < buf.w; ++x) out[x] = filled[x] ? depth[static_cast<size_t>(x) * buf.bpp] : 256;
    }
  });
  // Holes read only filled pixels and write only themselves: rows are
  // independent. Bands let the GUI breathe between them.
  const int band = 64;
  for (int y0 = 0; y0 < rows; y0 += band) {
    const int y1 = std::min(rows, y0 + band);
    ParallelRows(y1 - y0, [&](int a, int b) {
      for (int y = y0 + a; y < y0 + b; ++y) FillRowFast(buf, y, level);
    });
    Host().PumpEvents();
  }
}

void SmoothEdges(Image& output, const Image& depthAt) {
  static const std::array<float, 9> kSmooth = {0.7f, 1, 0.7f, 1, 2, 1, 0.7f, 1, 0.7f};
  Image edges, copy;
  if (!edges.CopyFrom(depthAt) || !copy.CopyFrom(output)) return;
  FindEdges(edges);
  Convolve(edges, kSmooth, false, true);
  const int w = output.Width(), h = output.Height(), bpp = output.BytesPerPixel(), eb = edges.BytesPerPixel();
  ParallelRows(std::max(0, h - 2), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const uint8_t* r0 = copy.Row(y);
      const uint8_t* r1 = copy.Row(y + 1);
      const uint8_t* r2 = copy.Row(y + 2);
      const uint8_t* e = edges.Row(y);
      uint8_t* out = output.Row(y);
      for (int x = 0; x + 2 < w; ++x)
        for (int c = 0; c < 3; ++c) {
          if (e[x * eb + c] == 0) continue;
          const int a = x * bpp + c, b = a + bpp, d = b + bpp;
          const double corners = r0[a] + r0[d] + r2[a] + r2[d];
          const double sides = r0[b] + r1[a] + r1[d] + r2[b];
          out[a] = static_cast<uint8_t>(static_cast<int>(0.075 * corners + 0.1 * sides + 0.3 * r1[b]));
        }
    }
  });
}

void Make3D(const Image& image, Image& output, const Image& depth, const Make3DSettings& settings, bool fast,
            bool quiet) {
  if (image.IsEmpty() || depth.IsEmpty()) return;
  if (!quiet) Host().ProgressStart("Converting to 3D", 4);
  Image src, dep;
  Image::ShareImage(image, src);
  Image::ShareImage(depth, dep);
  if (dep.BytesPerPixel() != src.BytesPerPixel()) {
    src.CopyFrom(image);
    dep.CopyFrom(depth);
    src.RemoveAlpha();
    dep.RemoveAlpha();
  }
  if (dep.Width() != src.Width() || dep.Height() != src.Height()) {
    Image scaled;
    scaled.CopyFrom(dep);
    if (scaled.Scale(src.Width(), src.Height(), fast)) dep = std::move(scaled);
  }
  Image out;
  out.CopyFrom(src);
  out.SetColour(0, 0, 0);
  RenderBuffers buf;
  // Stopped: the progress window closes and the output stays as it was.
  const auto stopped = [&] {
    if (!settings.cancel.Cancelled()) return false;
    if (!quiet) Host().ProgressEnd();
    return true;
  };
  if (!quiet) Host().ProgressStep(1);
  if (stopped()) return;
  Log("Beginning warp.\n");
  WarpToBuffers(src, dep, settings, buf);
  if (!quiet) Host().ProgressStep(2);
  if (stopped()) return;
  Log("Filling in blanks.\n");
  FillBlanks(buf, settings.backgroundLevel);
  if (!quiet) Host().ProgressStep(3);
  if (stopped()) return;
  Log("Creating image.\n");
  const int w = out.Width(), bpp = out.BytesPerPixel();
  ParallelRows(out.Height(), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* o = out.Row(y);
      const float* col = buf.colour.data() + static_cast<size_t>(y) * buf.stride;
      const float* wgt = buf.weight.data() + static_cast<size_t>(y) * buf.stride;
      for (int i = 0; i < w * bpp; ++i)
        o[i] = wgt[i] > 0 ? static_cast<uint8_t>(std::clamp(static_cast<int>(col[i] / wgt[i]), 0, 255)) : 0;
    }
  });
  if (!quiet) Host().ProgressStep(4);
  if (stopped()) return;
  Log("Smoothing edges.\n");
  SmoothEdges(out, buf.depthAt);
  output = std::move(out);
  if (!quiet) Host().ProgressEnd();
}

void PlaceTile(const Image& view, Image& output, int i, int n, bool nineTileOrder) {
  const int w = view.Width(), h = view.Height();
  if (n == 9) {
    const int k = nineTileOrder ? 8 - i : i;
    PasteRows(view, output, 0, h, k % 3 * w, k / 3 * h);
    return;
  }
  const int o = static_cast<int>(h * 0.33333334f);
  if (i < 6) {
    PasteRows(view, output, 0, h, i % 3 * w, i / 3 * h);
  } else if (i == 6) {
    PasteRows(view, output, o, 2 * o, 0, 2 * h);
    PasteRows(view, output, 0, o, w, 2 * h);
  } else if (i == 7) {
    PasteRows(view, output, 0, 2 * o, 2 * w, 2 * h);
    // Directly below view 6's upper third, so the strip holds no gap.
    PasteRows(view, output, 2 * o, o, w, 2 * h + o);
  } else {
    Log("Error: too many files (8tile). Make3D_Wrapper.\n");
  }
}

bool Make3D_Wrapper(const Image& image, Image& output, const Image& depth, Make3DSettings& settings, bool fast,
                    bool quiet, const Image* secondImage, const Image* secondDepth) {
  if (settings.mode == kStereoPairMode) {
    Make3D(image, output, depth, settings, fast, quiet);
    return !settings.cancel.Cancelled();
  }
  if (settings.mode != kEightTileMode && settings.mode != kNineTileMode) {
    Log("Unknown 3D output type. Make3D_Wrapper.\n");
    return false;
  }
  if (image.IsEmpty()) return false;
  const int n = settings.mode == kEightTileMode ? 8 : 9;
  const int w = image.Width(), h = image.Height();
  const int outH = n == 8 ? static_cast<int>(h * 3 * 0.8888889f) : 3 * h;
  Image out;
  if (!out.CreateCompatible(image, 3 * w, outH)) return false;
  out.SetColour(0, 0, 0);
  const bool second = secondImage && secondDepth && !secondImage->IsEmpty() && !secondDepth->IsEmpty();
  const float m = settings.magnitude;
  if (!quiet) Host().ProgressStart("Generating images", n);
  for (int i = 0; i < n; ++i) {
    Image view;
    if (i == 0) {
      view.CopyFrom(image);
    } else if (i == n - 1 && second) {
      view.CopyFrom(*secondImage);
    } else if (second && i >= n / 2) {
      settings.magnitude = (n - i - 1) * m / (n - 1);
      Make3D(*secondImage, view, *secondDepth, settings, fast, true);
    } else {
      settings.magnitude = i * m / (n - 1);
      Make3D(image, view, depth, settings, fast, true);
    }
    if (view.Width() != w || view.Height() != h) view.Scale(w, h, fast);
    PlaceTile(view, out, i, n, settings.nineTileOrder == 1);
    if (!quiet && Host().ProgressStep(i + 1)) break;
    if (settings.cancel.Cancelled()) break;
  }
  if (!quiet) Host().ProgressEnd();
  if (settings.cancel.Cancelled()) return false;
  output = std::move(out);
  return true;
}

void Make3DEntry(Image& left, Image& right, float p0, float p1, float p2, int mode, bool quiet, bool fast,
                 CancelToken cancel) {
  left.RemoveAlpha();
  right.RemoveAlpha();
  if (left.IsEmpty() || right.IsEmpty()) {
    if (!quiet) Host().ShowMessage("You must have two valid images loaded first, one in each pane.");
    return;
  }
  if (left.BytesPerPixel() != right.BytesPerPixel()) {
    if (!quiet)
      Host().ShowMessage(
          "The two images must have the same colour depth. Use the Add/Remove alpha function to achieve this.");
    return;
  }
  Image depth;
  depth.CopyFrom(right);
  Make3DSettings settings;
  settings.magnitude = p0;
  settings.centre = 1;
  settings.mode = mode;
  settings.nineTileOrder = NineTileOrderFor(p2 != 0);
  settings.cancel = cancel;
  // p1 comes from a filter set file as any float: NaN or one beyond int has
  // no (int); such a level is taken as 0.
  const bool inRange = p1 > -2147483648.0f && p1 < 2147483648.0f;
  settings.backgroundLevel = static_cast<uint8_t>(inRange ? static_cast<int>(p1) : 0);
  Make3D_Wrapper(left, right, depth, settings, fast, quiet);
}

void InterpolateTiles(Image& left, Image& right, int tileWidth, int tileHeight, bool nine, bool quiet, bool fast,
                      CancelToken cancel) {
  Image a, bc;
  if (!a.CopyFrom(left) || !bc.CopyFrom(right)) return;
  a.RemoveAlpha();
  bc.RemoveAlpha();
  if (tileWidth <= 0 || tileHeight <= 0) {
    a.Scale(0.33333334, false);
    bc.Scale(0.33333334, false);
  } else {
    a.Scale(tileWidth, tileHeight, false);
    bc.Scale(tileWidth, tileHeight, false);
  }
  Image depthA, depthB;
  depthA.CopyFrom(bc);
  const bool okA = CreateDepthmap(a, depthA, quiet, fast, DepthmapSettings{}, nullptr, cancel);
  depthB.CopyFrom(a);
  const bool okB = !cancel.Cancelled() && CreateDepthmap(bc, depthB, quiet, fast, DepthmapSettings{}, nullptr, cancel);
  if (!okA || !okB) return;
  Log("Generating Tiled image.\n");
  Make3DSettings settings;
  settings.magnitude = 1.0f;
  settings.centre = 1;
  settings.backgroundLevel = 255;
  settings.mode = nine ? kNineTileMode : kEightTileMode;
  settings.nineTileOrder = 0;
  settings.cancel = cancel;
  Image result;
  if (Make3D_Wrapper(a, result, depthA, settings, fast, quiet, &bc, &depthB)) right = std::move(result);
}

}  // namespace vist
