/*
 * Turns bottom-up BGR rows into top-down 0x00RRGGBB pixels, either scaled to fit a surface or at
 * natural size. A view from MakeBitmapView only borrows the caller's memory, which must outlive
 * it; OwnedBitmap makes a copy instead. The drawing functions do not check a view again, so it has
 * to come from a successful MakeBitmapView call.
 */
#include "steadyview/surface.h"

#include <algorithm>
#include <cstring>

namespace steadyview {

bool MakeBitmapView(const unsigned char* bits, int width, int height, int stride, BitmapView& out) {
  if (bits == nullptr || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
  // For widths 1 to 3 the padded 24-bit row is as long as a 32-bit one: width 2 pads 6 bytes to 8,
  // which is also 2 * 4. Such a stride counts as 3 bytes a pixel.
  const long long padded24 = (3LL * width + 3) / 4 * 4;
  int bytes = 0;
  if (stride >= 4LL * width && stride != padded24)
    bytes = 4;
  else if (stride >= 3LL * width)
    bytes = 3;
  else
    return false;
  out.bits = bits;
  out.width = width;
  out.height = height;
  out.stride = stride;
  out.bytesPerPixel = bytes;
  return true;
}

Rect FitRect(int W, int H, int bw, int bh) {
  Rect r;
  if (W <= 0 || H <= 0 || bw <= 0 || bh <= 0) return r;
  int tw, th;
  // A 400 x 200 picture on a 1002 x 1000 display: 1.002 <= 2, so the width rules and the size is
  // 1002 x 501, cut below to 1000 x 500 at (1, 250).
  if (static_cast<float>(W) / static_cast<float>(H) <= static_cast<float>(bw) / static_cast<float>(bh)) {
    tw = W;
    th = static_cast<int>(static_cast<float>(W) * static_cast<float>(bh) / static_cast<float>(bw));
  } else {
    th = H;
    tw = static_cast<int>(static_cast<float>(bw) / static_cast<float>(bh) * static_cast<float>(H));
  }
  // The clamp stops float rounding from going past the display. A very small result can mask to 0,
  // which DrawScaledToFit takes as nothing to draw.
  tw = std::min(tw, W) & ~3;
  th = std::min(th, H) & ~1;
  r.width = tw;
  r.height = th;
  r.x = (W - tw) / 2;
  r.y = (H - th) / 2;
  return r;
}

namespace {

// The source pixels one target pixel covers along an axis, with weights
// summing to 1 << 16.
struct Span {
  int first = 0;
  std::vector<uint32_t> weights;
};

// Five source pixels onto two: step 2.5, so target 0 covers pixels 0, 1 and half of 2, with
// weights 26214, 26214 and 13107. They sum to 65535, and the missing 1 goes to the first.
std::vector<Span> Spans(int source, int target) {
  std::vector<Span> spans(static_cast<size_t>(target));
  const double step = static_cast<double>(source) / target;
  for (int t = 0; t < target; ++t) {
    double a = t * step, b = (t + 1) * step;
    if (b - a < 1.0) {
      // Enlarging: the source pixel under the target pixel's centre.
      const double c = (a + b) / 2;
      a = std::min(static_cast<double>(source - 1), static_cast<double>(static_cast<int>(c)));
      b = a + 1;
    }
    Span& s = spans[static_cast<size_t>(t)];
    s.first = static_cast<int>(a);
    // Stepping back by 1e-9 keeps a span that ends exactly on a pixel border from taking in the
    // next pixel with no cover.
    const int last = std::min(source - 1, static_cast<int>(b - 1e-9));
    const double total = b - a;
    uint32_t sum = 0;
    for (int i = s.first; i <= last; ++i) {
      const double cover = std::min<double>(b, i + 1) - std::max<double>(a, i);
      const uint32_t w = static_cast<uint32_t>(cover / total * 65536.0 + 0.5);
      s.weights.push_back(w);
      sum += w;
    }
    // Rounding leftovers go to the largest share, so a flat picture stays flat.
    if (!s.weights.empty() && sum != 65536u) {
      auto big = std::max_element(s.weights.begin(), s.weights.end());
      *big += 65536u - sum;
    }
  }
  return spans;
}

// Source row y counted from the top.
inline const unsigned char* TopDownRow(const BitmapView& b, int y) {
  return b.bits + static_cast<size_t>(b.height - 1 - y) * static_cast<size_t>(b.stride);
}

}  // namespace

void DrawScaledToFit(const BitmapView& bitmap, Surface& target) {
  const Rect r = FitRect(target.width, target.height, bitmap.width, bitmap.height);
  if (r.width <= 0 || r.height <= 0) return;
  const std::vector<Span> xs = Spans(bitmap.width, r.width), ys = Spans(bitmap.height, r.height);
  const int bpp = bitmap.bytesPerPixel;
  // One source row averaged across into target columns, then rows averaged down.
  std::vector<uint32_t> acc(static_cast<size_t>(r.width) * 3);
  for (int ty = 0; ty < r.height; ++ty) {
    std::fill(acc.begin(), acc.end(), 0u);
    const Span& sy = ys[static_cast<size_t>(ty)];
    for (size_t k = 0; k < sy.weights.size(); ++k) {
      const unsigned char* row = TopDownRow(bitmap, sy.first + static_cast<int>(k));
      const uint64_t wy = sy.weights[k];
      for (int tx = 0; tx < r.width; ++tx) {
        const Span& sx = xs[static_cast<size_t>(tx)];
        // These need 64 bits: a channel sum reaches 255 * 65536, and times a row weight of up to
        // 65536 it overflows 32. The shift by 16 leaves a 16-bit fraction, rounded off once all
        // rows are added.
        uint64_t b = 0, g = 0, red = 0;
        const unsigned char* p = row + static_cast<size_t>(sx.first) * bpp;
        for (uint32_t w : sx.weights) {
          b += uint64_t{p[0]} * w;
          g += uint64_t{p[1]} * w;
          red += uint64_t{p[2]} * w;
          p += bpp;
        }
        uint32_t* a = &acc[static_cast<size_t>(tx) * 3];
        a[0] += static_cast<uint32_t>((b * wy) >> 16);
        a[1] += static_cast<uint32_t>((g * wy) >> 16);
        a[2] += static_cast<uint32_t>((red * wy) >> 16);
      }
    }
    uint32_t* out = &target.pixels[static_cast<size_t>(r.y + ty) * target.width + r.x];
    for (int tx = 0; tx < r.width; ++tx) {
      const uint32_t* a = &acc[static_cast<size_t>(tx) * 3];
      auto channel = [](uint32_t v) { return std::min<uint32_t>(255u, (v + 32768u) >> 16); };
      out[tx] = (channel(a[2]) << 16) | (channel(a[1]) << 8) | channel(a[0]);
    }
  }
}

void DrawCentred(const BitmapView& bitmap, Surface& target) {
  // Offsets go negative when the picture is larger: width 100 on 60 gives x0 = -20, so columns 20
  // to 79 are drawn.
  const int x0 = (target.width - bitmap.width) / 2, y0 = (target.height - bitmap.height) / 2;
  for (int y = std::max(0, -y0); y < bitmap.height && y0 + y < target.height; ++y) {
    const unsigned char* row = TopDownRow(bitmap, y);
    uint32_t* out = &target.pixels[static_cast<size_t>(y0 + y) * target.width];
    for (int x = std::max(0, -x0); x < bitmap.width && x0 + x < target.width; ++x) {
      const unsigned char* p = row + static_cast<size_t>(x) * bitmap.bytesPerPixel;
      out[x0 + x] = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    }
  }
}

OwnedBitmap::OwnedBitmap(const BitmapView& from)
    : bytes(from.bits, from.bits + static_cast<size_t>(from.stride) * from.height), view(from) {
  // Until this line the copied view still points at the caller's memory.
  view.bits = bytes.data();
}

}  // namespace steadyview
