#include "depth/repair.h"

#include <algorithm>

#include "depth/depth_engine.h"
#include "processing/building_blocks.h"
#include "processing/geometric.h"
#include "processing/hsl.h"
#include "processing/tone.h"
#include "platform/log.h"
#include "platform/parallel.h"

namespace vist {

namespace {

// Colours of `colours` moved into the geometry of view a (matched against b).
void BorrowColours(Image& a, Image& b, const Image& colours, Image& into, bool quiet, bool fast) {
  into.CopyFrom(colours);
  Functions engine;
  CDMS request;
  request.imageA = &a;
  request.imageB = &b;
  request.method = kWarpMethod;
  request.imageC = const_cast<Image*>(&colours);
  request.imageD = &into;
  request.algorithmType = fast ? 2 : 1;
  request.reuse = false;
  request.keepUnmatched = true;
  RunDepthEngine(request, engine, quiet);
}

// Blurs borrowed colours by a round trip through a fifth of their size.
void Blur(Image& img, int w, int h) {
  img.Scale(0.2, false);
  img.Scale(w, h, false);
}

// Hue and saturation from the borrowed colour, lightness from the view's own
// channels. held[c]: this view holds channel c; otherHeld: whether the other
// view lacks colour too, when the hue comes from a mix.
void Recolour(Image& view, const Image& borrowed, const bool held[3], bool mixHue) {
  const int heldCount = held[0] + held[1] + held[2];
  const int w = std::min(view.Width(), borrowed.Width()), vb = view.BytesPerPixel(), bb = borrowed.BytesPerPixel();
  ParallelRows(std::min(view.Height(), borrowed.Height()), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* p = view.Row(y);
      const uint8_t* q = borrowed.Row(y);
      for (int x = 0; x < w; ++x, p += vb, q += bb) {
        int mix[3];
        float lightSum = 0;
        for (int c = 0; c < 3; ++c) {
          mix[c] = (mixHue && held[c]) ? p[c] : q[c];
          // A view said to hold nothing takes its lightness from all channels.
          if (held[c] || heldCount == 0) lightSum += p[c];
        }
        Hsl hsl = HslOf(static_cast<uint8_t>(mix[0]), static_cast<uint8_t>(mix[1]), static_cast<uint8_t>(mix[2]));
        hsl.l = lightSum / (heldCount == 0 ? 3 : heldCount) * 0.003921569f;
        RgbFromHsl(hsl, p);
      }
    }
  });
}

}  // namespace

void RepairColourAnaglyphs(Image& left, Image& right, const float flags[6], bool quiet, bool fast) {
  if (left.IsEmpty() || right.IsEmpty()) return;
  bool heldL[3], heldR[3];
  for (int c = 0; c < 3; ++c) {
    heldL[c] = flags[2 * c] != 0;
    heldR[c] = flags[2 * c + 1] != 0;
  }
  Image r, s;
  r.CopyFrom(left);
  s.CopyFrom(right);
  const bool shared = (heldL[0] && heldR[0]) || (heldL[1] && heldR[1]) || (heldL[2] && heldR[2]);
  if (shared) {
    if (!quiet) Log("Matching colour channels found.\n");
    for (Image* img : {&r, &s}) {
      const int w = img->Width(), bpp = img->BytesPerPixel();
      for (int y = 0; y < img->Height(); ++y)
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c)
            if (!(heldL[c] && heldR[c])) img->Row(y)[x * bpp + c] = 0;
    }
  } else {
    LumaGrey(r);
    LumaGrey(s);
  }
  MatchImages(r, s, false);
  const bool leftLacks = !(heldL[0] && heldL[1] && heldL[2]);
  const bool rightLacks = !(heldR[0] && heldR[1] && heldR[2]);
  Image p, q;
  if (rightLacks) BorrowColours(s, r, left, p, quiet, fast);
  if (leftLacks) BorrowColours(r, s, right, q, quiet, fast);
  if (leftLacks && !q.IsEmpty()) {
    Blur(q, right.Width(), right.Height());
    Recolour(left, q, heldL, rightLacks);
  }
  if (rightLacks && !p.IsEmpty()) {
    Blur(p, left.Width(), left.Height());
    Recolour(right, p, heldR, leftLacks);
  }
  MatchImages(left, right, fast);
}

}  // namespace vist
