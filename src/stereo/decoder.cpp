// The geometric layouts of the stereo decoder.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/log.h"
#include "platform/parallel.h"
#include "stereo/layouts.h"

namespace vist {

namespace {

// The two halves, copied row by row into the targets (reused when they fit).
bool SideBySide(const Image& source, Image& left, Image& right, bool crossed) {
  const int c = source.Width() / 2, h = source.Height();
  if (c <= 0 || h <= 0) {
    Log("Requested portion is greater than source image. CopyFromImagePart.\n");
    return false;
  }
  Image& first = crossed ? right : left;
  Image& second = crossed ? left : right;
  if (!ReuseTarget(first, source, c, h, source, source) || !ReuseTarget(second, source, c, h, source, source))
    return false;
  const size_t half = static_cast<size_t>(c) * source.BytesPerPixel();
  ParallelRows(h, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      std::memcpy(first.Row(y), source.Row(y), half);
      std::memcpy(second.Row(y), source.Row(y) + half, half);
    }
  });
  return true;
}

// Pixels of `view` whose x + y parity differs from `parity` were not
// received: each becomes, channel by channel, the truncated average of its
// horizontal and vertical neighbours inside the picture (all of which were
// received, so filling in place reads only original pixels).
void FillMissing(Image& view, int parity) {
  const int w = view.Width(), h = view.Height(), bpp = view.BytesPerPixel();
  ParallelRows(h, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* row = view.Row(y);
      const uint8_t* up = y > 0 ? view.Row(y - 1) : nullptr;
      const uint8_t* down = y + 1 < h ? view.Row(y + 1) : nullptr;
      for (int x = (y + parity + 1) % 2; x < w; x += 2) {
        const size_t at = static_cast<size_t>(x) * bpp;
        for (int c = 0; c < bpp; ++c) {
          int sum = 0, count = 0;
          if (x > 0) sum += row[at - bpp + c], ++count;
          if (x + 1 < w) sum += row[at + bpp + c], ++count;
          if (up) sum += up[at + c], ++count;
          if (down) sum += down[at + c], ++count;
          row[at + c] = static_cast<uint8_t>(count ? sum / count : 0);
        }
      }
    }
  });
}

float Gamma(float v) { return std::pow(v, 2.2f); }
uint8_t Ungamma(float v) { return static_cast<uint8_t>(std::clamp(std::pow(v, 1.0f / 2.2f), 0.0f, 255.0f)); }

}  // namespace

bool DecodeParallel(const Image& source, Image& left, Image& right, bool) {
  return SideBySide(source, left, right, false);
}

bool DecodeCrossEyed(const Image& source, Image& left, Image& right, bool) {
  return SideBySide(source, left, right, true);
}

bool DecodeAboveBelow(const Image& source, Image& left, Image& right, bool fast) {
  const int w = source.Width(), r = source.Height() / 2;
  return Image::CopyFromImagePart(source, left, w, r, 0, 0) && Image::CopyFromImagePart(source, right, w, r, 0, r) &&
         left.Scale(w, 2 * r, fast) && right.Scale(w, 2 * r, fast);
}

bool DecodeInterlaced(const Image& source, Image& left, Image& right, bool fast) {
  const int w = source.Width(), h = source.Height(), rows = h & ~1;
  const size_t rowBytes = static_cast<size_t>(w) * source.BytesPerPixel();
  const int viewRows = fast ? rows : rows / 2;
  if (!left.CreateCompatible(source, w, viewRows) || !right.CreateCompatible(source, w, viewRows)) return false;
  ParallelRows(rows / 2, [&](int k0, int k1) {
    for (int k = k0; k < k1; ++k) {
      if (fast) {
        // Line doubling: both rows of a pair show the eye's one line.
        for (int d = 0; d < 2; ++d) {
          std::memcpy(left.Row(2 * k + d), source.Row(2 * k), rowBytes);
          std::memcpy(right.Row(2 * k + d), source.Row(2 * k + 1), rowBytes);
        }
      } else {
        std::memcpy(left.Row(k), source.Row(2 * k), rowBytes);
        std::memcpy(right.Row(k), source.Row(2 * k + 1), rowBytes);
      }
    }
  });
  return fast || (left.Scale(w, h, false) && right.Scale(w, h, false));
}

