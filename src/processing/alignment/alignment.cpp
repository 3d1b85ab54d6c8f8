#include "processing/alignment/alignment.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/log.h"
#include "platform/parallel.h"
#include "platform/uihost.h"

namespace vist {
namespace {

constexpr const char* kTask = "Aligning images";
constexpr const char* kAligned = "Images were already aligned.";
constexpr const char* kNoCorrelation = "Unable to correlate images.";
constexpr int kSearchHeight = 480;     // searches run at this height first
constexpr float kKeyframeChange = 10;  // mean difference that makes a new keyframe

// A view on a rectangle of an image that shares its pixels: the candidates of
// the offset search are compared without copying rows.
Image SubView(const Image& image, int x, int y, int width, int height) {
  Image view;
  view.Adopt(gdk_pixbuf_new_subpixbuf(image.Pixbuf(), x, y, width, height));
  return view;
}

// "Align Vertically": with a >= 0 the right image keeps its rows a.., the
// left its rows 0..; both end min width x (min height - |a|).
void AlignVertically(Image& left, Image& right, int a) {
  const int w = std::min(left.Width(), right.Width());
  const int h = std::max(1, std::min(left.Height(), right.Height()) - std::abs(a));
  Image& shifted = a >= 0 ? right : left;
  Image& kept = a >= 0 ? left : right;
  if (!Image::CopyFromImagePart(shifted, shifted, w, h, 0, std::abs(a))) shifted.Release();
  if (!Image::CopyFromImagePart(kept, kept, w, h, 0, 0)) kept.Release();
}

// The bilinear "Rotate" (positive turns clockwise about the canvas centre)
// of src into dst, a buffer of the same size and layout. Only channels 0..2
// are written, so dst keeps its own alpha.
void RotateInto(const Image& src, Image& dst, float degrees) {
  const float phi = 1.570795f - degrees * 3.14159f * 0.0055555557f;
  const float s = std::sin(phi), c = std::cos(phi);
  const int W = src.Width(), H = src.Height(), bpp = src.BytesPerPixel();
  const int l = W - 1, o = H - 1, cx = l / 2, cy = o / 2;
  const float fl = static_cast<float>(l), fo = static_cast<float>(o);
  const uint8_t* const base = src.Pixels();
  const size_t stride = static_cast<size_t>(src.RowStride());
  uint8_t* const out = dst.Pixels();
  const size_t outStride = static_cast<size_t>(dst.RowStride());
  // The column terms v * s and v * c, shared by every row; the sums below
  // keep the order of sx = a * c + v * s + cx and sy = a * s + cy - v * c.
  std::vector<float> colS(W), colC(W);
  for (int x = 0; x < W; ++x) {
    colS[x] = static_cast<float>(x - cx) * s;
    colC[x] = static_cast<float>(x - cx) * c;
  }
  ParallelRows(H, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const float a = static_cast<float>(y - cy);
      const float rowX = a * c, rowY = a * s + cy;
      uint8_t* d = out + y * outStride;
      for (int x = 0; x < W; ++x, d += bpp) {
        const float sx = rowX + colS[x] + cx;
        const float sy = rowY - colC[x];
        if (sx >= 0 && sx < fl && sy >= 0 && sy < fo) {
          const int ix = static_cast<int>(sx), iy = static_cast<int>(sy);
          const float fx = sx - ix, fy = sy - iy;
          const uint8_t* p0 = base + iy * stride + ix * bpp;
          const uint8_t* p1 = p0 + stride;
          const float w00 = (1 - fx) * (1 - fy), w01 = (1 - fx) * fy, w10 = fx * (1 - fy), w11 = fx * fy;
          for (int ch = 0; ch < 3; ++ch) {
            float value = p0[ch] * w00 + p1[ch] * w01 + p0[bpp + ch] * w10 + p1[bpp + ch] * w11;
            d[ch] = static_cast<uint8_t>(std::clamp(value, 0.0f, 255.0f));
          }
          continue;
        }
        if (sx <= -1 || sy <= -1 || sy >= H || sx >= W) {
          d[0] = d[1] = d[2] = 0;
          continue;
        }
        // The outermost ring: only the neighbours that lie inside count. The
        // floor (not a truncation) keeps the weights of a position just left
        // of or above the picture between 0 and 1.
        const int ix = static_cast<int>(std::floor(sx)), iy = static_cast<int>(std::floor(sy));
        const float fx = sx - ix, fy = sy - iy;
        float value[3] = {0, 0, 0};
        auto add = [&](int px, int py, float weight) {
          if (px < 0 || py < 0 || px >= W || py >= H) return;
          const uint8_t* p = base + py * stride + px * bpp;
          for (int ch = 0; ch < 3; ++ch) value[ch] += p[ch] * weight;
        };
        add(ix, iy, (1 - fx) * (1 - fy));
        add(ix, iy + 1, (1 - fx) * fy);
        add(ix + 1, iy, fx * (1 - fy));
        add(ix + 1, iy + 1, fx * fy);
        for (int ch = 0; ch < 3; ++ch) d[ch] = static_cast<uint8_t>(std::clamp(value[ch], 0.0f, 255.0f));
      }
    }
  });
}

