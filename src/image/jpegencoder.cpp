/*
 * Encodes pictures in memory as baseline JPEG streams with three components at full resolution.
 * Samples are cut into 8x8 blocks, shifted by 128, transformed, quantised through reciprocals and
 * Huffman coded in zig-zag order. EncodeJpegReference does this in plain code; EncodeJpeg and
 * EncodeJpegRgb feed EncodeFast, which uses planes and SIMD kernels. Both routes transform a
 * stripe of block rows in parallel, then code it in order, because a DC value is sent as the
 * difference from the block before. Callers size the output with JpegEncodeBound; too small a
 * buffer gives 0.
 */
#include "image/jpegencoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "image/ycbcr.h"
#include "platform/cpu_kernels.h"
#include "platform/parallel.h"

#ifdef VIST_CPU_X86
#include <immintrin.h>
#endif

namespace vist {
namespace {

// Natural (row-major) position of each zig-zag index.
constexpr uint8_t kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Tables K.1 and K.2, natural order.
constexpr uint8_t kLumaQuant[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
// Serves Cb and Cr alike. WriteHeaders reorders the values for the file.
constexpr uint8_t kChromaQuant[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                      24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                      99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                      99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Annex K.3 Huffman tables: code counts per length 1..16, then the symbols.
constexpr uint8_t kDcLumaBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t kDcChromaBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
// Shared by both DC tables, which differ only in code lengths. A symbol is the number of bits in
// the DC difference.
constexpr uint8_t kDcValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// The counts add up to 162: ten sizes for each of 16 zero runs, plus the end-of-block and
// sixteen-zeros symbols.
constexpr uint8_t kAcLumaBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
constexpr uint8_t kAcLumaValues[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
    0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
constexpr uint8_t kAcChromaBits[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
constexpr uint8_t kAcChromaValues[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
    0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
    0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
    0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// In order: start of image, quantisation tables, Huffman tables, frame header and scan header.
// Each bracket adds the two marker bytes to the segment's own length, and the sum is 589.
constexpr size_t kHeaderBytes = 2 + (2 + 132) + (2 + 418) + (2 + 17) + (2 + 12);
// A coefficient costs at most a 16-bit code and 11 magnitude bits; stuffing
// can double every byte. Three blocks per unit.
constexpr size_t kMaxBlockBytes = (64 * (16 + 11) + 7) / 8 * 2;
// A block is bounded by (1728 + 7) / 8 x 2 = 432 bytes, so a unit takes at most 1296.
constexpr size_t kMaxMcuBytes = 3 * kMaxBlockBytes;
constexpr size_t kTailBytes = 16 + 2;  // bit-buffer flush and EOI

// Indexed by symbol, not by code. A size of 0 marks a symbol the table has no code for.
struct HuffCode {
  uint16_t code[256] = {};
  uint8_t size[256] = {};
};

// Code assignment of T.81 Annex C: canonical codes in order of length.
HuffCode BuildCodes(const uint8_t bits[16], const uint8_t* values) {
  // For kDcLumaBits there is no code of length 1, then 00 for symbol 0, 010 to 110 for symbols 1
  // to 5 and 1110 for symbol 6. The shift after each length, even one without codes, keeps a short
  // code from being the start of a longer one.
  HuffCode h;
  unsigned code = 0;
  int k = 0;
  for (int len = 1; len <= 16; ++len) {
    for (int i = 0; i < bits[len - 1]; ++i, ++k) {
      h.code[values[k]] = static_cast<uint16_t>(code++);
      h.size[values[k]] = static_cast<uint8_t>(len);
    }
    code <<= 1;
  }
  return h;
}

// Index 0 is luma, 1 is chroma. The reciprocals stay at or below 32767, so the SIMD kernels can
// treat them as signed 16-bit lanes; a step of 16 gives 2047 and one of 99 gives 330.
struct Tables {
  HuffCode dc[2], ac[2];
  uint16_t recip[2][64];  // floor(32767 / Q), natural order
  Tables() {
    dc[0] = BuildCodes(kDcLumaBits, kDcValues);
    dc[1] = BuildCodes(kDcChromaBits, kDcValues);
    ac[0] = BuildCodes(kAcLumaBits, kAcLumaValues);
    ac[1] = BuildCodes(kAcChromaBits, kAcChromaValues);
    for (int n = 0; n < 64; ++n) {
      recip[0][n] = static_cast<uint16_t>(32767 / std::max<int>(kLumaQuant[n], 1));
      recip[1][n] = static_cast<uint16_t>(32767 / std::max<int>(kChromaQuant[n], 1));
    }
  }
};

// Built on first use. C++ initialises a local static once even when several threads arrive
// together.
const Tables& GetTables() {
  static const Tables t;
  return t;
}

// Collects bits in a 64-bit accumulator, first bits highest, and stores whole bytes with 00 after
// each FF, so that a decoder does not take data for a marker. Fewer than 32 bits are waiting
// before a Put, so a code of up to 16 bits cannot overflow it.
class BitWriter {
 public:
  explicit BitWriter(uint8_t* out) : out_(out) {}
  void Put(uint32_t bits, int size) {
    // `bits` must have nothing set above `size`, or it would spoil the bits already waiting.
    acc_ = (acc_ << size) | bits;
    nbits_ += size;
    if (nbits_ >= 32) Drain();
  }
  // Completes the last byte with zero bits.
  void Finish() {
    if (nbits_ % 8) Put(0, 8 - nbits_ % 8);
    Drain();
  }
  // Bytes stored so far, stuffing included, counted from the end of the headers.
  size_t pos = 0;

 private:
  void Drain() {
    while (nbits_ >= 8) {
      nbits_ -= 8;
      // Bits already written stay in the accumulator above nbits_; the cast cuts them off.
      uint8_t b = static_cast<uint8_t>(acc_ >> nbits_);
      out_[pos++] = b;
      if (b == 0xFF) out_[pos++] = 0;
    }
  }
  uint8_t* out_;
  uint64_t acc_ = 0;
  int nbits_ = 0;
};

// Number of bits in the absolute value: 0 gives 0, 1 gives 1, -5 gives 3. Zero is handled apart
// because __builtin_clz(0) is undefined.
inline int Category(int v) {
  unsigned a = static_cast<unsigned>(v < 0 ? -v : v);
  return a == 0 ? 0 : 32 - __builtin_clz(a);
}

// In two bits, 3 is sent as 11, 2 as 10, -2 as 01 and -3 as 00, so a leading 0 tells the decoder
// that the value is negative.
inline uint32_t MagnitudeBits(int v, int size) {
  // Negative values are sent as v - 1 in `size` bits (one's complement).
  return static_cast<uint32_t>(v < 0 ? v - 1 : v) & ((1u << size) - 1);
}

// Codes one block already in zig-zag order. prevDc is the component's running prediction, so its
// blocks must come in file order. An AC symbol joins the count of zeros skipped with the bit count
// of the value: after 18 zeros, a 5 is sent as one sixteen-zeros code, symbol 0x23 and the bits
// 101.
void EncodeBlock(BitWriter& bw, const int16_t zz[64], int& prevDc, const HuffCode& dc, const HuffCode& ac) {
  int diff = zz[0] - prevDc;
  prevDc = zz[0];
  int s = Category(diff);
  bw.Put(dc.code[s], dc.size[s]);
  if (s) bw.Put(MagnitudeBits(diff, s), s);
  int run = 0;
  for (int k = 1; k < 64; ++k) {
    int v = zz[k];
    if (v == 0) {
      ++run;
      continue;
    }
    // A symbol has four bits for the run, so longer runs are cut down first. This happens only
    // once a non-zero value turns up; zeros at the block's end are covered by the end mark alone.
    while (run > 15) {
      bw.Put(ac.code[0xF0], ac.size[0xF0]);  // ZRL
      run -= 16;
    }
    s = Category(v);
    int sym = (run << 4) | s;
    bw.Put(ac.code[sym], ac.size[sym]);
    bw.Put(MagnitudeBits(v, s), s);
    run = 0;
  }
  // A block whose last coefficient is non-zero arrives here with run 0 and needs no end mark.
  if (run) bw.Put(ac.code[0], ac.size[0]);  // EOB
}

// One line of the separable transform; `k` is the shift of the odd and the
// X2/X6 terms, `dcShift` that of X0 and X4.
template <int step, int k, int dcShift>
inline void DctLine(int16_t* p) {
  // The line is read in full before anything is stored, as the results overwrite it in place.
  int x0 = p[0], x1 = p[step], x2 = p[2 * step], x3 = p[3 * step];
  int x4 = p[4 * step], x5 = p[5 * step], x6 = p[6 * step], x7 = p[7 * step];
  int s07 = x0 + x7, s16 = x1 + x6, s25 = x2 + x5, s34 = x3 + x4;
  int d07 = x0 - x7, d16 = x1 - x6, d25 = x2 - x5, d34 = x3 - x4;
  p[0] = static_cast<int16_t>((s07 + s16 + s25 + s34) >> dcShift);
  p[4 * step] = static_cast<int16_t>((s07 + s34 - s16 - s25) >> dcShift);
  int e0 = s07 - s34, e1 = s16 - s25;
  // The factors are sqrt(2) x cos(n x pi / 16), scaled by 1024 and rounded: 1338 and 554 for n = 2
  // and 6, and 1420, 1204, 805 and 283 for n = 1, 3, 5 and 7. Ten bits of the shift take that
  // scale out again.
  p[2 * step] = static_cast<int16_t>((1338 * e0 + 554 * e1) >> k);
  p[6 * step] = static_cast<int16_t>((554 * e0 - 1338 * e1) >> k);
  p[1 * step] = static_cast<int16_t>((1420 * d07 + 1204 * d16 + 805 * d25 + 283 * d34) >> k);
  p[3 * step] = static_cast<int16_t>((1204 * d07 - 283 * d16 - 1420 * d25 - 805 * d34) >> k);
  p[5 * step] = static_cast<int16_t>((805 * d07 - 1420 * d16 + 283 * d25 + 1204 * d34) >> k);
  p[7 * step] = static_cast<int16_t>((283 * d07 - 805 * d16 + 1204 * d25 - 1420 * d34) >> k);
}

// Gathers the three component blocks at (bx, by), repeating the last real
// sample of each row and then the last real row past the edges; 128 is
// subtracted here.
void LoadBlocks(const uint8_t* ycc, int w, int h, int bx, int by, int16_t blocks[3][64]) {
  const size_t stride = static_cast<size_t>(w) * 3;
  const int x0 = bx * 8, y0 = by * 8;
  // Blocks wholly inside the picture skip the per-column clamp. In a picture 10 wide, the block at
  // bx = 1 covers columns 8 to 15, and columns 10 to 15 repeat column 9.
  const bool inside = x0 + 8 <= w && y0 + 8 <= h;
  for (int r = 0; r < 8; ++r) {
    const uint8_t* row = ycc + static_cast<size_t>(std::min(y0 + r, h - 1)) * stride;
    if (inside) {
      const uint8_t* p = row + x0 * 3;
      for (int c = 0; c < 8; ++c, p += 3) {
        blocks[0][r * 8 + c] = static_cast<int16_t>(p[0] - 128);
        blocks[1][r * 8 + c] = static_cast<int16_t>(p[1] - 128);
        blocks[2][r * 8 + c] = static_cast<int16_t>(p[2] - 128);
      }
    } else {
      for (int c = 0; c < 8; ++c) {
        const uint8_t* p = row + std::min(x0 + c, w - 1) * 3;
        blocks[0][r * 8 + c] = static_cast<int16_t>(p[0] - 128);
        blocks[1][r * 8 + c] = static_cast<int16_t>(p[1] - 128);
        blocks[2][r * 8 + c] = static_cast<int16_t>(p[2] - 128);
      }
    }
  }
}

// Multiplies by a reciprocal instead of dividing; 16384 is half of 1 << 15, so the shift rounds to
// nearest. With a step of 16, 100 gives (204700 + 16384) >> 15 = 6 and -100 gives -6. As the
// reciprocal itself is rounded down, an exact half such as 8 gives 0.
void QuantiseZigZag(const int16_t block[64], const uint16_t recip[64], int16_t zz[64]) {
  for (int k = 0; k < 64; ++k) {
    int n = kZigZag[k];
    zz[k] = static_cast<int16_t>((block[n] * static_cast<int>(recip[n]) + 16384) >> 15);
  }
}

// Stores the high byte first, as JPEG segments need, and returns the next free position so that
// calls can be chained.
uint8_t* Put16(uint8_t* p, int v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
  return p + 2;
}

// Writes one table of the Huffman segment, 17 bytes plus `count`, which must equal the sum of
// `bits`. Class 0 is DC and 1 is AC.
uint8_t* PutDht(uint8_t* p, int tableClass, int id, const uint8_t bits[16], const uint8_t* values, int count) {
  *p++ = static_cast<uint8_t>((tableClass << 4) | id);
  std::memcpy(p, bits, 16);
  p += 16;
  std::memcpy(p, values, count);
  return p + count;
}

// Returns the length written, which must stay equal to kHeaderBytes, because the encoders use that
// constant to place the end marker. A change to a segment must be carried into its length field
// and into the constant.
size_t WriteHeaders(int w, int h, uint8_t* out) {
  uint8_t* p = out;
  p = Put16(p, 0xFFD8);
  p = Put16(p, 0xFFDB);
  p = Put16(p, 132);
  // The file wants the steps in zig-zag order, while the arrays hold them in natural order.
  const uint8_t* quant[2] = {kLumaQuant, kChromaQuant};
  for (int t = 0; t < 2; ++t) {
    *p++ = static_cast<uint8_t>(t);
    for (int k = 0; k < 64; ++k) *p++ = quant[t][kZigZag[k]];
  }
  p = Put16(p, 0xFFC4);
  // 418 is 2 for the length field itself, 4 x 17 for the table heads and 12 + 12 + 162 + 162
  // symbols.
  p = Put16(p, 418);
  p = PutDht(p, 0, 0, kDcLumaBits, kDcValues, 12);
  p = PutDht(p, 0, 1, kDcChromaBits, kDcValues, 12);
  p = PutDht(p, 1, 0, kAcLumaBits, kAcLumaValues, 162);
  p = PutDht(p, 1, 1, kAcChromaBits, kAcChromaValues, 162);
  p = Put16(p, 0xFFC0);
  p = Put16(p, 17);
  *p++ = 8;
  // The frame header wants the height before the width.
  p = Put16(p, h);
  p = Put16(p, w);
  *p++ = 3;
  // Component 1 takes quantisation table 0, the other two table 1. Sampling 0x11 means no
  // subsampling, so a unit is one 8x8 block of each component.
  for (int c = 1; c <= 3; ++c) {
    *p++ = static_cast<uint8_t>(c);
    *p++ = 0x11;
    *p++ = c == 1 ? 0 : 1;
  }
  p = Put16(p, 0xFFDA);
  p = Put16(p, 12);
  *p++ = 3;
  // The high half-byte names the DC table, the low one the AC table. The three bytes after the
  // loop ask for coefficients 0 to 63 in a single pass.
  for (int c = 1; c <= 3; ++c) {
    *p++ = static_cast<uint8_t>(c);
    *p++ = c == 1 ? 0x00 : 0x11;
  }
  *p++ = 0;
  *p++ = 63;
  *p++ = 0;
  return static_cast<size_t>(p - out);
}

}  // namespace

namespace jpeg_detail {
// Each pass enlarges the values by sqrt(8); the column pass removes the joint factor of 8 with
// three extra bits of shift. A flat block of 10s gives 80 at the start of each row, then (8 x 80)
// >> 3 = 80 as the DC value.
void ForwardDct(int16_t block[64]) {
  for (int r = 0; r < 8; ++r) DctLine<1, 10, 0>(block + r * 8);
  for (int c = 0; c < 8; ++c) DctLine<8, 13, 3>(block + c);
}
}  // namespace jpeg_detail

// Upper limit for the stream's length, with 0 for a bad size. A 9x8 picture needs two units: 589 +
// 2 x 1296 + 18 = 3199 bytes.
size_t JpegEncodeBound(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  size_t mcus = static_cast<size_t>((width + 7) / 8) * static_cast<size_t>((height + 7) / 8);
  return kHeaderBytes + mcus * kMaxMcuBytes + kTailBytes;
}

namespace jpeg_detail {

// Takes packed YCbCr rows of width x 3 bytes and returns the stream's length, or 0 when the
// arguments are refused. Nothing is written to `out` before the checks pass.
size_t EncodeJpegReference(int width, int height, const uint8_t* ycbcr, uint8_t* out, size_t capacity) {
  // SOF0 holds 16-bit dimensions.
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535 || ycbcr == nullptr || out == nullptr ||
      capacity < JpegEncodeBound(width, height))
    return 0;
  static_assert(kHeaderBytes == 589, "marker segment lengths");
  const Tables& t = GetTables();
  BitWriter bw(out + WriteHeaders(width, height, out));
  const int bw8 = (width + 7) / 8, bh8 = (height + 7) / 8;
  // Transform and quantisation of a stripe of block rows run in parallel
  // into `coeffs`; the entropy coder, which carries the DC predictions from
  // block to block, then walks the stripe in order. The bytes are the same
  // as one block at a time: every block's coefficients depend on it alone.
  constexpr int kStripeRows = 16;
  const size_t unitsPerRow = static_cast<size_t>(bw8);
  // Room for a full stripe, reused by the next one. A unit holds 3 x 64 values, the components one
  // after another.
  std::vector<int16_t> coeffs(unitsPerRow * kStripeRows * 3 * 64);
  // One prediction per component, kept outside the stripe loop because the scan has no restart
  // markers to reset them.
  int prevDc[3] = {0, 0, 0};
  for (int stripe = 0; stripe < bh8; stripe += kStripeRows) {
    const int rows = std::min(kStripeRows, bh8 - stripe);
    // Bands write to separate parts of coeffs and have their own block buffers. The coding below
    // reads the whole stripe, so it relies on ParallelRows returning only when the rows are done.
    ParallelRows(rows, [&](int r0, int r1) {
      int16_t blocks[3][64];
      for (int r = r0; r < r1; ++r)
        for (int bx = 0; bx < bw8; ++bx) {
          LoadBlocks(ycbcr, width, height, bx, stripe + r, blocks);
          int16_t* zz = coeffs.data() + ((static_cast<size_t>(r) * unitsPerRow + bx) * 3) * 64;
          for (int c = 0; c < 3; ++c) {
            jpeg_detail::ForwardDct(blocks[c]);
            QuantiseZigZag(blocks[c], t.recip[c == 0 ? 0 : 1], zz + c * 64);
          }
        }
    });
    const int16_t* zz = coeffs.data();
    // The walk is limited by `rows`, not by kStripeRows. With 20 block rows the second stripe has
    // 4, and what follows in coeffs is left over from the first.
    for (size_t u = 0; u < static_cast<size_t>(rows) * unitsPerRow; ++u)
      for (int c = 0; c < 3; ++c, zz += 64) {
        const int tbl = c == 0 ? 0 : 1;
        EncodeBlock(bw, zz, prevDc[c], t.dc[tbl], t.ac[tbl]);
      }
  }
  // The end marker must start on a byte boundary, so the last bits are flushed first.
  bw.Finish();
  size_t n = kHeaderBytes + bw.pos;
  Put16(out + n, 0xFFD9);
  return n + 2;
}

}  // namespace jpeg_detail

// The fast form. The same arithmetic as the reference above, arranged for
// speed: the colour conversion runs a row at a time into three planes of a
// row of blocks (no whole-picture YCbCr buffer), the transform and the
// quantisation run on whole block rows (kernel family "jpeg.block_row"), and
// the entropy coder walks only the non-zero coefficients, writing 32 bits at
// a time where no byte needs stuffing. Every step gives the reference's
// numbers, so the streams are byte for byte the same.
namespace {

using BlockRowFn = void (*)(const uint8_t* plane, size_t stride, int blocks, const uint16_t* recip, int16_t* out,
                            size_t outStep);

// Transform and quantisation of `blocks` blocks side by side (8 rows of
// `stride` bytes); each block's coefficients go, in natural order, to
// out + i x outStep.
void BlockRowPlain(const uint8_t* plane, size_t stride, int blocks, const uint16_t* recip, int16_t* out,
                   size_t outStep) {
  // outStep lets the caller interleave components: EncodeFast passes 192, so one component's
  // blocks land 192 values apart.
  for (int i = 0; i < blocks; ++i, out += outStep) {
    int16_t block[64];
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) block[r * 8 + c] = static_cast<int16_t>(plane[r * stride + i * 8 + c] - 128);
    jpeg_detail::ForwardDct(block);
    for (int n = 0; n < 64; ++n) out[n] = static_cast<int16_t>((block[n] * static_cast<int>(recip[n]) + 16384) >> 15);
  }
}

#ifdef VIST_CPU_X86
// SSE2 (the x86-64 base set): one block in eight registers of eight 16-bit
// lanes. Every intermediate of the transform fits 16 bits except the
// products, which madd forms in 32 bits as the reference does; the results
// before each store fit 16 bits, so the saturating packs never saturate.
inline void Transpose8(__m128i v[8]) {
  // Interleaves lanes of 16, then 32, then 64 bits, which swaps rows and columns: lane j of v[i]
  // ends up as lane i of v[j]. A second call restores the start.
  const __m128i a0 = _mm_unpacklo_epi16(v[0], v[1]), a1 = _mm_unpackhi_epi16(v[0], v[1]);
  const __m128i a2 = _mm_unpacklo_epi16(v[2], v[3]), a3 = _mm_unpackhi_epi16(v[2], v[3]);
  const __m128i a4 = _mm_unpacklo_epi16(v[4], v[5]), a5 = _mm_unpackhi_epi16(v[4], v[5]);
  const __m128i a6 = _mm_unpacklo_epi16(v[6], v[7]), a7 = _mm_unpackhi_epi16(v[6], v[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  v[0] = _mm_unpacklo_epi64(b0, b4);
  v[1] = _mm_unpackhi_epi64(b0, b4);
  v[2] = _mm_unpacklo_epi64(b1, b5);
  v[3] = _mm_unpackhi_epi64(b1, b5);
  v[4] = _mm_unpacklo_epi64(b2, b6);
  v[5] = _mm_unpackhi_epi64(b2, b6);
  v[6] = _mm_unpacklo_epi64(b3, b7);
  v[7] = _mm_unpackhi_epi64(b3, b7);
}

// (a x ka + b x kb) >> k for eight lanes, in 32 bits.
template <int k>
inline __m128i MulAdd2(__m128i a, __m128i b, __m128i kk) {
  // Interleaving puts a and b side by side, so madd forms a x ka + b x kb in each 32-bit lane. The
  // pack joins the low and high halves in the order in which they were split.
  const __m128i lo = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), kk), k);
  const __m128i hi = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), kk), k);
  return _mm_packs_epi32(lo, hi);
}
// (a x ka + b x kb + c x kc + d x kd) >> k.
template <int k>
inline __m128i MulAdd4(__m128i a, __m128i b, __m128i kab, __m128i c, __m128i d, __m128i kcd) {
  // Both pair sums are added before the shift. Shifting each on its own would drop two fractions
  // and could come out one lower than the reference.
  const __m128i ab0 = _mm_unpacklo_epi16(a, b), ab1 = _mm_unpackhi_epi16(a, b);
  const __m128i cd0 = _mm_unpacklo_epi16(c, d), cd1 = _mm_unpackhi_epi16(c, d);
  const __m128i lo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(ab0, kab), _mm_madd_epi16(cd0, kcd)), k);
  const __m128i hi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(ab1, kab), _mm_madd_epi16(cd1, kcd)), k);
  return _mm_packs_epi32(lo, hi);
}

