// Find Edges: two absolute edge passes, their mean, grey, a sharpening pass
// and a threshold. The catalogue's filter, and the edge mask the depth
// matching follows.
#pragma once

#include <cstdint>

#include "platform/cpu_kernels.h"

namespace vist {

class Image;

void FindEdges(Image& img);
// The same decision per pixel into mask (width x height bytes, row after
// row): 1 where FindEdges makes the pixel white, else 0.
void FindEdgesMask(const Image& img, uint8_t* mask);
// The same as separate steps on whole pictures (reference).
void FindEdgesReference(Image& img);

namespace edges {

// Row kernels of the edge finder, for the kernel harness.
// g[x] = the mean over channels 0..2 of pixel x of (a + b) >> 1, the mean of
// the two edge passes made grey; bpp 3 or 4. a and b are readable 64 bytes
// past their w x bpp.
using GreyRowFn = void (*)(const uint8_t* a, const uint8_t* b, uint8_t* g, int w, int bpp);
extern const cpu::Family<GreyRowFn> kGreyRowForms;
// Channels 0..2 of pixel x of d become 255 where s[x] > 10, else 0; a fourth
// channel stays.
using ThresholdRowFn = void (*)(const uint8_t* s, uint8_t* d, int w, int bpp);
extern const cpu::Family<ThresholdRowFn> kThresholdRowForms;

}  // namespace edges

}  // namespace vist
