// Our own baseline JPEG encoder: 8-bit, three components without
// subsampling, the example tables of ITU-T T.81 Annex K, no quality setting.
// It writes exactly SOI, DQT, DHT, SOF0, SOS, the entropy-coded data and EOI.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vist {

// The largest stream EncodeJpeg can produce for a picture of this size
// (headers plus every minimum coded unit at its worst, byte stuffing
// included). A buffer of this size can never be overrun.
size_t JpegEncodeBound(int width, int height);

// Encodes a Y, Cb, Cr buffer (3 bytes per pixel, rows of width x 3 bytes)
// into `out`. Returns the number of bytes written, or 0 when the size is
// invalid or `capacity` is below JpegEncodeBound (nothing is then written
// past `capacity`).
size_t EncodeJpeg(int width, int height, const uint8_t* ycbcr, uint8_t* out, size_t capacity);

// The same stream from RGB rows (`bpp` 3 or 4 bytes per pixel, the fourth
// not read; rows `stride` bytes apart): the conversion of ConvertToYCbCr
// runs inside the encoder, a few rows at a time, so no YCbCr copy of the
// picture is made. The bytes equal those of ConvertToYCbCr then EncodeJpeg.
// Returns 0 as EncodeJpeg does, and for another `bpp` or a short stride.
size_t EncodeJpegRgb(int width, int height, const uint8_t* rgb, size_t stride, int bpp, uint8_t* out,
                     size_t capacity);

namespace jpeg_detail {
// The forward DCT on one block of level-shifted samples, in place, with
// the scale of the T.81 forward DCT. Exposed for tests.
void ForwardDct(int16_t block[64]);
// The encoder one block at a time in plain C++, as first written: the
// reference the fast form (EncodeJpeg, EncodeJpegRgb) is checked against.
size_t EncodeJpegReference(int width, int height, const uint8_t* ycbcr, uint8_t* out, size_t capacity);
}  // namespace jpeg_detail

}  // namespace vist
