// The geometric layouts of the stereo encoder.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/log.h"
#include "platform/parallel.h"
#include "stereo/kernels.h"
#include "stereo/layouts.h"

namespace vist {

namespace {

// Counts pixel bytes only, not any padding the stride adds at the end of a row.
size_t RowBytes(const Image& img) { return static_cast<size_t>(img.Width()) * img.BytesPerPixel(); }

// first | second, both w x h with the same channels.
bool SideBySide(const Image& first, const Image& second, Image& out) {
  // Only the first view is measured, so the second must already match it in size and channels, as
  // PrepareCommonSize arranges.
  const int w = first.Width(), h = first.Height();
  const size_t rowBytes = RowBytes(first);
  // The target is kept only if it has the right shape, has no other holder and is neither input;
  // otherwise a new picture is made. Rows are therefore never written over a view still being
  // read.
  if (!ReuseTarget(out, first, 2 * w, h, first, second)) return false;
  ParallelRows(h, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      std::memcpy(out.Row(y), first.Row(y), rowBytes);
      std::memcpy(out.Row(y) + rowBytes, second.Row(y), rowBytes);
    }
  });
  return true;
}

bool ScaledCopy(const Image& src, Image& dst, int w, int h, bool fast) {
  return dst.CopyFrom(src) && dst.Scale(w, h, fast);
}

// Output row 2k from `top` row k (or 2k when `sameRow`), row 2k + 1 from
// `bottom` likewise, for rows rows of output; rows past the views stay as
// they are.
void InterleaveRows(const Image& top, const Image& bottom, Image& out, int outRows, bool sameRow) {
  // The smaller row size keeps the copy inside both pictures when the output is narrower than the
  // top view.
  const size_t rowBytes = std::min(RowBytes(top), RowBytes(out));
  const int viewRows = std::min(top.Height(), bottom.Height());
  // Work is split by row pairs, so no two bands write the same output row. An odd outRows would
  // leave its last row unwritten.
  ParallelRows(outRows / 2, [&](int k0, int k1) {
    for (int k = k0; k < k1; ++k) {
      // With sameRow both eyes take the same source line: k = 3 fills output rows 6 and 7 from row
      // 6 of each view.
      int src = sameRow ? 2 * k : k;
      if (src >= viewRows) continue;
      std::memcpy(out.Row(2 * k), top.Row(src), rowBytes);
      std::memcpy(out.Row(2 * k + 1), bottom.Row(src), rowBytes);
    }
  });
}

bool InterlacedInBox(EncodeJob& job) {
  int fw = 0, fh = 0;
  // Each view is scaled to half the fitted height, since interleaving doubles it again. If the fit
  // is 1280 x 720 in a box 1024 high, the views become 1280 x 360, rows 0 to 719 are filled and
  // the rest stay black.
  Image::FittedSize(job.left.Width(), job.left.Height(), job.boxWidth, job.boxHeight, fw, fh);
  Image l, r;
  if (!ScaledCopy(job.left, l, fw, fh / 2, job.fast) || !ScaledCopy(job.right, r, fw, fh / 2, job.fast))
    return false;
  const int outRows = job.boxHeight & ~1;
  if (!job.out.CreateCompatible(l, std::min(l.Width(), r.Width()), outRows)) return false;
  // The fitted picture can be lower than the box: the rows below it are black
  // instead of being read from beyond the scaled views.
  job.out.SetColour(0, 0, 0);
  InterleaveRows(l, r, job.out, outRows, false);
  // The output includes the black rows, so its own shape would give the wrong aspect;
  // Encode3DImage uses this value instead.
  job.aspectSet = true;
  job.aspect = static_cast<float>(fw) / static_cast<float>(fh);
  return true;
}

// Per-byte masks of a checkerboard row: 0xFF where the pixel comes from the
// left view, for rows whose first pixel is left (even) or right (odd).
std::vector<uint8_t> CheckerMask(int w, int bpp, int parity) {
  // All bytes of a pixel share one mask value, so a pixel is taken whole, alpha included.
  std::vector<uint8_t> mask(static_cast<size_t>(w) * bpp);
  for (int x = 0; x < w; ++x)
    std::memset(mask.data() + static_cast<size_t>(x) * bpp, (x + parity) % 2 == 0 ? 0xFF : 0, bpp);
  return mask;
}