// Puts a in the low and b in the high half of each 32-bit lane, the order the unpack gives. The
// uint16_t cast keeps a negative a from spreading its sign over b.
inline __m128i Pair(int a, int b) { return _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(b) << 16) | static_cast<uint16_t>(a))); }

// The line transform down the registers: lane i of v[0..7] is line i.
template <int k, int dcShift>
inline void DctLanes(__m128i v[8]) {
  // Sums and differences are taken from v before the first store, since the results replace the
  // inputs. Afterwards v[u] holds coefficient u of eight lines.
  const __m128i s07 = _mm_add_epi16(v[0], v[7]), s16 = _mm_add_epi16(v[1], v[6]);
  const __m128i s25 = _mm_add_epi16(v[2], v[5]), s34 = _mm_add_epi16(v[3], v[4]);
  const __m128i d07 = _mm_sub_epi16(v[0], v[7]), d16 = _mm_sub_epi16(v[1], v[6]);
  const __m128i d25 = _mm_sub_epi16(v[2], v[5]), d34 = _mm_sub_epi16(v[3], v[4]);
  const __m128i e0 = _mm_sub_epi16(s07, s34), e1 = _mm_sub_epi16(s16, s25);
  const __m128i f0 = _mm_add_epi16(s07, s34), f1 = _mm_add_epi16(s16, s25);
  v[0] = _mm_srai_epi16(_mm_add_epi16(f0, f1), dcShift);
  v[4] = _mm_srai_epi16(_mm_sub_epi16(f0, f1), dcShift);
  v[2] = MulAdd2<k>(e0, e1, Pair(1338, 554));
  v[6] = MulAdd2<k>(e0, e1, Pair(554, -1338));
  v[1] = MulAdd4<k>(d07, d16, Pair(1420, 1204), d25, d34, Pair(805, 283));
  v[3] = MulAdd4<k>(d07, d16, Pair(1204, -283), d25, d34, Pair(-1420, -805));
  v[5] = MulAdd4<k>(d07, d16, Pair(805, -1420), d25, d34, Pair(283, 1204));
  v[7] = MulAdd4<k>(d07, d16, Pair(283, -805), d25, d34, Pair(1204, -1420));
}

