// Find Edges: two absolute edge passes, their mean, grey, a sharpening pass
// and a threshold. The catalogue's filter, and the edge mask the depth
// matching follows.
#pragma once

#include <cstdint>

namespace vist {

class Image;

void FindEdges(Image& img);
// The same decision per pixel into mask (width x height bytes, row after
// row): 1 where FindEdges makes the pixel white, else 0.
void FindEdgesMask(const Image& img, uint8_t* mask);
// The same as separate steps on whole pictures (reference).
void FindEdgesReference(Image& img);

}  // namespace vist
