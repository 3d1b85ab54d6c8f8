// The fast walk of "Match Depthmap": many centres of one column at a time on
// vector lanes, giving the bytes of the plain row walk (MatchDepth).
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "depth/match_depth.h"
#include "platform/cpu_kernels.h"

namespace vist::depthkernel {

// The column walk models the byte-indexed budgets of three and four bytes per
// pixel, and keeps its sums exact up to this radius; anything else takes the
// row walk.
constexpr int kMaxColumnRadius = 1000;
constexpr int kMaxLanes = 16;

// The weights 1 / (c + 1) are floats of at least 2^-10, so each is a whole
// multiple of 2^-33. Summing them (and depth x weight) as integers in units
// of 2^-33 is exact: the mean of equal depths is that depth, and the sums do
// not depend on the order in which samples arrive.
constexpr double kMatchWeightUnit = 8589934592.0;  // 2^33

// The pictures as flat planes: the guide pixel packed into 32 bits (the
// fourth byte is 0 for three bytes per pixel), the depth value and flags
// (1 edge, 2 grey) side by side.
struct ColumnPlanes {
  int w = 0, h = 0, bpp = 0;
  std::vector<uint32_t> colour;
  std::vector<uint16_t> depthFlags;  // depth | flags << 8

  void Build(const MatchShared& shared);
};

// A thread's budgets for one group: per side, a register of lanes per regular
// step and one per post-edge step.
// Lanes that start on a cache line.
class AlignedLanes {
 public:
  AlignedLanes() = default;
  AlignedLanes(const AlignedLanes&) = delete;
  AlignedLanes& operator=(const AlignedLanes&) = delete;
  ~AlignedLanes() { ::operator delete(data_, std::align_val_t(64)); }
  // Room for at least n lanes (contents not kept).
  int32_t* Reserve(size_t n) {
    if (n > size_) {
      ::operator delete(data_, std::align_val_t(64));
      data_ = nullptr;
      data_ = static_cast<int32_t*>(::operator new(n * sizeof(int32_t), std::align_val_t(64)));
      size_ = n;
    }
    return data_;
  }

 private:
  int32_t* data_ = nullptr;
  size_t size_ = 0;
};

struct ColumnScratch {
  AlignedLanes regular[2];
  alignas(64) int32_t post[2][4][kMaxLanes];
};

// Matches the centres (x, y0) .. (x, y0 + lanes - 1) into shared.out.
using ColumnGroupFn = void (*)(const MatchShared& shared, const ColumnPlanes& planes, int x, int y0,
                               ColumnScratch& scratch);

// A form of the walk: lanes 0 is the reference, the row walk MatchDepth.
struct MatchWalkForm {
  int lanes;
  ColumnGroupFn group;
};
extern const cpu::Family<MatchWalkForm> kMatchWalkForms;

}  // namespace vist::depthkernel