void BlockRowSse2(const uint8_t* plane, size_t stride, int blocks, const uint16_t* recip, int16_t* out,
                  size_t outStep) {
  const __m128i zero = _mm_setzero_si128(), k128 = _mm_set1_epi16(128), round = _mm_set1_epi32(16384);
  __m128i q[8];
  for (int r = 0; r < 8; ++r) q[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(recip + r * 8));
  for (int i = 0; i < blocks; ++i, out += outStep) {
    __m128i v[8];
    // The load takes exactly eight bytes, so the last block does not read past its row. Unpacking
    // with zero widens the samples to 16 bits before 128 comes off.
    for (int r = 0; r < 8; ++r)
      v[r] = _mm_sub_epi16(
          _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(plane + r * stride + i * 8)), zero), k128);
    // DctLanes works down the registers, so the block is turned first to bring a row's samples
    // into one lane. The second turn puts it back for the columns.
    Transpose8(v);
    DctLanes<10, 0>(v);  // the row pass, rows as lanes
    Transpose8(v);
    DctLanes<13, 3>(v);  // the column pass: v[u] lane x is coefficient (u, x)
    for (int r = 0; r < 8; ++r) {
      // mullo and mulhi give the low and high 16 bits of the product; interleaved they form the
      // 32-bit products that the rounding needs. mulhi is signed, so a reciprocal above 32767
      // would count as negative.
      const __m128i lo = _mm_mullo_epi16(v[r], q[r]), hi = _mm_mulhi_epi16(v[r], q[r]);
      const __m128i p0 = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), round), 15);
      const __m128i p1 = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(lo, hi), round), 15);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + r * 8), _mm_packs_epi32(p0, p1));
    }
  }
}

