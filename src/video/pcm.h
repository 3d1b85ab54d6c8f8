// Sample-width conversion of interleaved PCM to signed 16-bit little-endian,
// shared by the sound output and the AVI writer.
#pragma once

#include <cstdint>
#include <vector>

namespace vist {

// Converts `bytes` bytes of `bits`-wide samples into 16-bit samples in `out`.
// 8-bit PCM is unsigned, so its byte is re-centred on zero before it becomes
// the high byte; 24- and 32-bit samples keep their two most significant
// bytes; 16-bit passes unchanged. Any other width logs "Unsupported audio bit
// depth %d" and passes unchanged. A trailing partial sample is dropped.
void ConvertTo16Bit(const uint8_t* data, int bytes, int bits, std::vector<uint8_t>& out);

// Formats an error text into a caller's 1000-byte buffer (may be null) and
// logs the same text.
void VideoError(char* err, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace vist