// Works on 0 to 255 without normalising, so 255 becomes about 197000; UngammaClamped undoes the
// same scale.
float Gamma(float v) { return std::pow(v, 2.2f); }
uint8_t UngammaClamped(float v) {
  float r = std::pow(v, 1.0f / 2.2f);
  return static_cast<uint8_t>(std::clamp(r, 0.0f, 255.0f));
}

}  // namespace

bool EncodeParallel(EncodeJob& job) { return SideBySide(job.left, job.right, job.out); }
bool EncodeCrossEyed(EncodeJob& job) { return SideBySide(job.right, job.left, job.out); }

bool EncodeAboveBelow(EncodeJob& job) {
  const int w = job.left.Width(), h = job.left.Height();
  if (!job.fast) {
    // The stack of left over right, squeezed back to one view's height.
    Image stack;
    if (!stack.CreateCompatible(job.left, w, 2 * h)) return false;
    const size_t rowBytes = RowBytes(job.left);
    ParallelRows(h, [&](int y0, int y1) {
      for (int y = y0; y < y1; ++y) {
        std::memcpy(stack.Row(y), job.left.Row(y), rowBytes);
        std::memcpy(stack.Row(h + y), job.right.Row(y), rowBytes);
      }
    });
    if (!stack.Scale(w, h, false)) return false;
    // The target is replaced only once scaling has succeeded, so a failure leaves the caller's
    // offered picture as it was.
    job.out = std::move(stack);
    return true;
  }
  // Nearest-neighbour halving of the stack keeps stack row 2i + 1: copy those
  // rows straight from the views instead of building the stack.
  if (!ReuseTarget(job.out, job.left, w, h, job.left, job.right)) return false;
  const size_t rowBytes = RowBytes(job.left);
  ParallelRows(h, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      // With h = 5, s runs 1, 3, 5, 7, 9: left rows 1 and 3, then right rows 0, 2 and 4.
      int s = 2 * y + 1;
      std::memcpy(job.out.Row(y), s < h ? job.left.Row(s) : job.right.Row(s - h), rowBytes);
    }
  });
  return true;
}

bool EncodeInterlaced(EncodeJob& job) {
  if (job.boxWidth > 0 && job.boxHeight > 0) return InterlacedInBox(job);
  const int w = job.left.Width(), h = job.left.Height();
  // Rows come in left/right pairs, so an odd height loses its last row: 1081 gives 1080.
  const int rows = h & ~1;
  if (job.fast) {
    if (!ReuseTarget(job.out, job.left, w, rows, job.left, job.right)) return false;
    // The fast path does no scaling: it takes every second line of each full-height view.
    InterleaveRows(job.left, job.right, job.out, rows, true);
    return true;
  }
  // Halving always uses the high-quality filter: dropped lines flicker.
  Image l, r;
  // Both views are scaled before the target is touched, so a failed scale leaves it intact.
  if (!ScaledCopy(job.left, l, w, h / 2, false) || !ScaledCopy(job.right, r, w, h / 2, false) ||
      !ReuseTarget(job.out, job.left, w, rows, job.left, job.right))
    return false;
  InterleaveRows(l, r, job.out, rows, false);
  return true;
}

bool EncodeVerticalInterlace(EncodeJob& job) {
  // An odd width loses a column: 641 gives two views of 320 and an output of 640.
  const int half = job.left.Width() / 2, h = job.left.Height();
  Image l, r;
  if (!ScaledCopy(job.left, l, half, h, job.fast) || !ScaledCopy(job.right, r, half, h, job.fast)) return false;
  if (!job.out.CreateCompatible(l, 2 * half, h)) return false;
  const int bpp = l.BytesPerPixel();
  ParallelRows(h, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const uint8_t* pl = l.Row(y);
      const uint8_t* pr = r.Row(y);
      uint8_t* o = job.out.Row(y);
      // The output pointer moves two pixels for each source pixel, so source column k lands in
      // columns 2k (left) and 2k + 1 (right).
      for (int k = 0; k < half; ++k, pl += bpp, pr += bpp, o += 2 * bpp) {
        std::memcpy(o, pl, bpp);
        std::memcpy(o + bpp, pr, bpp);
      }
    }
  });
  return true;
}