bool DecodeVerticalInterlace(const Image& source, Image& left, Image& right, bool fast) {
  const int w = source.Width(), h = source.Height(), half = w / 2, bpp = source.BytesPerPixel();
  if (!left.CreateCompatible(source, half, h) || !right.CreateCompatible(source, half, h)) return false;
  ParallelRows(h, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const uint8_t* s = source.Row(y);
      uint8_t* l = left.Row(y);
      uint8_t* r = right.Row(y);
      for (int k = 0; k < half; ++k, s += 2 * bpp, l += bpp, r += bpp) {
        std::memcpy(l, s, bpp);
        std::memcpy(r, s + bpp, bpp);
      }
    }
  });
  return left.Scale(w, h, fast) && right.Scale(w, h, fast);
}

bool Decode2D(const Image& source, Image& left, Image& right, bool) {
  return left.CopyFrom(source) && right.CopyFrom(source);
}

bool DecodeDLP(const Image& source, Image& left, Image& right, bool) {
  // Each view starts as the whole picture; the pixels of the other eye are
  // then replaced by neighbour averages.
  if (!left.CopyFrom(source) || !right.CopyFrom(source)) return false;
  FillMissing(left, 0);
  FillMissing(right, 1);
  return true;
}

bool DecodeSensio(const Image& source, Image& left, Image& right, bool) {
  const int w = source.Width(), h = source.Height(), c = w / 2, bpp = source.BytesPerPixel();
  if (!left.CreateCompatible(source, w, h) || !right.CreateCompatible(source, w, h)) return false;
  // Start black so that no pixel is ever read uninitialised (an odd last
  // column receives nothing).
  left.SetColour(0, 0, 0);
  right.SetColour(0, 0, 0);
  ParallelRows(h, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const uint8_t* s = source.Row(y);
      uint8_t* l = left.Row(y);
      uint8_t* r = right.Row(y);
      const int odd = y % 2;
      for (int j = 0; j < c; ++j) {
        std::memcpy(l + static_cast<size_t>(2 * j + odd) * bpp, s + static_cast<size_t>(j) * bpp, bpp);
        std::memcpy(r + static_cast<size_t>(2 * j + 1 - odd) * bpp, s + static_cast<size_t>(c + j) * bpp, bpp);
      }
    }
  });
  FillMissing(left, 0);
  FillMissing(right, 1);
  if (w % 2 == 1 && w > 1) {
    // An odd width leaves the last column without source pixels: repeat the
    // column before it.
    for (Image* v : {&left, &right})
      for (int y = 0; y < h; ++y) {
        uint8_t* row = v->Row(y);
        std::memcpy(row + static_cast<size_t>(w - 1) * bpp, row + static_cast<size_t>(w - 2) * bpp, bpp);
      }
  }
  return true;
}

bool DecodeIZ3D(const Image& source, Image& left, Image& right, bool) {
  if (!SideBySide(source, left, right, false)) return false;
  float gamma[256], backGamma[256];
  for (int v = 0; v < 256; ++v) {
    gamma[v] = Gamma(static_cast<float>(v));
    backGamma[v] = Gamma(static_cast<float>(v) / 255.0f);
  }
  const int w = left.Width(), bpp = left.BytesPerPixel();
  ParallelRows(left.Height(), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* f = left.Row(y);
      uint8_t* b = right.Row(y);
      for (int x = 0; x < w; ++x, f += bpp, b += bpp) {
        for (int k = 0; k < 3; ++k) {
          float twoS = 2.0f * gamma[f[k]], t = backGamma[b[k]];
          f[k] = Ungamma((1.0f - t) * twoS);
          b[k] = Ungamma(twoS * t);
        }
      }
    }
  });
  return true;
}

}  // namespace vist
