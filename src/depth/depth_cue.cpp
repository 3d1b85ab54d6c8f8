/*
 * Makes depth from a single picture, either by shifting a copy of it or by painting a grey depth
 * map into the right image, and builds random dot stereograms from such a map. In the maps, black
 * is far and white is near. The landscape map comes from row brightness alone; the portrait map is
 * a silhouette cut out along detected edges and then passed to MatchDepthMapGuarded. The
 * stereogram needs its depth map in right beforehand and overwrites both images.
 */
#include "depth/depth_cue.h"

#include <cstdlib>
#include <vector>

#include "depth/match_depth.h"
#include "depth/render.h"
#include "processing/geometric.h"
#include "processing/edges.h"
#include "platform/log.h"
#include "platform/uihost.h"

namespace vist {

void DepthCue(Image& left, Image& right, bool fast, bool quiet) {
  if (left.IsEmpty()) {
    if (!quiet) Host().ShowMessage("There must be an image in the left pane. Use the 'Open 2D Image' button.");
    return;
  }
  // Video frames keep a right view that is already there.
  if (right.IsEmpty() || !fast) right.CopyFrom(left);
  // The cast drops the fraction: a width of 1000 shifts by -25 pixels, and a width under 40 does
  // not shift.
  AlignHorizontally(left, right, static_cast<int>(left.Width() * -0.025));
}

void LandscapeDepth(const Image& left, Image& right) {
  if (!right.CopyFrom(left)) return;
  const int w = right.Width(), h = right.Height(), bpp = right.BytesPerPixel();
  std::vector<long> s(h, 0);
  for (int y = 0; y < h; ++y) {
    const uint8_t* p = left.Row(y);
    for (int x = 0; x < w; ++x, p += bpp) s[y] += p[0] + p[1] + p[2];
  }
  // The horizon is the first row darker than the mean of the top and bottom rows. With sums of 600
  // and 200 it is the first row below 400. A top row darker than the bottom one gives row 0, and
  // if no row is darker the middle row stays.
  const long sky = s[0], ground = s[h - 1];
  long horizon = h / 2;
  for (int y = 0; y < h; ++y)
    if (s[y] < (sky + ground) * 0.5f) {
      horizon = y;
      break;
    }
  Log("Sky: %ld, Ground: %ld, Horizon: %ld\n", sky, ground, horizon);
  for (int y = 0; y < h; ++y) {
    // The horizon is at most h - 1, so the divisor is never zero. With h = 100 and horizon = 40,
    // the bottom row gets 255 / 60 * 59 = 250.75, stored as 250.
    const uint8_t v = y > horizon ? static_cast<uint8_t>(static_cast<int>(255.0f / (h - horizon) * (y - horizon))) : 0;
    uint8_t* p = right.Row(y);
    for (int x = 0; x < w; ++x, p += bpp) p[0] = p[1] = p[2] = v;
  }
}

void PortraitDepth(const Image& left, Image& right, bool quiet) {
  Image edges;
  if (!right.CopyFrom(left) || !edges.CopyFrom(left)) return;
  FindEdges(edges);
  // The map starts all white, and the passes below blacken the background from the top, the left
  // and the right.
  right.SetColour(255, 255, 255);
  const int w = right.Width(), h = right.Height(), b = right.BytesPerPixel();
  const long rowBytes = static_cast<long>(w) * b;
  // Takes a byte offset within the row, not a pixel index, and tests that one byte.
  auto edgeAt = [&](long byte, int y) { return edges.Row(y)[byte] > 40; };
  // Everything above the first edge of each column is background.
  if (h >= 4) {
    for (int x = 0; x < w; ++x) {
      // A column without an edge is cleared down to, but not including, the last row.
      int stop = h - 1;
      for (int y = 3; y < h; ++y)
        if (edgeAt(static_cast<long>(x) * b, y)) {
          stop = y;
          break;
        }
      for (int y = 0; y < stop; ++y) std::fill_n(right.Row(y) + static_cast<size_t>(x) * b, b, 0);
    }
  }
  for (int y = 0; y < h; ++y) {
    uint8_t* row = right.Row(y);
    // From the left: up to the first edge.
    for (long n = 3; n < rowBytes; n += b) {
      if (edgeAt(n, y) || n == static_cast<long>(b) * (w - 1)) {
        const long last = n + b - 2;
        if (last >= rowBytes) Log("error2: %ld, %ld\n", last, static_cast<long>(y));
        std::fill(row, row + std::min(last + 1, rowBytes), 0);
        break;
      }
    }
    // From the right: back to the first edge, or the whole row.
    for (long p = static_cast<long>(b) * (w - 3); p >= 0; p -= b) {
      // Offset 0 is reached when no edge is found, which blackens the whole row. Rows narrower
      // than three pixels skip this loop.
      if (edgeAt(p, y) || p == 0) {
        std::fill(row + p, row + rowBytes, 0);
        break;
      }
    }
  }
  (void)quiet;
  MatchDepthMapGuarded(left, right, 1, true);
}

Image DotPattern() {
  Image dots;
  dots.CreateRGB(300, 300);
  // The C library's generator, seeded alike every time: the same dots.
  std::srand(3);
  // Dots are drawn column by column; swapping the loops would give another pattern from the same
  // seed.
  for (int x = 0; x < 300; ++x)
    for (int y = 0; y < 300; ++y) {
      const uint8_t v = (std::rand() & 1) ? 255 : 0;
      uint8_t* p = dots.Row(y) + x * 3;
      p[0] = p[1] = p[2] = v;
    }
  return dots;
}

void RandomDotStereogram(Image& left, Image& right, bool quiet, float magnitude, float backgroundLevel) {
  if (right.IsEmpty()) {
    if (!quiet) Host().ShowMessage("Requires a depthmap in the right eye.");
    return;
  }
  Image dots = DotPattern();
  dots.Scale(right.Width(), right.Height(), true);
  left = std::move(dots);
  // Zero stands for the default here: magnitude 1 and background level 255.
  Make3DEntry(left, right, magnitude == 0 ? 1.0f : magnitude, backgroundLevel == 0 ? 255.0f : backgroundLevel, 1,
              kStereoPairMode, quiet, true);
}

}  // namespace vist
