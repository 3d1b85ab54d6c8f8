// The multi-view and 2D-plus-depth layouts: "WOWvx" (12), "Eight Tile" (15)
// and "Nine Tile" (16), from a stereo pair and back.
#pragma once

#include "image/image.h"

namespace vist {

bool EncodeWOWvx(const Image& left, const Image& right, Image& out);
bool EncodeEightTile(const Image& left, const Image& right, Image& out);
bool EncodeNineTile(const Image& left, const Image& right, Image& out);

bool DecodeWOWvx(const Image& source, Image& left, Image& right);
bool DecodeEightTile(const Image& source, Image& left, Image& right);
bool DecodeNineTile(const Image& source, Image& left, Image& right);

// Tile k (0..n-1) of an n-tile picture (n = 8 or 9) as it was placed.
bool CutTile(const Image& source, int n, int k, Image& tile);

}  // namespace vist