// AVX2: the same steps on two blocks at once, one in each 128-bit half
// (every instruction here works within the halves).
__attribute__((target("avx2"))) inline void Transpose8x2(__m256i v[8]) {
  // These unpacks do not cross the middle of the register, so the two blocks are transposed side
  // by side without mixing.
  const __m256i a0 = _mm256_unpacklo_epi16(v[0], v[1]), a1 = _mm256_unpackhi_epi16(v[0], v[1]);
  const __m256i a2 = _mm256_unpacklo_epi16(v[2], v[3]), a3 = _mm256_unpackhi_epi16(v[2], v[3]);
  const __m256i a4 = _mm256_unpacklo_epi16(v[4], v[5]), a5 = _mm256_unpackhi_epi16(v[4], v[5]);
  const __m256i a6 = _mm256_unpacklo_epi16(v[6], v[7]), a7 = _mm256_unpackhi_epi16(v[6], v[7]);
  const __m256i b0 = _mm256_unpacklo_epi32(a0, a2), b1 = _mm256_unpackhi_epi32(a0, a2);
  const __m256i b2 = _mm256_unpacklo_epi32(a1, a3), b3 = _mm256_unpackhi_epi32(a1, a3);
  const __m256i b4 = _mm256_unpacklo_epi32(a4, a6), b5 = _mm256_unpackhi_epi32(a4, a6);
  const __m256i b6 = _mm256_unpacklo_epi32(a5, a7), b7 = _mm256_unpackhi_epi32(a5, a7);
  v[0] = _mm256_unpacklo_epi64(b0, b4);
  v[1] = _mm256_unpackhi_epi64(b0, b4);
  v[2] = _mm256_unpacklo_epi64(b1, b5);
  v[3] = _mm256_unpackhi_epi64(b1, b5);
  v[4] = _mm256_unpacklo_epi64(b2, b6);
  v[5] = _mm256_unpackhi_epi64(b2, b6);
  v[6] = _mm256_unpacklo_epi64(b3, b7);
  v[7] = _mm256_unpackhi_epi64(b3, b7);
}

