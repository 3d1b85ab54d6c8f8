// Image: the one pixel buffer of the program, a handle on a reference-counted
// GdkPixbuf (RGB, 8 bits per sample, 3 or 4 interleaved channels, top-down).
#pragma once

#include <cstdint>
#include <string>

#include "platform/cancel.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace vist {

// Whether a picture of that size fits the largest picture buffer the program
// makes (2 GiB). Readers check a file's declared size with it before they
// allocate anything: beyond it a size is almost always damage or an attack.
bool FitsPictureLimit(int width, int height, int bytesPerPixel);


class Image {
 public:
  Image() = default;
  ~Image();
  // Buffers are shared only through ShareImage and copied only through
  // CopyFromImage, so that no copy or alias happens by accident.
  Image(const Image& other) = delete;
  Image& operator=(const Image& other) = delete;
  Image(Image&& other) noexcept;
  Image& operator=(Image&& other) noexcept;

  // --- accessors --------------------------------------------------------
  bool IsEmpty() const;
  int Width() const;
  int Height() const;
  int RowStride() const;
  int BytesPerPixel() const;
  uint8_t* Pixels() const;
  uint8_t* Row(int y) const { return Pixels() + static_cast<size_t>(y) * RowStride(); }
  // rowstride x (height - 1) + width x bytes per pixel: the last row is not padded.
  size_t DataLength() const;
  GdkPixbuf* Pixbuf() const { return pixbuf_; }
  bool useGdk = true;

  // Drops this handle's reference.
  void Release();
  // Takes ownership of one reference on pb (releasing the old buffer first).
  void Adopt(GdkPixbuf* pb);

  // --- creation and copying ------------------------------------------------
  bool CreateRGB(int width, int height);
  bool CreateRGBA(int width, int height);
  bool CreateCompatible(const Image& source, int width, int height);
  // Keeps the top-left overlap; other pixels undefined.
  bool ResizeCanvas(int newWidth, int newHeight);
  // Black canvas with the old picture centred on it.
  bool CentredCanvas(int newWidth, int newHeight);
  // Deep copy of the source's buffer into the target.
  static bool CopyFromImage(const Image* source, Image& target);
  bool CopyFrom(const Image& source) { return CopyFromImage(&source, *this); }
  // The target takes a further reference on the source's buffer.
  static void ShareImage(const Image& source, Image& target);
  // Deep copy of caller-owned bytes.
  bool CreateFromData(const uint8_t* data, bool hasAlpha, int width, int height, int rowStride);
  // 3-channel image from packed grey bytes.
  bool CreateFromGrey(int width, int height, const uint8_t* grey);
  bool LoadFromBuffer(const uint8_t* bytes, size_t length);

  // --- geometry ---------------------------------------------------------------
  bool Scale(int width, int height, bool fast = false);
  bool Scale(double factor, bool fast = false);
  // The same pixels as Scale, drawn in bands of rows on the workers, each
  // band looking at `cancel` first. Cancelled: false, and the image is left
  // as it was.
  bool Scale(int width, int height, bool fast, CancelToken cancel);
  bool ScaleToFit(int boxWidth, int boxHeight, bool fast = false);
  static void FittedSize(int w, int h, int boxW, int boxH, int& outW, int& outH);
  bool Flip(bool horizontal);
  bool Rotate90(bool clockwise);
  static bool CopyFromImagePart(const Image& source, Image& target, int width, int height, int x, int y);
  // Copies a width x height block from (sx, sy) of source to (dx, dy) of
  // target, row by row. Both must have the same channels and the block must
  // lie inside both; false (nothing copied) otherwise. Unlike
  // gdk_pixbuf_copy_area this is exact for any width (its fixed-point
  // scaler goes wrong beyond 32767 columns).
  static bool CopyArea(const Image& source, int sx, int sy, int width, int height, Image& target, int dx, int dy);

  // --- channel and colour -------------------------------------------------
  bool SetColour(uint8_t r, uint8_t g, uint8_t b);
  bool AddAlpha();
  // Answers false on failure; a 3-channel image is left alone (true).
  bool RemoveAlpha();
  void SwapRedBlue(bool setAlphaOpaque = false);
  // target = source x (1 - w) + target x w, first three channels.
  static void ImgAvg(const Image& source, double weight, Image& target);
  // Where the source's channel sum is larger, the target takes the source's RGB.
  static void KeepBrighter(const Image& source, Image& target);
  // Sum and count of absolute byte differences over the common area.
  static bool MeanDifference(const Image& a, const Image& b, uint64_t& sum, uint64_t& count);

 private:
  GdkPixbuf* pixbuf_ = nullptr;
};

}  // namespace vist
