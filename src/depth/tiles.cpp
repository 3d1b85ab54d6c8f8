/*
 * Converts a stereo pair to the tile and picture-plus-depth layouts and back. Tile encoding hands
 * copies of the pair to InterpolateTiles, and tile decoding cuts views 0 and 1 out with CutTile
 * and stretches them to the full picture size. The WOWvx encoder derives a depth map with the
 * depth engine and sets it to the right of the left view; its decoder splits the halves and
 * renders the second view from them. Results are built in local images and moved to the caller's
 * at the end.
 */
#include "depth/tiles.h"

#include <algorithm>
#include <cstring>

#include "depth/depth_engine.h"
#include "depth/match_depth.h"
#include "depth/render.h"
#include "platform/log.h"

namespace vist {

namespace {

// InterpolateTiles replaces its right image with the tile picture, so it works on copies and the
// result is taken from r.
bool Interpolated(const Image& left, const Image& right, Image& out, bool nine) {
  if (left.IsEmpty() || right.IsEmpty()) return false;
  Image l, r;
  l.CopyFrom(left);
  r.CopyFrom(right);
  InterpolateTiles(l, r, 0, 0, nine, true, true);
  out = std::move(r);
  return true;
}

// The two views of a tile picture, each stretched back to the picture's size.
bool FirstTwoTiles(const Image& source, int n, Image& left, Image& right) {
  // Both cuts must succeed before left or right is touched, so a failure leaves the caller's
  // images as they were.
  Image a, b;
  if (!CutTile(source, n, 0, a) || !CutTile(source, n, 1, b)) {
    Log("Picture too small for this layout. - Decode3DImage.\n");
    return false;
  }
  a.Scale(source.Width(), source.Height(), false);
  b.Scale(source.Width(), source.Height(), false);
  left = std::move(a);
  right = std::move(b);
  return true;
}

}  // namespace

bool CutTile(const Image& source, int n, int k, Image& tile) {
  if (source.IsEmpty() || k < 0 || k >= n) return false;
  const int tw = source.Width() / 3;
  // Eight tiles leave a quarter of the height free below two full rows: for a height of 1080, th
  // is 405, the rows end at 810 and the strip has 270 lines.
  const int th = n == 9 ? source.Height() / 3 : static_cast<int>(source.Height() * 0.375);
  if (tw <= 0 || th <= 0) return false;
  if (n == 9 || k < 6) return Image::CopyFromImagePart(source, tile, tw, th, k % 3 * tw, k / 3 * th);
  // Views 6 and 7 lie in thirds in the bottom strip.
  const int o = static_cast<int>(th / 3.0f);
  struct Part {
    int sx, sy, rows, ty;
  };
  const Part parts6[] = {{tw, 2 * th, o, 0}, {0, 2 * th, 2 * o, o}};
  const Part parts7[] = {{2 * tw, 2 * th, 2 * o, 0}, {tw, 2 * th + o, o, 2 * o}};
  const Part* parts = k == 6 ? parts6 : parts7;
  Image t;
  if (!t.CreateCompatible(source, tw, th)) return false;
  // Rows that neither part reaches stay black: th = 100 gives o = 33, so the parts cover 99 rows
  // and the last one keeps this fill.
  t.SetColour(0, 0, 0);
  const int bpp = source.BytesPerPixel();
  for (int p = 0; p < 2; ++p)
    for (int r = 0; r < parts[p].rows; ++r) {
      const int sy = parts[p].sy + r, ty = parts[p].ty + r;
      if (sy >= source.Height() || ty >= th) continue;
      std::memcpy(t.Row(ty), source.Row(sy) + static_cast<size_t>(parts[p].sx) * bpp, static_cast<size_t>(tw) * bpp);
    }
  tile = std::move(t);
  return true;
}

bool EncodeEightTile(const Image& left, const Image& right, Image& out) { return Interpolated(left, right, out, false); }
bool EncodeNineTile(const Image& left, const Image& right, Image& out) { return Interpolated(left, right, out, true); }

bool EncodeWOWvx(const Image& left, const Image& right, Image& out) {
  if (left.IsEmpty() || right.IsEmpty()) return false;
  Image a, b;
  a.CopyFrom(left);
  b.CopyFrom(right);
  Functions engine;
  CDMS request;
  request.imageA = &a;
  request.imageB = &b;
  request.method = kDepthMapMethod;
  request.algorithmType = 2;
  request.reuse = false;
  request.keepUnmatched = true;
  RunDepthEngine(request, engine, true);
  MatchDepthMapGuarded(a, b, 1, true);
  // Side by side: the view, then its depth map of the same size.
  Image sbs;
  if (!sbs.CreateCompatible(a, 2 * a.Width(), a.Height())) return false;
  sbs.SetColour(0, 0, 0);
  const int w = a.Width(), bpp = sbs.BytesPerPixel();
  for (int y = 0; y < a.Height(); ++y) {
    std::memcpy(sbs.Row(y), a.Row(y), static_cast<size_t>(w) * bpp);
    const uint8_t* d = b.Row(y);
    uint8_t* o = sbs.Row(y) + static_cast<size_t>(w) * bpp;
    // The map is copied channel by channel because its pixel size may differ from the view's;
    // where it is narrower, the black fill remains.
    for (int x = 0; x < std::min(w, b.Width()); ++x)
      for (int c = 0; c < 3; ++c) o[x * bpp + c] = d[x * b.BytesPerPixel() + c];
  }
  out = std::move(sbs);
  return true;
}

bool DecodeWOWvx(const Image& source, Image& left, Image& right) {
  // Halving rounds down, so an odd width loses its last column.
  const int c = source.Width() / 2;
  Image l, r;
  if (c <= 0 || !Image::CopyFromImagePart(source, l, c, source.Height(), 0, 0) ||
      !Image::CopyFromImagePart(source, r, c, source.Height(), c, 0)) {
    Log("Picture too small for this layout. - Decode3DImage.\n");
    return false;
  }
  if (!l.RemoveAlpha() || !r.RemoveAlpha()) return false;
  Log("Decoding WOWvx format.\n");
  // The renderer reads the depth while it writes the new view into r, so the map needs a copy of
  // its own.
  Image depth;
  depth.CopyFrom(r);
  Make3DSettings settings;
  settings.magnitude = 1.0f;
  settings.centre = 1;
  settings.mode = kStereoPairMode;
  settings.backgroundLevel = 255;
  Make3D_Wrapper(l, r, depth, settings, true, true);
  left = std::move(l);
  right = std::move(r);
  return true;
}

bool DecodeEightTile(const Image& source, Image& left, Image& right) { return FirstTwoTiles(source, 8, left, right); }
bool DecodeNineTile(const Image& source, Image& left, Image& right) { return FirstTwoTiles(source, 9, left, right); }

}  // namespace vist