// A target for RotateInto: same size and layout as src, carrying its alpha
// (the rotation leaves a fourth channel as the target holds it).
bool RotationTarget(const Image& src, Image& dst) {
  if (src.BytesPerPixel() == 4) return dst.CopyFrom(src);
  return dst.CreateCompatible(src, src.Width(), src.Height());
}

void Rotate(Image& image, float degrees) {
  Image turned;
  if (image.IsEmpty() || !RotationTarget(image, turned)) return;
  RotateInto(image, turned, degrees);
  image = std::move(turned);
}

// Keyframe test for video: the first frame, or one whose left or right view
// differs from the previous frame's by a mean above 10. Stores the current
// frames as the previous ones.
bool TakeKeyframe(AlignVideoState& state, const Image& left, const Image& right) {
  bool keyframe = state.previousLeft.IsEmpty() || state.previousRight.IsEmpty();
  if (!keyframe) {
    float meanLeft = 0, meanRight = 0;
    // Frames that cannot be compared (another size of pixel) start afresh.
    bool okLeft = MeanAbsDifference(left, state.previousLeft, meanLeft);
    bool okRight = MeanAbsDifference(right, state.previousRight, meanRight);
    keyframe = !okLeft || !okRight || meanRight > kKeyframeChange || meanLeft > kKeyframeChange;
    if (keyframe) Log("Keyframe: %f, %f\n", meanLeft, meanRight);
  }
  state.previousLeft.CopyFrom(left);
  state.previousRight.CopyFrom(right);
  return keyframe;
}

// Offset search without applying the result (see SearchVerticalOffset).
int FindVerticalOffset(const Image& a, const Image& b, bool quiet, int radius, int centre) {
  const int w = std::min(a.Width(), b.Width());
  const int h = std::min(a.Height(), b.Height());
  if (!quiet) Host().ProgressStart(kTask, 2 * radius);
  bool haveBest = false;
  float best = 0;
  int result = 0, step = 0;
  for (int l = centre - radius; l < centre + radius; ++l) {
    const Image& shifted = l >= 0 ? b : a;
    const Image& kept = l >= 0 ? a : b;
    const int d = h - std::abs(l);
    // An offset as large as the picture leaves nothing to compare.
    if (d >= 1 && w >= 1) {
      float m = 0;
      if (!MeanAbsDifference(SubView(shifted, 0, std::abs(l), w, d), SubView(kept, 0, 0, w, d), m)) {
        Host().ShowMessage(kNoCorrelation);
        break;
      }
      if (!haveBest || m < best) {
        haveBest = true;
        best = m;
        result = l;
      }
    }
    if (!quiet && Host().ProgressStep(++step)) break;
  }
  if (!quiet) Host().ProgressEnd();
  return result;
}

// Steps 1 and 2 of the still procedure: coarse at 480 rows, then fine.
int VerticalSearch(Image& left, Image& right, bool quiet) {
  const int height = left.Height();
  if (height <= kSearchHeight) return SearchVerticalOffset(left, right, quiet, height / 8, 0);
  const float s = static_cast<float>(kSearchHeight) / static_cast<float>(height);
  Image smallLeft, smallRight;
  smallLeft.CopyFrom(left);
  smallRight.CopyFrom(right);
  smallLeft.Scale(static_cast<int>(left.Width() * s), static_cast<int>(left.Height() * s), true);
  smallRight.Scale(static_cast<int>(right.Width() * s), static_cast<int>(right.Height() * s), true);
  const int coarse = FindVerticalOffset(smallLeft, smallRight, quiet, smallLeft.Height() / 8, 0);
  const float up = 1.0f / s;
  return SearchVerticalOffset(left, right, quiet, static_cast<int>(up) * 2 + 2, static_cast<int>(coarse * up));
}

void ReportOffset(int offset, bool quiet) {
  if (quiet) return;
  if (offset == 0) {
    Host().ShowMessage(kAligned);
    return;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%s %d.\n", "Offset is", offset);
  Host().ShowMessage(text);
}

float RotationSearch(Image& left, Image& right, bool quiet) {
  Image smallLeft, smallRight;
  smallLeft.CopyFrom(left);
  smallRight.CopyFrom(right);
  if (left.Height() > kSearchHeight) {
    const float s = static_cast<float>(kSearchHeight) / static_cast<float>(left.Height());
    smallLeft.Scale(static_cast<int>(left.Width() * s), static_cast<int>(left.Height() * s), true);
    smallRight.Scale(static_cast<int>(right.Width() * s), static_cast<int>(right.Height() * s), true);
  }
  const float coarse = SearchRotation(smallLeft, smallRight, true, 0.0f, 45.0f, 1.0f);
  return SearchRotation(left, right, quiet, coarse, 2.0f, 0.1f);
}

}  // namespace

AlignVideoState& VerticalAlignState() {
  static AlignVideoState state;
  return state;
}

AlignVideoState& RotateAlignState() {
  static AlignVideoState state;
  return state;
}

