// Row-parallel loops over images: the one place that talks to oneTBB.
#pragma once

#include <tbb/blocked_range.h>
#include <tbb/combinable.h>
#include <tbb/parallel_for.h>

#include <algorithm>

#include "platform/cancel.h"

namespace vist {

// Calls body(rowBegin, rowEnd) over [0, rows) split among the workers.
// A single row (or none) runs on the calling thread.
template <typename Body>
void ParallelRows(int rows, Body&& body) {
  if (rows <= 0) return;
  if (rows == 1) {
    body(0, 1);
    return;
  }
  tbb::parallel_for(tbb::blocked_range<int>(0, rows),
                    [&](const tbb::blocked_range<int>& r) { body(r.begin(), r.end()); });
}

// Rows a cancellable loop hands its body at most at once: small enough that
// a stop is seen soon on pictures of any width, large enough that the look
// at the token costs nothing.
inline constexpr int kCancelBandRows = 16;

// ParallelRows that looks at `cancel` before every band of at most
// kCancelBandRows rows and skips the bands not yet begun once it is set; the
// caller then throws away what the body wrote. The body sees smaller row
// ranges than without a token, so it must give each row the same result
// whatever range it comes in (as every ParallelRows body must). Answers
// false when cancelled.
template <typename Body>
bool ParallelRows(int rows, CancelToken cancel, Body&& body) {
  if (cancel.Cancelled()) return false;
  if (rows <= 0) return true;
  auto bands = [&](int begin, int end) {
    for (int y = begin; y < end; y += kCancelBandRows) {
      if (cancel.Cancelled()) return;
      body(y, std::min(end, y + kCancelBandRows));
    }
  };
  if (rows <= kCancelBandRows) bands(0, rows);
  else
    tbb::parallel_for(tbb::blocked_range<int>(0, rows, kCancelBandRows),
                      [&](const tbb::blocked_range<int>& r) { bands(r.begin(), r.end()); });
  return !cancel.Cancelled();
}

// Reduction over rows with one partial result per worker, combined by +=
// after the loop. body(rowBegin, rowEnd, T& partial).
template <typename T, typename Body>
T ParallelRowsSum(int rows, Body&& body) {
  T total{};
  if (rows <= 0) return total;
  if (rows == 1) {
    body(0, 1, total);
    return total;
  }
  tbb::combinable<T> partials([] { return T{}; });
  tbb::parallel_for(tbb::blocked_range<int>(0, rows), [&](const tbb::blocked_range<int>& r) {
    body(r.begin(), r.end(), partials.local());
  });
  partials.combine_each([&](const T& p) { total += p; });
  return total;
}

}  // namespace vist
