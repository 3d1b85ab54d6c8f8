/*
 * Converts pictures through a threaded swscale context that the caller keeps and passes back in.
 * ThreadedScaler supplies the context, AllocateScalerRgb a destination with roomy rows, and
 * ScaleInto checks the destination before wrapping its memory for sws_scale_frame. No state is
 * held here, so the context must match the pictures given with it.
 */
#include "video/scaler.h"

#include <climits>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace vist {

namespace {

int64_t Option(SwsContext* c, const char* name) {
  int64_t v = -1;
  av_opt_get_int(c, name, 0, &v);
  return v;
}

// With a null callback instead, av_buffer_create would arrange for av_free to run on the caller's
// memory.
void NoFree(void*, uint8_t*) {}

// A frame record over caller memory: swscale's frame interface takes a
// reference on the buffer, which here frees nothing.
AVFrame* Wrap(const ScalerPicture& p) {
  AVFrame* f = av_frame_alloc();
  if (f == nullptr) return nullptr;
  // swscale allocates its own output for a frame without buf[0], so the caller's memory would stay
  // unwritten.
  f->buf[0] = av_buffer_create(p.data[0], static_cast<size_t>(p.stride[0]) * p.height, NoFree, nullptr, 0);
  if (f->buf[0] == nullptr) {
    av_frame_free(&f);
    return nullptr;
  }
  for (int i = 0; i < 4; ++i) {
    f->data[i] = p.data[i];
    f->linesize[i] = p.stride[i];
  }
  f->width = p.width;
  f->height = p.height;
  f->format = p.format;
  return f;
}

// Gray formats have fewer than three components and answer false, as does an unknown format.
bool IsYuv(int format) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
  return d != nullptr && !(d->flags & AV_PIX_FMT_FLAG_RGB) && d->nb_components >= 3;
}

// A destination the scaler's group-wise writers cannot spill out of. The
// spilling writers are those from YUV into packed RGB; planar outputs and
// RGB into RGB stay within a row's bytes (the encoders' frames from
// av_frame_get_buffer are padded only to 64 bytes).
bool RoomyDestination(int srcFormat, const ScalerPicture& p) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(p.format));
  if (d == nullptr) return false;
  if (!IsYuv(srcFormat) || av_pix_fmt_count_planes(static_cast<AVPixelFormat>(p.format)) != 1) return true;
  // Padded bits count a filler byte too, so RGB0 is measured at 4 bytes a pixel.
  return p.stride[0] >= ScalerStride(p.width, av_get_padded_bits_per_pixel(d) / 8);
}

}  // namespace

int64_t ScalerStride(int width, int bytesPerPixel) {
  // 100 pixels at 3 bytes round up to 128, a stride of 384 instead of 300.
  return (static_cast<int64_t>(width) + 63) / 64 * 64 * bytesPerPixel;
}

uint8_t* AllocateScalerRgb(int w, int h, int& stride, int64_t& bytes) {
  if (w <= 0 || h <= 0) return nullptr;
  const int64_t s = ScalerStride(w, 3);
  // The first test keeps the 64-bit product from overflowing; the second counts the spare row.
  // 1920 x 1080 gives stride 5760 and 6220800 bytes, with 6226560 allocated.
  if (s > INT32_MAX / 2 || s * (static_cast<int64_t>(h) + 1) > INT32_MAX) return nullptr;
  bytes = s * h;
  stride = static_cast<int>(s);
  return static_cast<uint8_t*>(av_mallocz(static_cast<size_t>(bytes + s)));
}

SwsContext* ThreadedScaler(SwsContext* old, int srcW, int srcH, int srcFormat, int dstW, int dstH, int dstFormat,
                           int flags) {
  if (old != nullptr && Option(old, "srcw") == srcW && Option(old, "srch") == srcH &&
      Option(old, "src_format") == srcFormat && Option(old, "dstw") == dstW && Option(old, "dsth") == dstH &&
      Option(old, "dst_format") == dstFormat && Option(old, "sws_flags") == flags)
    return old;
  // The old context is gone even if making the new one fails, so the caller must replace its
  // pointer with the answer, null included.
  sws_freeContext(old);
  SwsContext* c = sws_alloc_context();
  if (c == nullptr) return nullptr;
  av_opt_set_int(c, "srcw", srcW, 0);
  av_opt_set_int(c, "srch", srcH, 0);
  av_opt_set_int(c, "src_format", srcFormat, 0);
  av_opt_set_int(c, "dstw", dstW, 0);
  av_opt_set_int(c, "dsth", dstH, 0);
  av_opt_set_int(c, "dst_format", dstFormat, 0);
  av_opt_set_int(c, "sws_flags", flags, 0);
  // Must be set before sws_init_context, which sets up the threads.
  av_opt_set_int(c, "threads", 0, 0);  // one per core
  if (sws_init_context(c, nullptr, nullptr) < 0) {
    sws_freeContext(c);
    return nullptr;
  }
  return c;
}

bool ScaleInto(SwsContext* c, const AVFrame* src, const ScalerPicture& dst) {
  if (!RoomyDestination(src->format, dst)) return false;
  AVFrame* d = Wrap(dst);
  if (d == nullptr) return false;
  const bool ok = sws_scale_frame(c, d, src) >= 0;
  // Frees only the frame record; the converted pixels stay in the caller's memory.
  av_frame_free(&d);
  return ok;
}

bool ScaleInto(SwsContext* c, const ScalerPicture& src, const ScalerPicture& dst) {
  AVFrame* s = Wrap(src);
  if (s == nullptr) return false;
  const bool ok = ScaleInto(c, s, dst);
  av_frame_free(&s);
  return ok;
}

}  // namespace vist