bool MeanAbsDifference(const Image& a, const Image& b, float& mean) {
  mean = 0;
  uint64_t sum = 0, count = 0;
  if (!Image::MeanDifference(a, b, sum, count) || count == 0) return false;
  mean = static_cast<float>(sum) / static_cast<float>(count);
  return true;
}

int SearchVerticalOffset(Image& a, Image& b, bool quiet, int radius, int centre) {
  const int result = FindVerticalOffset(a, b, quiet, radius, centre);
  if (result != 0) AlignVertically(a, b, result);
  return result;
}

int AutoVerticalAlign(Image& left, Image& right, bool quiet, bool fast) {
  return AutoVerticalAlign(left, right, quiet, fast, VerticalAlignState());
}

int AutoVerticalAlign(Image& left, Image& right, bool quiet, bool fast, AlignVideoState& state) {
  int offset = 0;
  if (!fast) {
    offset = VerticalSearch(left, right, quiet);
  } else if (TakeKeyframe(state, left, right)) {
    offset = state.offset = VerticalSearch(left, right, quiet);
  } else {
    offset = state.offset;
    if (offset != 0) AlignVertically(left, right, offset);
  }
  ReportOffset(offset, quiet);
  return offset;
}

float SearchRotation(Image& a, Image& b, bool quiet, float centre, float range, float step) {
  const float lo = centre - range, hi = centre + range;
  const int expected = static_cast<int>(2 * range / step);
  Log("Number of expected steps: %ld\n", static_cast<long>(expected));
  if (!quiet) Host().ProgressStart(kTask, expected);

  // Four buffers for the whole search: the candidate pair being scored and
  // the best pair so far, exchanged when a candidate wins.
  Image p, q, bestP, bestQ;
  const bool buffers =
      RotationTarget(a, p) && RotationTarget(b, q) && RotationTarget(a, bestP) && RotationTarget(b, bestQ);
  bool haveBest = false;
  float best = 0, result = 0;
  int done = 0;
  for (float theta = lo; buffers && theta < hi; theta += step) {
    RotateInto(a, p, theta * 0.5f);
    RotateInto(b, q, theta * -0.5f);
    float m = 0;
    if (!MeanAbsDifference(p, q, m)) {
      Host().ShowMessage(kNoCorrelation);
      break;
    }
    if (!haveBest || m < best) {
      haveBest = true;
      best = m;
      result = theta;
      std::swap(p, bestP);
      std::swap(q, bestQ);
    }
    if (!quiet && Host().ProgressStep(++done)) break;
  }

  if (std::fabs(result) < step) result = 0;
  if (result == 0) {
    if (quiet) Log("%s\n", kAligned);
    else Host().ShowMessage(kAligned);
  } else {
    char text[96];
    std::snprintf(text, sizeof text, "%s %f degrees.\n", "Offset is", result);
    if (quiet) Log("%s", text);
    else Host().ShowMessage(text);
    a = std::move(bestP);
    b = std::move(bestQ);
  }
  if (!quiet) Host().ProgressEnd();
  return result;
}

float AutoRotate(Image& left, Image& right, bool quiet, bool fast) {
  return AutoRotate(left, right, quiet, fast, RotateAlignState());
}

float AutoRotate(Image& left, Image& right, bool quiet, bool fast, AlignVideoState& state) {
  if (!fast) return RotationSearch(left, right, quiet);
  if (TakeKeyframe(state, left, right)) return state.angle = RotationSearch(left, right, quiet);
  if (state.angle != 0) {
    Rotate(left, state.angle * 0.5f);
    Rotate(right, state.angle * -0.5f);
  }
  return state.angle;
}

Borders FindBorders(const Image& image) {
  Borders b;
  const int w = image.Width(), h = image.Height(), bpp = image.BytesPerPixel();
  b.bottom = h;
  if (w <= 0 || h <= 0) return b;
  std::vector<uint8_t> bright(static_cast<size_t>(h));
  ParallelRows(h, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const uint8_t* p = image.Row(y);
      int64_t sum = 0;
      for (int x = 0; x < w; ++x, p += bpp) sum += p[0] + p[1] + p[2];
      bright[y] = sum / w > 20;
    }
  });
  bool first = true;
  for (int y = 0; y < h; ++y) {
    if (!bright[y]) continue;
    if (first) b.top = y;
    else b.bottom = y;
    first = false;
  }
  return b;
}

void CropBorders(Image& left, Image& right, bool quiet) {
  const char* labels[2] = {"Left Borders: Top %d, Bottom %d\n", "Right Borders: Top %d, Bottom %d\n"};
  Image* images[2] = {&left, &right};
  for (int i = 0; i < 2; ++i) {
    Image& image = *images[i];
    if (image.IsEmpty()) continue;
    const Borders b = FindBorders(image);
    if (!quiet) Log(labels[i], b.top, image.Height() - b.bottom);
    const int top = b.top + 8 - b.top % 8;
    const int bottom = b.bottom - b.bottom % 8;
    // A picture too small to keep any row stays as it was rather than
    // vanishing from the pane (the copy logs why it refused).
    Image::CopyFromImagePart(image, image, image.Width(), bottom - top, 0, top);
  }
}

}  // namespace vist