// MulAdd2 for two blocks. Unpack and pack both stay within a half, so the lane order comes out
// right.
template <int k>
__attribute__((target("avx2"))) inline __m256i MulAdd2x2(__m256i a, __m256i b, __m256i kk) {
  const __m256i lo = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), kk), k);
  const __m256i hi = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), kk), k);
  return _mm256_packs_epi32(lo, hi);
}
// MulAdd4 for two blocks, again with a single shift after the full sum.
template <int k>
__attribute__((target("avx2"))) inline __m256i MulAdd4x2(__m256i a, __m256i b, __m256i kab, __m256i c, __m256i d,
                                                         __m256i kcd) {
  const __m256i ab0 = _mm256_unpacklo_epi16(a, b), ab1 = _mm256_unpackhi_epi16(a, b);
  const __m256i cd0 = _mm256_unpacklo_epi16(c, d), cd1 = _mm256_unpackhi_epi16(c, d);
  const __m256i lo =
      _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(ab0, kab), _mm256_madd_epi16(cd0, kcd)), k);
  const __m256i hi =
      _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(ab1, kab), _mm256_madd_epi16(cd1, kcd)), k);
  return _mm256_packs_epi32(lo, hi);
}

// The target attribute lets a function use AVX2 without building the rest of the file for it, so
// such a function may run only where the CPU has AVX2.
__attribute__((target("avx2"))) inline __m256i Pair2(int a, int b) {
  return _mm256_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(b) << 16) | static_cast<uint16_t>(a)));
}

