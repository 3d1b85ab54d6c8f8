// What the two WebM libraries share inside: the exported-symbol mark, the
// last failure's text per thread, and FFmpeg's error codes in words.
#pragma once

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

extern "C" {
#include <libavutil/error.h>
}

#define VIREO_EXPORT extern "C" __attribute__((visibility("default")))

namespace vireo {

// The last failure on this thread. The program's decoding runs on a reading
// thread beside its main loop, so each thread keeps its own.
inline std::string& LastError() {
  thread_local std::string text;
  return text;
}

// Records a failure's text and answers `code`.
inline int Fail(int code, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
inline int Fail(int code, const char* fmt, ...) {
  char text[2048];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  LastError() = text;
  return code;
}

// FFmpeg's text for one of its error codes.
inline std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// GetErrorMessage for both libraries: with a null buffer the size needed
// (with the terminating zero); with a buffer, the text cut to fit on a
// character boundary and the bytes written.
inline int CopyLastError(char* buffer, int32_t* length) {
  if (length == nullptr) return 1;
  const std::string& text = LastError();
  if (buffer == nullptr) {
    *length = static_cast<int32_t>(text.size() + 1);
    return 0;
  }
  if (*length <= 0) return 1;
  size_t n = std::min(text.size(), static_cast<size_t>(*length - 1));
  // Never end inside a UTF-8 sequence: back off over continuation bytes.
  if (n < text.size())
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  *length = static_cast<int32_t>(n);
  return 0;
}

}  // namespace vireo
