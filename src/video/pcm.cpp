/*
 * Brings PCM to 16 bits by moving bytes alone, without rounding, and formats error texts for both
 * a caller's buffer and the log.
 */
#include "video/pcm.h"

#include <cstdarg>
#include <cstdio>

#include "platform/log.h"
#include "platform/numbers.h"
#include "video/frames.h"

namespace vist {

void ConvertTo16Bit(const uint8_t* data, int bytes, int bits, std::vector<uint8_t>& out) {
  out.clear();
  if (data == nullptr || bytes <= 0) return;
  switch (bits) {
    case 8:
      out.resize(static_cast<size_t>(bytes) * 2);
      for (int i = 0; i < bytes; ++i) {
        out[2 * i] = 0;
        // Unsigned silence 0x80 becomes 0x0000, 0xFF becomes 0x7F00 and 0x00 becomes 0x8000
        // (-32768).
        out[2 * i + 1] = static_cast<uint8_t>(data[i] ^ 0x80);
      }
      return;
    case 24:
    case 32: {
      const int width = bits / 8;
      const int samples = bytes / width;
      out.resize(static_cast<size_t>(samples) * 2);
      for (int i = 0; i < samples; ++i) {
        // The low bytes are cut off: at 24 bits, 7 input bytes give two samples, from bytes 1-2
        // and 4-5.
        out[2 * i] = data[i * width + width - 2];
        out[2 * i + 1] = data[i * width + width - 1];
      }
      return;
    }
    case 16:
      out.assign(data, data + (bytes & ~1));
      return;
    default:
      Log("Unsupported audio bit depth %d\n", bits);
      out.assign(data, data + bytes);
  }
}

void VideoError(char* err, const char* fmt, ...) {
  char text[kVideoErrorSize];
  const CLocaleScope cLocale;  // a frame rate in a reason reads 12.5 in every locale
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  // Formatting into a local first lets an argument point into err itself.
  if (err != nullptr) snprintf(err, kVideoErrorSize, "%s", text);
  Log("%s", text);
}

}  // namespace vist