bool Encode2DLeft(EncodeJob& job) {
  if (!job.out.CopyFrom(job.left)) return false;
  // The other view is handed over only when the caller asked for a second picture; without one,
  // the main copy is enough.
  return job.outRight == nullptr || job.outRight->CopyFrom(job.right);
}

bool Encode2DRight(EncodeJob& job) {
  if (!job.out.CopyFrom(job.right)) return false;
  return job.outRight == nullptr || job.outRight->CopyFrom(job.left);
}

bool EncodeDLP(EncodeJob& job) {
  Image l, r;
  // Without a box the views are used through shared handles and no pixels are copied; with one,
  // scaled copies replace the handles.
  Image::ShareImage(job.left, l);
  Image::ShareImage(job.right, r);
  if (job.boxWidth > 0 && job.boxHeight > 0) {
    int fw = 0, fh = 0;
    Image::FittedSize(l.Width(), l.Height(), job.boxWidth, job.boxHeight, fw, fh);
    if (!ScaledCopy(job.left, l, fw, fh, job.fast) || !ScaledCopy(job.right, r, fw, fh, job.fast)) return false;
  }
  const int w = l.Width(), h = l.Height(), bpp = l.BytesPerPixel();
  if (!ReuseTarget(job.out, l, w, h, job.left, job.right)) return false;
  // Rows alternate between the two masks, so pixel (x, y) comes from the left view when x + y is
  // even.
  const std::vector<uint8_t> masks[2] = {CheckerMask(w, bpp, 0), CheckerMask(w, bpp, 1)};
  const size_t rowBytes = RowBytes(l);
  ParallelRows(h, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      kernels::SelectBytes(l.Row(y), r.Row(y), masks[y % 2].data(), job.out.Row(y), rowBytes);
  });
  return true;
}

bool EncodeSensio(EncodeJob& job) {
  // The pair is first joined at double width, then squeezed to the size of one view, which halves
  // each view's horizontal detail.
  return SideBySide(job.left, job.right, job.out) &&
         job.out.Scale(job.left.Width(), job.left.Height(), job.fast);
}

bool EncodeIZ3D(EncodeJob& job) {
  // This layout makes two pictures, so it fails without a second target; Encode3DImage passes the
  // failure text on to its caller.
  if (job.outRight == nullptr) {
    job.failure = "Error iZ3D output (19) called without imgOutRight specified.";
    Log("%s\n", job.failure);
    return false;
  }
  Image& front = job.out;
  Image& back = *job.outRight;
  // The loop below works in place on these copies and changes three bytes per pixel, so a fourth
  // keeps its copied value.
  if (!front.CopyFrom(job.left) || !back.CopyFrom(job.right)) return false;
  float gamma[256];
  // A table of the 256 possible byte values saves six pow calls per pixel.
  for (int v = 0; v < 256; ++v) gamma[v] = Gamma(static_cast<float>(v));
  const int w = front.Width(), bpp = front.BytesPerPixel();
  ParallelRows(front.Height(), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* f = front.Row(y);
      uint8_t* b = back.Row(y);
      for (int x = 0; x < w; ++x, f += bpp, b += bpp) {
        float a[3], c[3], sumA = 0, sumB = 0;
        for (int k = 0; k < 3; ++k) {
          // Both pixels are read into a and c before either is overwritten, because f and b are
          // also the outputs.
          a[k] = gamma[f[k]];
          c[k] = gamma[b[k]];
          sumA += a[k];
          sumB += c[k];
        }
        float denom = sumA + sumB;
        // t is the right view's share of the pixel's total light. Two black pixels would give 0 /
        // 0, so they get 0.
        float t = denom == 0.0f ? 0.0f : sumB / denom;
        // Equal pixels give t = 0.5 and a back value of 186; a black right pixel gives 0, and a
        // black left one beside a lit right one gives 255.
        uint8_t backValue = static_cast<uint8_t>(std::clamp(255.0f * std::pow(t, 1.0f / 2.2f), 0.0f, 255.0f));
        for (int k = 0; k < 3; ++k) {
          // The front picture averages the views in linear light: 0 and 255 give about 186, not
          // 127.
          f[k] = UngammaClamped((a[k] + c[k]) / 2.0f);
          b[k] = backValue;
        }
      }
    }
  });
  return true;
}

}  // namespace vist
