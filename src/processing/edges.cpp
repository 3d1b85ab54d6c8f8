#include "processing/edges.h"

#include <array>
#include <vector>

#include "image/image.h"
#include "platform/parallel.h"
#include "processing/building_blocks.h"
#include "processing/convolution.h"

namespace vist {

namespace {

using convolution::ConvolvePlan;
using convolution::ConvolveRow;
using convolution::Plane;

const std::array<float, 9> kEdgesAcross = {-1, 0, 1, -2, 0, 2, -1, 0, 1};
const std::array<float, 9> kEdgesDown = {1, 2, 1, 0, 0, 0, -1, -2, -1};
const std::array<float, 9> kSharpen = {-1, -1, -1, -1, 10, -1, -1, -1, -1};

// The steps of FindEdgesReference without a picture between them: per row
// both edge passes, their mean ((a + b) / 2 exactly: halves of bytes are
// exact in double) and the mean grey go into one grey plane; the sharpening
// pass sees three equal channels, so it runs once on that plane (the edge
// rule picks the same neighbours per pixel). Each sharpened row goes to
// emit(y, row) for the threshold.
template <typename Emit>
void EdgeRows(const Image& img, Emit&& emit) {
  const Plane src(img);
  const int w = src.w, h = src.h, bpp = src.bpp;
  std::vector<uint8_t> grey(static_cast<size_t>(w) * h);
  const ConvolvePlan across(kEdgesAcross, true, false), down(kEdgesDown, true, false);
  ParallelRows(h, [&](int y0, int y1) {
    std::vector<uint8_t> a(static_cast<size_t>(w) * bpp), b(a.size());
    for (int y = y0; y < y1; ++y) {
      ConvolveRow(src, y, across, a.data());
      ConvolveRow(src, y, down, b.data());
      uint8_t* g = grey.data() + static_cast<size_t>(y) * w;
      for (int x = 0; x < w; ++x) {
        const uint8_t* pa = a.data() + x * bpp;
        const uint8_t* pb = b.data() + x * bpp;
        g[x] = static_cast<uint8_t>((((pa[0] + pb[0]) >> 1) + ((pa[1] + pb[1]) >> 1) + ((pa[2] + pb[2]) >> 1)) / 3);
      }
    }
  });
  const Plane plane(grey.data(), static_cast<size_t>(w), w, h, 1);
  const ConvolvePlan sharpen(kSharpen, false, true);
  ParallelRows(h, [&](int y0, int y1) {
    std::vector<uint8_t> row(static_cast<size_t>(w));
    for (int y = y0; y < y1; ++y) {
      ConvolveRow(plane, y, sharpen, row.data());
      emit(y, row.data());
    }
  });
}

}  // namespace

void FindEdges(Image& img) {
  if (img.IsEmpty()) return;
  const int w = img.Width(), bpp = img.BytesPerPixel();
  uint8_t* const dbase = img.Pixels();
  const size_t dstride = static_cast<size_t>(img.RowStride());
  EdgeRows(img, [&](int y, const uint8_t* row) {
    uint8_t* d = dbase + static_cast<size_t>(y) * dstride;
    for (int x = 0; x < w; ++x, d += bpp) d[0] = d[1] = d[2] = row[x] > 10 ? 255 : 0;
  });
}

void FindEdgesMask(const Image& img, uint8_t* mask) {
  if (img.IsEmpty()) return;
  const int w = img.Width();
  EdgeRows(img, [&](int y, const uint8_t* row) {
    uint8_t* m = mask + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) m[x] = row[x] > 10 ? 1 : 0;
  });
}

void FindEdgesReference(Image& img) {
  if (img.IsEmpty()) return;
  Image a, bv;
  a.CopyFrom(img);
  bv.CopyFrom(img);
  ConvolveReference(a, kEdgesAcross, true, false);
  ConvolveReference(bv, kEdgesDown, true, false);
  Image::ImgAvg(bv, 0.5, a);
  MeanGrey(a);
  ConvolveReference(a, kSharpen, false, true);
  Threshold(a, 10);
  img = std::move(a);
}

}  // namespace vist