// The arithmetic of DctLanes on wider registers. A factor changed here must change there and in
// DctLine too, or the stream would depend on the CPU.
template <int k, int dcShift>
__attribute__((target("avx2"))) inline void DctLanes2(__m256i v[8]) {
  const __m256i s07 = _mm256_add_epi16(v[0], v[7]), s16 = _mm256_add_epi16(v[1], v[6]);
  const __m256i s25 = _mm256_add_epi16(v[2], v[5]), s34 = _mm256_add_epi16(v[3], v[4]);
  const __m256i d07 = _mm256_sub_epi16(v[0], v[7]), d16 = _mm256_sub_epi16(v[1], v[6]);
  const __m256i d25 = _mm256_sub_epi16(v[2], v[5]), d34 = _mm256_sub_epi16(v[3], v[4]);
  const __m256i e0 = _mm256_sub_epi16(s07, s34), e1 = _mm256_sub_epi16(s16, s25);
  const __m256i f0 = _mm256_add_epi16(s07, s34), f1 = _mm256_add_epi16(s16, s25);
  v[0] = _mm256_srai_epi16(_mm256_add_epi16(f0, f1), dcShift);
  v[4] = _mm256_srai_epi16(_mm256_sub_epi16(f0, f1), dcShift);
  v[2] = MulAdd2x2<k>(e0, e1, Pair2(1338, 554));
  v[6] = MulAdd2x2<k>(e0, e1, Pair2(554, -1338));
  v[1] = MulAdd4x2<k>(d07, d16, Pair2(1420, 1204), d25, d34, Pair2(805, 283));
  v[3] = MulAdd4x2<k>(d07, d16, Pair2(1204, -283), d25, d34, Pair2(-1420, -805));
  v[5] = MulAdd4x2<k>(d07, d16, Pair2(805, -1420), d25, d34, Pair2(283, 1204));
  v[7] = MulAdd4x2<k>(d07, d16, Pair2(283, -805), d25, d34, Pair2(1204, -1420));
}

// Takes blocks in pairs and leaves an odd last one to BlockRowSse2. With 5 blocks the loop ends at
// i = 4 with `out` already at the fifth block's place, so only `plane` needs the offset.
__attribute__((target("avx2"))) void BlockRowAvx2(const uint8_t* plane, size_t stride, int blocks,
                                                  const uint16_t* recip, int16_t* out, size_t outStep) {
  const __m256i k128 = _mm256_set1_epi16(128), round = _mm256_set1_epi32(16384);
  // Both halves get the same eight reciprocals, as both blocks belong to one component.
  __m256i q[8];
  for (int r = 0; r < 8; ++r)
    q[r] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(recip + r * 8)));
  int i = 0;
  for (; i + 2 <= blocks; i += 2, out += 2 * outStep) {
    __m256i v[8];
    for (int r = 0; r < 8; ++r) {
      // Sixteen samples of a row: block i in the low half, block i + 1 in the high.
      const __m256i px = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(plane + r * stride + i * 8)));
      v[r] = _mm256_sub_epi16(px, k128);
    }
    Transpose8x2(v);
    DctLanes2<10, 0>(v);
    Transpose8x2(v);
    DctLanes2<13, 3>(v);
    for (int r = 0; r < 8; ++r) {
      const __m256i lo = _mm256_mullo_epi16(v[r], q[r]), hi = _mm256_mulhi_epi16(v[r], q[r]);
      const __m256i p0 = _mm256_srai_epi32(_mm256_add_epi32(_mm256_unpacklo_epi16(lo, hi), round), 15);
      const __m256i p1 = _mm256_srai_epi32(_mm256_add_epi32(_mm256_unpackhi_epi16(lo, hi), round), 15);
      const __m256i res = _mm256_packs_epi32(p0, p1);
      // The low half is the first block of the pair; the high half is the second and goes one
      // outStep further on.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + r * 8), _mm256_castsi256_si128(res));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + outStep + r * 8), _mm256_extracti128_si256(res, 1));
    }
  }
  if (i < blocks) BlockRowSse2(plane + i * 8, stride, blocks - i, recip, out, outStep);
}
#endif

