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
#include "platform/numbers.h"
#include "platform/parallel.h"
#include "platform/uihost.h"
#include "processing/geometric.h"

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

// dst := a copy of src. A candidate's buffer is refilled rather than
// allocated anew: a fresh full-size buffer per candidate costs page faults on
// top of the copy. dst must not share its pixels with another image.
bool RefillFrom(const Image& src, Image& dst) {
  if (dst.IsEmpty() || src.IsEmpty() || dst.Width() != src.Width() || dst.Height() != src.Height() ||
      dst.BytesPerPixel() != src.BytesPerPixel() || dst.RowStride() != src.RowStride())
    return dst.CopyFrom(src);
  const size_t rowBytes = static_cast<size_t>(src.Width()) * src.BytesPerPixel();
  ParallelRows(src.Height(), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) std::copy_n(src.Row(y), rowBytes, dst.Row(y));
  });
  return true;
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
int FindVerticalOffset(const Image& a, const Image& b, bool quiet, int radius, int centre, CancelToken cancel) {
  const int w = std::min(a.Width(), b.Width());
  const int h = std::min(a.Height(), b.Height());
  if (!quiet) Host().ProgressStart(kTask, 2 * radius);
  bool haveBest = false;
  float best = 0;
  int result = 0, step = 0;
  for (int l = centre - radius; l < centre + radius; ++l) {
    if (cancel.Cancelled()) break;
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
int VerticalSearch(Image& left, Image& right, bool quiet, CancelToken cancel) {
  const int height = left.Height();
  if (height <= kSearchHeight) return SearchVerticalOffset(left, right, quiet, height / 8, 0, cancel);
  const float s = static_cast<float>(kSearchHeight) / static_cast<float>(height);
  Image smallLeft, smallRight;
  smallLeft.CopyFrom(left);
  smallRight.CopyFrom(right);
  smallLeft.Scale(static_cast<int>(left.Width() * s), static_cast<int>(left.Height() * s), true);
  smallRight.Scale(static_cast<int>(right.Width() * s), static_cast<int>(right.Height() * s), true);
  const int coarse = FindVerticalOffset(smallLeft, smallRight, quiet, smallLeft.Height() / 8, 0, cancel);
  if (cancel.Cancelled()) return 0;
  const float up = 1.0f / s;
  return SearchVerticalOffset(left, right, quiet, static_cast<int>(up) * 2 + 2, static_cast<int>(coarse * up), cancel);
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

float RotationSearch(Image& left, Image& right, bool quiet, CancelToken cancel) {
  Image smallLeft, smallRight;
  smallLeft.CopyFrom(left);
  smallRight.CopyFrom(right);
  if (left.Height() > kSearchHeight) {
    const float s = static_cast<float>(kSearchHeight) / static_cast<float>(left.Height());
    smallLeft.Scale(static_cast<int>(left.Width() * s), static_cast<int>(left.Height() * s), true);
    smallRight.Scale(static_cast<int>(right.Width() * s), static_cast<int>(right.Height() * s), true);
  }
  const float coarse = SearchRotation(smallLeft, smallRight, true, 0.0f, 45.0f, 1.0f, cancel);
  if (cancel.Cancelled()) return 0;
  return SearchRotation(left, right, quiet, coarse, 2.0f, 0.1f, cancel);
}

}  // namespace

bool MeanAbsDifference(const Image& a, const Image& b, float& mean) {
  mean = 0;
  uint64_t sum = 0, count = 0;
  if (!Image::MeanDifference(a, b, sum, count) || count == 0) return false;
  mean = static_cast<float>(sum) / static_cast<float>(count);
  return true;
}

int SearchVerticalOffset(Image& a, Image& b, bool quiet, int radius, int centre, CancelToken cancel) {
  const int result = FindVerticalOffset(a, b, quiet, radius, centre, cancel);
  if (cancel.Cancelled()) return 0;
  if (result != 0) AlignVertically(a, b, result);
  return result;
}

int AutoVerticalAlign(Image& left, Image& right, bool quiet, bool fast) {
  AlignVideoState state;
  return AutoVerticalAlign(left, right, quiet, fast, state);
}

int AutoVerticalAlign(Image& left, Image& right, bool quiet, bool fast, AlignVideoState& state,
                      CancelToken cancel) {
  int offset = 0;
  if (!fast) {
    offset = VerticalSearch(left, right, quiet, cancel);
  } else if (TakeKeyframe(state, left, right)) {
    offset = VerticalSearch(left, right, quiet, cancel);
    if (!cancel.Cancelled()) state.offset = offset;
  } else {
    offset = state.offset;
    if (offset != 0) AlignVertically(left, right, offset);
  }
  if (cancel.Cancelled()) return 0;
  ReportOffset(offset, quiet);
  return offset;
}

float SearchRotation(Image& a, Image& b, bool quiet, float centre, float range, float step, CancelToken cancel) {
  const float lo = centre - range, hi = centre + range;
  const int expected = static_cast<int>(2 * range / step);
  Log("Number of expected steps: %ld\n", static_cast<long>(expected));
  if (!quiet) Host().ProgressStart(kTask, expected);

  Image p, q, bestP, bestQ;
  bool haveBest = false;
  float best = 0, result = 0;
  int done = 0;
  for (float theta = lo; theta < hi; theta += step) {
    if (cancel.Cancelled()) break;
    // Each candidate is rotated straight from the pictures into buffers
    // reused from candidate to candidate. The rotation writes the colour
    // bytes of every pixel; an alpha channel it leaves alone is refilled
    // first, as rotating a copy would keep it.
    const bool alpha = a.BytesPerPixel() > 3 || b.BytesPerPixel() > 3;
    if (alpha && (!RefillFrom(a, p) || !RefillFrom(b, q))) break;
    if (!RotateImageInto(a, p, theta * 0.5f) || !RotateImageInto(b, q, theta * -0.5f)) break;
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
  if (cancel.Cancelled()) {
    if (!quiet) Host().ProgressEnd();
    return 0;
  }

  if (std::fabs(result) < step) result = 0;
  if (result == 0) {
    if (quiet) Log("%s\n", kAligned);
    else Host().ShowMessage(kAligned);
  } else {
    const std::string text = "Offset is " + FormatNumber(result) + " degrees.\n";
    if (quiet) Log("%s", text.c_str());
    else Host().ShowMessage(text);
    a = std::move(bestP);
    b = std::move(bestQ);
  }
  if (!quiet) Host().ProgressEnd();
  return result;
}

float AutoRotate(Image& left, Image& right, bool quiet, bool fast) {
  AlignVideoState state;
  return AutoRotate(left, right, quiet, fast, state);
}

float AutoRotate(Image& left, Image& right, bool quiet, bool fast, AlignVideoState& state, CancelToken cancel) {
  if (!fast) return RotationSearch(left, right, quiet, cancel);
  if (TakeKeyframe(state, left, right)) {
    const float angle = RotationSearch(left, right, quiet, cancel);
    if (!cancel.Cancelled()) state.angle = angle;
    return angle;
  }
  if (state.angle != 0) {
    RotateImage(left, state.angle * 0.5f);
    RotateImage(right, state.angle * -0.5f);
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
