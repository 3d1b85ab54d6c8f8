// Sum of absolute byte differences: the inner kernel of block matching.
#pragma once

#include <cstdint>

namespace vist::depthkernel {

// Sum over i < n of |a[i] - b[i]|, with the widest vector unit the CPU has.
uint64_t Sad(const uint8_t* a, const uint8_t* b, int n);

}  // namespace vist::depthkernel