// The forms must give identical coefficients, so that the choice changes the speed but not the
// file. The SSE2 form asks for no CPU flag because x86-64 includes it.
constexpr cpu::Form<BlockRowFn> kBlockRowTable[] = {
    {"plain", 0, BlockRowPlain},
#ifdef VIST_CPU_X86
    {"sse2", 0, BlockRowSse2},
    {"avx2", cpu::kAvx2, BlockRowAvx2},
#endif
};
// constinit makes this ready before dynamic initialisers run, so the listing below can take it
// whenever it is reached.
constinit const cpu::Family<BlockRowFn> kBlockRowForms("jpeg.block_row", kBlockRowTable);
// The value is not read here; the variable is there to make the call.
[[maybe_unused]] const bool kBlockRowListed = cpu::List(kBlockRowForms);

// Huffman code and magnitude bits in one write: the code of symbol s (or of
// run/size `sym`) shifted left by the magnitude's size.
struct FastCodes {
  // A code of at most 16 bits moved up by at most 11 magnitude bits stays within the 32 bits that
  // FastBitWriter::Put accepts.
  uint16_t code[256];
  uint8_t size[256];
};

// Filled from GetTables, so the fast and the reference coder share one code assignment.
struct FastTables {
  FastCodes dc[2], ac[2];
  FastTables() {
    const Tables& t = GetTables();
    for (int i = 0; i < 2; ++i)
      for (int s = 0; s < 256; ++s) {
        dc[i].code[s] = t.dc[i].code[s];
        dc[i].size[s] = t.dc[i].size[s];
        ac[i].code[s] = t.ac[i].code[s];
        ac[i].size[s] = t.ac[i].size[s];
      }
  }
};

// Bits into bytes with 0x00 after every 0xFF, as BitWriter, 32 bits a write.
class FastBitWriter {
 public:
  explicit FastBitWriter(uint8_t* out) : out_(out) {}
  // size <= 32, bits < 2^size.
  inline void Put(uint32_t bits, int size) {
    // At most 31 bits are waiting here, so another 32 still fit in the 64-bit accumulator.
    acc_ = (acc_ << size) | bits;
    nbits_ += size;
    if (nbits_ >= 32) {
      // Writing one word is enough to bring the count below 32 again.
      nbits_ -= 32;
      Word(static_cast<uint32_t>(acc_ >> nbits_));
    }
  }
  void Finish() {
    // The padding may complete a word and be written by Put itself: 29 waiting bits become 32 and
    // leave nothing for the loop, while 13 become 16 and leave two bytes.
    if (nbits_ % 8) Put(0, 8 - nbits_ % 8);
    while (nbits_ >= 8) {
      nbits_ -= 8;
      Byte(static_cast<uint8_t>(acc_ >> nbits_));
    }
  }
  size_t pos = 0;

 private:
  inline void Word(uint32_t w) {
    // Whether any byte of w is 0xFF: any zero byte of ~w.
    const uint32_t n = ~w;
    // For w = 0x12FF3456, n is 0xED00CBA9 and the expression gives 0x00800000, so the bytes go out
    // one by one as 12 FF 00 34 56. Without an FF the result is 0 and the word is stored whole.
    if (((n - 0x01010101u) & ~n & 0x80808080u) == 0) {
      // The first bits sit in the high byte, and on a little-endian machine the swap puts that
      // byte at the lowest address. memcpy allows `pos` to have any alignment.
      const uint32_t be = __builtin_bswap32(w);
      std::memcpy(out_ + pos, &be, 4);
      pos += 4;
      return;
    }
    for (int s = 24; s >= 0; s -= 8) Byte(static_cast<uint8_t>(w >> s));
  }
  inline void Byte(uint8_t b) {
    out_[pos++] = b;
    if (b == 0xFF) out_[pos++] = 0;
  }
  uint8_t* out_;
  uint64_t acc_ = 0;
  int nbits_ = 0;
};

// Bit k set where zz[k] is not zero.
inline uint64_t NonZeroMask(const int16_t zz[64]) {
#ifdef VIST_CPU_X86
  const __m128i zero = _mm_setzero_si128();
  uint64_t zeros = 0;
  // Sixteen values a turn: lanes equal to zero become FFFF, the signed pack turns them into FF
  // bytes in order, and movemask takes one bit from each. The aligned loads need zz on a 16-byte
  // boundary, which EncodeBlockFast provides.
  for (int i = 0; i < 4; ++i) {
    const __m128i a = _mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(zz + 16 * i)), zero);
    const __m128i b = _mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(zz + 16 * i + 8)), zero);
    zeros |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(a, b)))) << (16 * i);
  }
  return ~zeros;
#else
  uint64_t m = 0;
  for (int k = 0; k < 64; ++k) m |= static_cast<uint64_t>(zz[k] != 0) << k;
  return m;
#endif
}

// Sends the same bits as EncodeBlock but takes the coefficients in natural order, as the kernels
// leave them, and jumps from one non-zero value to the next by a bit mask.
inline void EncodeBlockFast(FastBitWriter& bw, const int16_t* natural, int& prevDc, const FastCodes& dc,
                            const FastCodes& ac) {
  alignas(16) int16_t zz[64];
  for (int k = 0; k < 64; ++k) zz[k] = natural[kZigZag[k]];
  const int diff = zz[0] - prevDc;
  prevDc = zz[0];
  int s = Category(diff);
  // Code and magnitude go out as one value: for a difference of 5, s is 3, the code moves up three
  // places and 101 fills them.
  bw.Put((static_cast<uint32_t>(dc.code[s]) << s) | (s ? MagnitudeBits(diff, s) : 0), dc.size[s] + s);
  // Bit 0 stands for the DC coefficient, which has already been sent.
  uint64_t m = NonZeroMask(zz) & ~uint64_t{1};
  int last = 0;
  while (m) {
    // ctz finds the next non-zero position and the following line clears its bit. With values at 1
    // and 20, the second turn has run = 20 - 1 - 1 = 18.
    const int k = __builtin_ctzll(m);
    m &= m - 1;
    int run = k - last - 1;
    last = k;
    while (run > 15) {
      bw.Put(ac.code[0xF0], ac.size[0xF0]);  // ZRL
      run -= 16;
    }
    const int v = zz[k];
    s = Category(v);
    const int sym = (run << 4) | s;
    bw.Put((static_cast<uint32_t>(ac.code[sym]) << s) | MagnitudeBits(v, s), ac.size[sym] + s);
  }
  // `last` stays 0 in a block without AC values, so the end mark is sent for it too.
  if (last != 63) bw.Put(ac.code[0], ac.size[0]);  // EOB
}

