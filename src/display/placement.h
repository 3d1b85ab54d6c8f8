// Where a picture lands in a display window: the pixel zoom and raster
// position of a direct pixel transfer, and a software form of that transfer
// for back ends that draw into memory.
#pragma once

namespace vist {

class Image;

// A picture drawn from its top row downwards: its top row lies just below
// window row rasterY (window rows counted from the bottom, as OpenGL does),
// each picture pixel covering zoomX x zoomY window pixels.
struct Placement {
  float zoomX = 1.0f;
  float zoomY = 1.0f;
  int rasterX = 0;
  int rasterY = 0;
};

// Fit modes of a display request.
constexpr int kFitNaturalWhenItFits = 0;  // natural size when the picture fits, else fit
constexpr int kFitScale = 1;              // scale to fit the window

// Placement of a w x h picture whose shape on the screen is `aspect`
// (display width / height) in a window of windowW x windowH. Fit keeps the
// aspect and centres the picture; natural size centres it at zoom 1. The top
// row always lands on an even window row, so interlaced pictures keep their
// line parity.
Placement PlacePicture(int windowW, int windowH, int w, int h, int fitMode, float aspect);

// The placement of a glasses activation column: stretched across the window
// width, one window row per code row, from the top edge.
Placement PlaceLineCode(int windowW, int windowH);

// Draws `picture` into `frame` (RGB, top-down rows, the window) as the pixel
// transfer would: window pixel (X, Y) takes the picture pixel whose zoomed
// rectangle holds the pixel's centre. Alpha is dropped, as on an RGB window.
void DrawPixelsInMemory(Image& frame, const Image& picture, const Placement& placement);

}  // namespace vist
