#include "depth/sad.h"

#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VIST_X86 1
#endif

namespace vist::depthkernel {

namespace {

uint64_t SadTail(const uint8_t* a, const uint8_t* b, int i, int n) {
  uint64_t s = 0;
  for (; i < n; ++i) s += static_cast<uint64_t>(std::abs(a[i] - b[i]));
  return s;
}

#ifdef VIST_X86
uint64_t SadSse2(const uint8_t* a, const uint8_t* b, int n) {
  __m128i acc = _mm_setzero_si128();
  int i = 0;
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

using SadFn = uint64_t (*)(const uint8_t*, const uint8_t*, int);
SadFn Pick() { return __builtin_cpu_supports("avx2") ? SadAvx2 : SadSse2; }
#endif

}  // namespace

uint64_t Sad(const uint8_t* a, const uint8_t* b, int n) {
  if (n <= 0) return 0;
#ifdef VIST_X86
  static const SadFn fn = Pick();
  return fn(a, b, n);
#else
  return SadTail(a, b, 0, n);
#endif
}

}  // namespace vist::depthkernel