// Block rows per stripe: transformed in parallel, then entropy coded in
// order while their coefficients are still in cache.
constexpr int kStripeRows = 4;

// fill(y, planes) writes the `width` samples of picture row y into the
// three planes.
template <typename Fill>
size_t EncodeFast(int width, int height, Fill&& fill, uint8_t* out, size_t capacity) {
  // The frame header holds sides in 16 bits. The capacity is tested only here; the bit writer does
  // not check it and relies on the bound.
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535 || out == nullptr ||
      capacity < JpegEncodeBound(width, height))
    return 0;
  static const FastTables codes;
  const Tables& t = GetTables();
  FastBitWriter bw(out + WriteHeaders(width, height, out));
  const int bw8 = (width + 7) / 8, bh8 = (height + 7) / 8;
  // Row length rounded up to whole blocks: a width of 10 gives bw8 = 2 and pw = 16.
  const size_t pw = static_cast<size_t>(bw8) * 8;
  const size_t unitsPerRow = static_cast<size_t>(bw8);
  std::vector<int16_t> coeffs(unitsPerRow * kStripeRows * 3 * 64);
  int prevDc[3] = {0, 0, 0};
  const BlockRowFn blockRow = kBlockRowForms.Get();
  for (int stripe = 0; stripe < bh8; stripe += kStripeRows) {
    const int rows = std::min(kStripeRows, bh8 - stripe);
    ParallelRows(rows, [&](int r0, int r1) {
      // Each band has its own planes, since bands may run at the same time. `fill` is called from
      // them too, so it must not change shared state.
      std::vector<uint8_t> buffer(3 * 8 * pw);
      uint8_t* planes[3] = {buffer.data(), buffer.data() + 8 * pw, buffer.data() + 16 * pw};
      for (int r = r0; r < r1; ++r) {
        const int y0 = (stripe + r) * 8;
        for (int i = 0; i < 8; ++i) {
          uint8_t* row[3] = {planes[0] + i * pw, planes[1] + i * pw, planes[2] + i * pw};
          // The first row of a block row is always a real one, as bh8 is height / 8 rounded up, so
          // copying the row above stays within the plane. With a height of 10, rows 8 and 9 are
          // filled and the next six repeat row 9, its padding on the right included.
          if (y0 + i < height) {
            fill(y0 + i, row);
            // Past the right edge: the last real sample again.
            for (int c = 0; c < 3; ++c) std::memset(row[c] + width, row[c][width - 1], pw - width);
          } else {
            // Past the bottom: the last real row again.
            for (int c = 0; c < 3; ++c) std::memcpy(row[c], row[c] - pw, pw);
          }
        }
        // Component c starts c x 64 values into the row's first unit and steps by 192, so the
        // three calls together lay out Y, Cb and Cr in the order the coder reads them.
        int16_t* unit = coeffs.data() + static_cast<size_t>(r) * unitsPerRow * 3 * 64;
        for (int c = 0; c < 3; ++c) blockRow(planes[c], pw, bw8, t.recip[c == 0 ? 0 : 1], unit + c * 64, 3 * 64);
      }
    });
    // Coding stays outside the parallel part because the bit position and prevDc carry over from
    // block to block.
    const int16_t* zz = coeffs.data();
    for (size_t u = 0; u < static_cast<size_t>(rows) * unitsPerRow; ++u)
      for (int c = 0; c < 3; ++c, zz += 64) {
        const int tbl = c == 0 ? 0 : 1;
        EncodeBlockFast(bw, zz, prevDc[c], codes.dc[tbl], codes.ac[tbl]);
      }
  }
  bw.Finish();
  size_t n = kHeaderBytes + bw.pos;
  Put16(out + n, 0xFFD9);
  return n + 2;
}

}  // namespace

// Splits packed YCbCr rows of width x 3 bytes into planes for EncodeFast. A negative width makes a
// meaningless stride, but EncodeFast refuses it before the lambda runs.
size_t EncodeJpeg(int width, int height, const uint8_t* ycbcr, uint8_t* out, size_t capacity) {
  if (ycbcr == nullptr) return 0;
  const size_t stride = static_cast<size_t>(width) * 3;
  return EncodeFast(
      width, height,
      [&](int y, uint8_t* const planes[3]) {
        const uint8_t* p = ycbcr + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x, p += 3) {
          planes[0][x] = p[0];
          planes[1][x] = p[1];
          planes[2][x] = p[2];
        }
      },
      out, capacity);
}

// Converts RGB or RGBA rows one at a time as EncodeFast asks for them. The stride test keeps a row
// from reaching into the next; a negative width turns into a huge size_t and fails it as well.
size_t EncodeJpegRgb(int width, int height, const uint8_t* rgb, size_t stride, int bpp, uint8_t* out,
                     size_t capacity) {
  if (rgb == nullptr || (bpp != 3 && bpp != 4) || stride < static_cast<size_t>(width) * bpp) return 0;
  return EncodeFast(
      width, height,
      [&](int y, uint8_t* const planes[3]) {
        ycbcr::RowToPlanes(rgb + static_cast<size_t>(y) * stride, bpp, width, planes[0], planes[1], planes[2]);
      },
      out, capacity);
}

}  // namespace vist
