// Guessing the layout of a picture from its shape and content.
#include <array>
#include <cstdlib>

#include "platform/log.h"
#include "platform/parallel.h"
#include "stereo/stereo.h"
#include "stereo/vuzix.h"
#include "stereo/catalogue.h"

namespace vist {

namespace {

// The += merges two totals channel by channel, so partial sums over bands of rows can be joined.
struct ChannelTotals {
  std::array<double, 3> v{};
  ChannelTotals& operator+=(const ChannelTotals& o) {
    for (int c = 0; c < 3; ++c) v[c] += o.v[c];
    return *this;
  }
};

// Sums over the vertical difference picture D(y) = |X(y + 1) - X(y)| / 2,
// whose last two rows are 0: the channel totals, or (with means) the totals
// of |D - mean|.
ChannelTotals DifferenceTotals(const Image& x, const std::array<int, 3>* means) {
  const int w = x.Width(), h = x.Height(), bpp = x.BytesPerPixel();
  return ParallelRowsSum<ChannelTotals>(h, [&](int y0, int y1, ChannelTotals& part) {
    for (int y = y0; y < y1; ++y) {
      // For the last two rows b points at a, so row h is never read. Their zeros still count: with
      // means, each of their pixels adds |0 - mean|.
      const bool zeroRow = y >= h - 2;
      const uint8_t* a = x.Row(y);
      const uint8_t* b = zeroRow ? a : x.Row(y + 1);
      std::array<long long, 3> row{};
      for (int i = 0; i < w; ++i, a += bpp, b += bpp)
        for (int c = 0; c < 3; ++c) {
          int d = zeroRow ? 0 : std::abs(b[c] - a[c]) / 2;
          row[c] += means ? std::abs(d - (*means)[c]) : d;
        }
      for (int c = 0; c < 3; ++c) part.v[c] += static_cast<double>(row[c]);
    }
  });
}

double MeanViewDifference(const Image& a, const Image& b) {
  uint64_t sum = 0, count = 0;
  // A failed or empty comparison gives 0, which Detect3DFormat cannot tell from two identical
  // views.
  if (!Image::MeanDifference(a, b, sum, count) || count == 0) return 0.0;
  return static_cast<double>(sum) / static_cast<double>(count);
}

}  // namespace

// Takes two passes because the deviations need the channel means first. If half the differences
// are 0 and half 20, the mean is 10 and so is the result.
double InterlaceMeasure(const Image& picture) {
  if (picture.IsEmpty()) return 0.0;
  const double pixels = static_cast<double>(picture.Width()) * picture.Height();
  ChannelTotals sums = DifferenceTotals(picture, nullptr);
  std::array<int, 3> means{};
  for (int c = 0; c < 3; ++c) means[c] = static_cast<int>(sums.v[c] / pixels);
  ChannelTotals deviations = DifferenceTotals(picture, &means);
  double m = 0;
  for (int c = 0; c < 3; ++c) m += deviations.v[c] / pixels;
  return m / 3.0;
}

int Detect3DFormat(const Image& source) {
  Image left, right;
  Log("Checking Vuzix linecode.\n");
  // Here left and right are only scratch; each later decode overwrites them.
  if (VuzixDecode(source, left, right, true)) {
    Log("Valid Vuzix linecode detected.\n");
    return kVuzix;
  }
  const float aspect = static_cast<float>(source.Width()) / static_cast<float>(source.Height());
  // A 3840 x 1080 picture (3.56) returns here, while 1920 x 2160 (0.89) goes on to the content
  // checks.
  if (aspect > 2.4f) return kParallel;
  if (aspect < 0.5625f) return kAboveBelow;

  Log("Checking Interlaced.\n");
  if (Decode3DImage(source, left, right, kInterlaced, true)) {
    const double orig = InterlaceMeasure(source), deint = InterlaceMeasure(left);
    // Separating the rows must at least halve the measure: 12 against 5 is interlaced, 12 against
    // 7 is not.
    if (orig >= 2 * deint) {
      Log("Interlaced. orig: %f, deint: %f\n", orig, deint);
      return kInterlaced;
    }
    Log("Not Interlaced. orig: %f, deint: %f\n", orig, deint);
  }

  if (!Decode3DImage(source, left, right, kParallel, false)) return kParallel;
  // The two views of a pair look alike, so the right split should give the smaller difference.
  const double parallel = MeanViewDifference(left, right);
  if (!Decode3DImage(source, left, right, kAboveBelow, true)) return kParallel;
  const double aboveBelow = MeanViewDifference(left, right);
  // Neither split gives similar halves, so the picture is taken to be one whole frame.
  if (parallel >= 40 && aboveBelow >= 40) {
    Log("Anaglyph. parallel: %f, above/below: %f\n", parallel, aboveBelow);
    return kGreyAnaglyph;
  }
  // Parallel must win clearly: 10 against 14 passes, 10 against 12 does not, and ties go to
  // above/below.
  if (aboveBelow > 1.3 * parallel) {
    Log("Parallel. parallel: %f, above/below: %f\n", parallel, aboveBelow);
    return kParallel;
  }
  Log("Above/below. parallel: %f, above/below: %f\n", parallel, aboveBelow);
  return kAboveBelow;
}

}  // namespace vist
