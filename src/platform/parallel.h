// Row-parallel loops over images: the one place that talks to oneTBB.
#pragma once

#include <tbb/blocked_range.h>
#include <tbb/combinable.h>
#include <tbb/parallel_for.h>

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
