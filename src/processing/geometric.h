// Geometric filters: size, position, orientation and shape of the pair.
// Every operation replaces the image's buffer with its result.
#pragma once

#include "platform/cancel.h"

namespace vist {

class Image;

// Non-empty images to (W, 2H) / (W, H / 2), best quality.
void DoubleVertically(Image& img);
void HalveVertically(Image& img);

// Positive offsets move the picture out of the screen; both images end with the
// same size. An image that cannot take its rectangle keeps its pixels.
void AlignHorizontally(Image& left, Image& right, int offset);
void AlignVertically(Image& left, Image& right, int offset);

// Turns the picture about the canvas centre by `degrees` (positive: clockwise),
// bilinear; the canvas keeps its size, uncovered corners become black.
bool RotateImage(Image& img, float degrees);
// The same from src into dst, which keeps its fourth channel; a dst of
// another size or layout first becomes a copy of src. Keeping dst between
// calls (video frames) saves the copy and the allocation. src and dst must be
// different buffers (false otherwise).
bool RotateImageInto(const Image& src, Image& dst, float degrees);
// The same rule written plainly, per pixel: the reference for RotateImage.
bool RotateImageReference(Image& img, float degrees);

// Both images scaled by percent / 100 of their size.
// Cancelled: the image is left as it was.
void ScaleImagePercent(Image& img, float percent, bool fast, CancelToken cancel = {});

// Horizontal warp keeping the outer columns; the dispatcher passes -P0 for the
// left image and +P0 for the right.
bool ConvergeImage(Image& img, float factor);

// Both images cut to the rectangle the borders leave of the left image.
void CropImages(Image& left, Image& right, int leftBorder, int rightBorder, int topBorder, int bottomBorder);

// Black canvas of the target size with the picture centred on it (a smaller
// target keeps the centred part that fits).
bool PadImage(Image& img, int width, int height);

// Fit into the target (width to a multiple of 4, height to 2), scale, pad.
bool SmartPadImage(Image& img, int width, int height, bool fast);

// Each image larger than the common size becomes its centred rectangle.
void CropToSameSize(Image& left, Image& right);

}  // namespace vist
