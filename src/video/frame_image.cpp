#include "video/frame_image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cmath>
#include <cstring>

#include "image/image.h"
#include "platform/log.h"
#include "platform/parallel.h"
#include "stereo/stereo.h"

namespace vist {

namespace {

uint8_t ClampByte(double v) {
  if (v < 0) return 0;
  if (v > 255) return 255;
  return static_cast<uint8_t>(v);
}

}  // namespace

namespace {

// CreateFromFrameGrab stretches frames whose pixels are more than a tenth wider than tall.
bool Stretched(const VideoFrame& frame) {
  if (frame.pixelAspect <= 1.0f) return false;
  const int newWidth = static_cast<int>(frame.width * frame.pixelAspect);
  return std::fabs(static_cast<double>(newWidth - frame.width)) / frame.width > 0.1;
}

}  // namespace

bool WrapFrameGrab(const VideoFrame* frame, Image& target) {
  target.Release();
  if (frame == nullptr || frame->data == nullptr || frame->width <= 0 || frame->height <= 0 ||
      frame->bitsPerPixel != 24 || frame->swapRedBlue || frame->flipVertical || Stretched(*frame))
    return false;
  const int w = frame->width, h = frame->height, stride = frame->dataSize / h;
  if (stride < w * 3) return false;
  GdkPixbuf* pb = gdk_pixbuf_new_from_data(frame->data, GDK_COLORSPACE_RGB, FALSE, 8, w, h, stride, nullptr, nullptr);
  if (pb == nullptr) return false;
  target.Adopt(pb);
  return true;
}

bool CreateFromFrameGrab(const VideoFrame* frame, Image& target) {
  if (frame == nullptr) {
    Log("Invalid frame passed to CreateFromFrameGrab.\n");
    return false;
  }
  const int w = frame->width, h = frame->height;
  if (frame->data == nullptr || w <= 0 || h <= 0) {
    Log("Invalid frame passed to CreateFromFrameGrab.\n");
    return false;
  }
  if (frame->bitsPerPixel == 16) {
    if (frame->dataSize < static_cast<int64_t>(w) * 2 * h || !target.CreateRGB(w, h)) return false;
    const int srcStride = frame->dataSize / h;
    ParallelRows(h, [&](int y0, int y1) {
      for (int y = y0; y < y1; ++y) {
        const uint8_t* s = frame->data + static_cast<size_t>(y) * srcStride;
        uint8_t* d = target.Row(y);
        for (int j = 0; j < w; ++j, d += 3) {
          const uint8_t* group = s + 4 * (j / 2);
          // The last group of an odd-width row has no second luma/V byte pair
          // inside the row; read V from the group only when it is there.
          double Y = 1.164 * (s[2 * j] - 16.0);
          double U = group[1] - 128.0;
          double V = (4 * (j / 2) + 3 < srcStride ? group[3] : 128) - 128.0;
          d[0] = ClampByte(Y + 1.596 * V);
          d[1] = ClampByte(Y - 0.813 * V - 0.391 * U);
          d[2] = ClampByte(Y + 2.018 * U);
        }
      }
    });
  } else if (frame->bitsPerPixel == 24 || frame->bitsPerPixel == 32) {
    const int channels = frame->bitsPerPixel / 8;
    const int stride = frame->dataSize / h;
    if (stride < w * channels) {
      Log("Invalid frame passed to CreateFromFrameGrab.\n");
      return false;
    }
    if (channels == 3 && !frame->swapRedBlue && !frame->flipVertical) {
      // The usual case, once per video frame: plain RGB rows. A buffer of
      // this size that nobody else holds (the previous frame's) is written
      // again instead of allocating and faulting in a new one per frame.
      GdkPixbuf* held = target.Pixbuf();
      const bool reuse = held != nullptr && G_OBJECT(held)->ref_count == 1 && target.Width() == w &&
                         target.Height() == h && target.BytesPerPixel() == 3;
      if (!reuse && !target.CreateRGB(w, h)) return false;
      const size_t rowBytes = static_cast<size_t>(w) * 3;
      ParallelRows(h, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
          std::memcpy(target.Row(y), frame->data + static_cast<size_t>(y) * stride, rowBytes);
      });
    } else if (!target.CreateFromData(frame->data, channels == 4, w, h, stride)) {
      return false;
    }
    target.RemoveAlpha();
    if (frame->swapRedBlue) target.SwapRedBlue(false);
    if (frame->flipVertical) target.Flip(false);
  } else {
    Log("Unsupported bpp: %d\n", frame->bitsPerPixel);
    return false;
  }
  if (frame->pixelAspect > 1.0f) {
    int newWidth = static_cast<int>(w * frame->pixelAspect);
    if (std::fabs(static_cast<double>(newWidth - w)) / w > 0.1) target.Scale(newWidth, h, false);
  }
  return true;
}

bool SplitFrameGrab(const VideoFrame* frame, int format, Image& left, Image& right, Image& grabbed) {
  Image inPlace;
  if (WrapFrameGrab(frame, inPlace)) {
    const bool ok = Decode3DImage(inPlace, left, right, format, false).ok();
    if (G_OBJECT(inPlace.Pixbuf())->ref_count == 1) return ok;
    // A view holds the decoder's buffer: make them again from a copy.
    left.Release();
    right.Release();
  }
  if (!CreateFromFrameGrab(frame, grabbed)) return false;
  return Decode3DImage(grabbed, left, right, format, false).ok();
}

}  // namespace vist
