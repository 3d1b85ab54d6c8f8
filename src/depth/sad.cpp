/*
 * Adds up |a[i] - b[i]| over n bytes with up to four kernels that give the same sum. Sad turns
 * away non-positive lengths and passes the rest to kSadForms, the family built over kSadTable,
 * whose entries state the CPU features each kernel needs. The vector kernels gather partial sums
 * in 64-bit lanes and add the lanes together at the end; the SSE2 and AVX2 ones then leave the
 * remaining bytes to SadTail.
 */
#include "depth/sad.h"

#include <cstdlib>

#include "platform/cpu_kernels.h"

#ifdef VIST_CPU_X86
#include <immintrin.h>
#endif

namespace vist::depthkernel {

namespace {

// Starts at i, so it is the whole plain kernel for i = 0 and adds nothing when i has already
// reached n.
uint64_t SadTail(const uint8_t* a, const uint8_t* b, int i, int n) {
  uint64_t s = 0;
  for (; i < n; ++i) s += static_cast<uint64_t>(std::abs(a[i] - b[i]));
  return s;
}

uint64_t SadPlain(const uint8_t* a, const uint8_t* b, int n) { return SadTail(a, b, 0, n); }

#ifdef VIST_CPU_X86
uint64_t SadSse2(const uint8_t* a, const uint8_t* b, int n) {
  __m128i acc = _mm_setzero_si128();
  int i = 0;
  // Each 64-bit lane gains the sum of 8 byte differences, at most 8 x 255 = 2040 a round. For n =
  // 45 two rounds cover 32 bytes and SadTail takes the last 13.
  for (; i + 16 <= n; i += 16)
    acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))));
  uint64_t s = static_cast<uint64_t>(_mm_cvtsi128_si64(acc)) +
               static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc)));
  return s + SadTail(a, b, i, n);
}

__attribute__((target("avx2"))) uint64_t SadAvx2(const uint8_t* a, const uint8_t* b, int n) {
  __m256i acc = _mm256_setzero_si256();
  int i = 0;
  for (; i + 32 <= n; i += 32)
    acc = _mm256_add_epi64(acc, _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)),
                                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i))));
  __m128i h = _mm_add_epi64(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
  uint64_t s = static_cast<uint64_t>(_mm_cvtsi128_si64(h)) +
               static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(h, h)));
  return s + SadTail(a, b, i, n);
}

// Whole 64-byte runs, then one masked load for the rest: the short rows of
// the fine passes (45 bytes for 15-pixel blocks) need no byte-wise tail.
// Masked-off bytes are neither read nor faulted on.
__attribute__((target("avx512f,avx512bw,bmi2"))) uint64_t SadAvx512(const uint8_t* a, const uint8_t* b, int n) {
  __m512i acc = _mm512_setzero_si512();
  int i = 0;
  for (; i + 64 <= n; i += 64)
    acc = _mm512_add_epi64(acc, _mm512_sad_epu8(_mm512_loadu_si512(a + i), _mm512_loadu_si512(b + i)));
  if (i < n) {
    // Here n - i is 1 to 63, and the mask keeps that many low bits. For n = 45, bytes 45 to 63
    // load as zero on both sides and add nothing.
    const __mmask64 rest = _bzhi_u64(~0ull, static_cast<unsigned>(n - i));
    acc = _mm512_add_epi64(acc, _mm512_sad_epu8(_mm512_maskz_loadu_epi8(rest, a + i), _mm512_maskz_loadu_epi8(rest, b + i)));
  }
  // (Summed through memory: GCC 12's reduction intrinsic reads an undefined register.)
  alignas(64) uint64_t lanes[8];
  _mm512_store_si512(lanes, acc);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3] + lanes[4] + lanes[5] + lanes[6] + lanes[7];
}
#endif

constexpr cpu::Form<SadFn> kSadTable[] = {
    {"plain", 0, SadPlain},
#ifdef VIST_CPU_X86
    {"sse2", 0, SadSse2},
    {"avx2", cpu::kAvx2, SadAvx2},
    {"avx512", cpu::kAvx512f | cpu::kAvx512bw | cpu::kBmi2, SadAvx512},
#endif
};

}  // namespace

constinit const cpu::Family<SadFn> kSadForms("depth.sad", kSadTable);

namespace {
[[maybe_unused]] const bool kListed = cpu::List(kSadForms);
}  // namespace

uint64_t Sad(const uint8_t* a, const uint8_t* b, int n) {
  if (n <= 0) return 0;
  return kSadForms(a, b, n);
}

}  // namespace vist::depthkernel
