// Anaglyphs: the two views in different colour channels of one picture.
#pragma once

#include "image/image.h"

namespace vist {

// Anaglyph kinds: which glasses the picture is for.
enum AnaglyphKind { kRedCyan = 1, kYellowBlue = 2, kMagentaGreen = 3 };

// out becomes the anaglyph of the two views (the smaller width by the smaller
// height, channels of the left view). With grey both views are made grey
// first; without grey only the view that lands in a single channel is.
bool Encode3DAnaglyph(const Image& left, Image& out, const Image& right, bool grey, int kind);

// left and right become source-sized pictures holding the channels of their
// eye; with grey each is made grey with a divisor equal to the channels it
// received, without grey the single-channel view is made grey by significance.
bool Decode3DAnaglyph(const Image& source, Image& left, Image& right, bool grey, int kind);

// Number of channels (1-3) whose sum over the picture exceeds a tenth of the
// largest channel sum; 3 when none does.
int SignificantChannels(const Image& img);

// Every pixel's three channels become (R + G + B) / n, clamped to 255.
void GreyInPlace(Image& img, int n);

}  // namespace vist
