#include "stereo/anaglyph.h"

#include <algorithm>
#include <array>

#include "platform/log.h"
#include "platform/parallel.h"
#include "stereo/kernels.h"
#include "stereo/layouts.h"

namespace vist {

namespace {

// Per kind: 0xFF where the output channel (R, G, B) comes from the left view.
constexpr uint8_t kFromLeft[4][3] = {
    {0, 0, 0},
    {0xFF, 0, 0},        // red / cyan
    {0xFF, 0xFF, 0},     // yellow / blue
    {0xFF, 0, 0xFF},     // magenta / green
};

bool KnownKind(int kind) { return kind >= kRedCyan && kind <= kMagentaGreen; }

struct ChannelSums {
  std::array<uint64_t, 3> s{};
  ChannelSums& operator+=(const ChannelSums& o) {
    for (int c = 0; c < 3; ++c) s[c] += o.s[c];
    return *this;
  }
};

}  // namespace

int SignificantChannels(const Image& img) {
  if (img.IsEmpty()) return 3;
  const int w = img.Width(), bpp = img.BytesPerPixel();
  // Integer sums are exact; the comparison below is done in double.
  ChannelSums sums = ParallelRowsSum<ChannelSums>(img.Height(), [&](int y0, int y1, ChannelSums& part) {
    for (int y = y0; y < y1; ++y) kernels::ChannelSumsRow(img.Row(y), bpp, w, part.s.data());
  });
  double threshold = 0.1 * static_cast<double>(std::max({sums.s[0], sums.s[1], sums.s[2]}));
  int n = 0;
  for (uint64_t s : sums.s)
    if (static_cast<double>(s) > threshold) ++n;
  return n == 0 ? 3 : n;
}

void GreyInPlace(Image& img, int n) {
  if (img.IsEmpty()) return;
  const uint32_t mul = kernels::GreyMultiplier(n);
  const int w = img.Width(), bpp = img.BytesPerPixel();
  ParallelRows(img.Height(), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) kernels::GreyRow(img.Row(y), bpp, w, mul);
  });
}

bool Encode3DAnaglyph(const Image& left, Image& out, const Image& right, bool grey, int kind) {
  const int w = std::min(left.Width(), right.Width()), h = std::min(left.Height(), right.Height());
  const int lb = left.BytesPerPixel(), rb = right.BytesPerPixel();
  if (lb < 3 || rb < 3) {
    Log("Invalid colour depth %d. Encode3DImageAnaglyph.\n", std::min(lb, rb));
    return false;
  }
  if (!KnownKind(kind)) {
    // Leaving the pixels unset and answering success would hand on garbage.
    Log("Unknown anaglyph format %d. Encode3DAnaglyph.\n", kind);
    return false;
  }
  // Which views are made grey: both with grey; without it only the one that
  // lands in a single channel (left for red/cyan, right otherwise). Each view
  // has its own significance count. The grey values are computed on the fly,
  // so the views themselves are never changed.
  const bool greyLeft = grey || kind == kRedCyan;
  const bool greyRight = grey || kind != kRedCyan;
  const uint32_t mulL = greyLeft ? kernels::GreyMultiplier(SignificantChannels(left)) : 0;
  const uint32_t mulR = greyRight ? kernels::GreyMultiplier(SignificantChannels(right)) : 0;
  // Written in place when `out` already is a picture of this size that
  // nobody else holds (a video's previous frame); never into an input, and
  // an `out` that is one of the inputs gets the result only at the end.
  Image fresh;
  Image& target = &out == &left || &out == &right ? fresh : out;
  if (!ReuseTarget(target, left, w, h, left, right)) return false;
  const uint8_t* fromLeft = kFromLeft[kind];
  ParallelRows(h, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      kernels::AnaglyphRow(left.Row(y), lb, right.Row(y), rb, target.Row(y), w, fromLeft, mulL, mulR);
  });
  if (&target == &fresh) out = std::move(fresh);
  return true;
}

bool Decode3DAnaglyph(const Image& source, Image& left, Image& right, bool grey, int kind) {
  const int bpp = source.BytesPerPixel();
  if (bpp < 3) {
    Log("Invalid colour depth %d. Decode3DImageAnaglyph.\n", bpp);
    return false;
  }
  if (!KnownKind(kind)) {
    Log("Unknown anaglyph format %d. Decode3DAnaglyph.\n", kind);
    return false;
  }
  const int w = source.Width(), h = source.Height();
  Image l, r;
  if (!l.CreateCompatible(source, w, h) || !r.CreateCompatible(source, w, h)) return false;
  const uint8_t* fromLeft = kFromLeft[kind];
  ParallelRows(h, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const uint8_t* s = source.Row(y);
      uint8_t* pl = l.Row(y);
      uint8_t* pr = r.Row(y);
      for (int x = 0; x < w; ++x, s += bpp, pl += bpp, pr += bpp) {
        for (int c = 0; c < 3; ++c) {
          pl[c] = s[c] & fromLeft[c];
          pr[c] = s[c] & static_cast<uint8_t>(~fromLeft[c]);
        }
        for (int c = 3; c < bpp; ++c) pl[c] = pr[c] = s[c];
      }
    }
  });
  const int leftChannels = kind == kRedCyan ? 1 : 2;
  if (grey) {
    GreyInPlace(l, leftChannels);
    GreyInPlace(r, 3 - leftChannels);
  } else if (kind == kRedCyan) {
    GreyInPlace(l, SignificantChannels(l));
  } else {
    GreyInPlace(r, SignificantChannels(r));
  }
  left = std::move(l);
  right = std::move(r);
  return true;
}

}  // namespace vist
