// Sum of absolute byte differences: the inner kernel of block matching.
#pragma once

#include <cstdint>

#include "platform/cpu_kernels.h"

namespace vist::depthkernel {

// Sum over i < n of |a[i] - b[i]|, with the widest vector unit the CPU has.
uint64_t Sad(const uint8_t* a, const uint8_t* b, int n);

// The forms of Sad, for n >= 1: the byte loop, then whole vectors with a
// byte loop for the tail (SSE2, AVX2), or a masked load for it (AVX-512).
using SadFn = uint64_t (*)(const uint8_t* a, const uint8_t* b, int n);
extern const cpu::Family<SadFn> kSadForms;

}  // namespace vist::depthkernel
