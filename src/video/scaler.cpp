/*
 * Converts pictures through swscale, working straight on the caller's pixel memory. A caller first
 * gets a context from ThreadedScaler, handing back the one it holds so that it is reused while
 * nothing has changed, and then passes it to ScaleInto for each picture. Caller memory is wrapped
 * in a short-lived frame record because swscale's threaded interface works on frames. The pixels
 * are neither copied into the record nor freed with it.
 */
#include "video/scaler.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace vist {

namespace {

// Stays at -1 when the option cannot be read, a value no real size equals, so the comparison fails
// and a new context is made.
int64_t Option(SwsContext* c, const char* name) {
  int64_t v = -1;
  av_opt_get_int(c, name, 0, &v);
  return v;
}

void NoFree(void*, uint8_t*) {}

// A frame record over caller memory: swscale's frame interface takes a
// reference on the buffer, which here frees nothing.
AVFrame* Wrap(const ScalerPicture& p) {
  AVFrame* f = av_frame_alloc();
  if (f == nullptr) return nullptr;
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

}  // namespace

SwsContext* ThreadedScaler(SwsContext* old, int srcW, int srcH, int srcFormat, int dstW, int dstH, int dstFormat,
                           int flags) {
  if (old != nullptr && Option(old, "srcw") == srcW && Option(old, "srch") == srcH &&
      Option(old, "src_format") == srcFormat && Option(old, "dstw") == dstW && Option(old, "dsth") == dstH &&
      Option(old, "dst_format") == dstFormat && Option(old, "sws_flags") == flags)
    return old;
  // The old context is gone from here on, even when making the new one fails, so the caller must
  // replace its pointer with the answer, null included.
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
  av_opt_set_int(c, "threads", 0, 0);  // one per core
  // The options take effect at initialisation, so all of them, the thread count too, are set
  // before it.
  if (sws_init_context(c, nullptr, nullptr) < 0) {
    sws_freeContext(c);
    return nullptr;
  }
  return c;
}

bool ScaleInto(SwsContext* c, const AVFrame* src, const ScalerPicture& dst) {
  AVFrame* d = Wrap(dst);
  if (d == nullptr) return false;
  const bool ok = sws_scale_frame(c, d, src) >= 0;
  // Frees the record alone; the converted pixels stay in the caller's memory.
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
