/*
 * Holds a picture as one counted reference to a GdkPixbuf and does the pixel work on it: creating,
 * copying, decoding, scaling, turning, blending and comparing. A new buffer usually goes through
 * Adopt, which drops the old reference. Methods that read the old pixels while refilling the same
 * object first keep them alive with ShareImage. Sharing copies no pixels, so in-place methods such
 * as SetColour and SwapRedBlue change every Image on that buffer. Long row loops are split into
 * bands by ParallelRows, each band writing only its own rows.
 */
#include "image/image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/log.h"
#include "platform/parallel.h"

namespace vist {

Image::~Image() { Release(); }

// The source gives up its pointer, so the reference is dropped once, by the new owner.
Image::Image(Image&& other) noexcept : useGdk(other.useGdk), pixbuf_(other.pixbuf_) { other.pixbuf_ = nullptr; }

// Without the self check, Release would drop the very buffer that is then taken over.
Image& Image::operator=(Image&& other) noexcept {
  if (this != &other) {
    Release();
    pixbuf_ = other.pixbuf_;
    useGdk = other.useGdk;
    other.pixbuf_ = nullptr;
  }
  return *this;
}

bool Image::IsEmpty() const { return pixbuf_ == nullptr || gdk_pixbuf_get_width(pixbuf_) == 0; }
int Image::Width() const { return pixbuf_ ? gdk_pixbuf_get_width(pixbuf_) : 0; }
int Image::Height() const { return pixbuf_ ? gdk_pixbuf_get_height(pixbuf_) : 0; }

int Image::RowStride() const {
  if (pixbuf_ == nullptr) {
    Log("Invalid pixbuf in call to get rowstride");
    return 0;
  }
  return gdk_pixbuf_get_rowstride(pixbuf_);
}

// Gives 0 for an empty picture, which CopyArea and MeanDifference use to tell empty pictures from
// filled ones.
int Image::BytesPerPixel() const { return IsEmpty() ? 0 : gdk_pixbuf_get_n_channels(pixbuf_); }
uint8_t* Image::Pixels() const { return pixbuf_ ? gdk_pixbuf_get_pixels(pixbuf_) : nullptr; }

// The last row counts without its padding. An RGB picture 3 wide and 2 high with a stride of 12
// gives 12 + 9 = 21 bytes, not 24.
size_t Image::DataLength() const {
  if (IsEmpty()) return 0;
  return static_cast<size_t>(RowStride()) * (Height() - 1) + static_cast<size_t>(Width()) * BytesPerPixel();
}

// Drops this object's reference only; the pixels live on while another Image shares them.
void Image::Release() {
  if (pixbuf_ != nullptr) g_object_unref(pixbuf_);
  pixbuf_ = nullptr;
}

// Takes over the caller's reference without adding one, so a caller that wants to keep its own
// must ref first, as ShareImage does. Null leaves the picture empty.
void Image::Adopt(GdkPixbuf* pb) {
  Release();
  pixbuf_ = pb;
}

namespace {

// The largest picture buffer we make. Pixel loops address rows with int
// strides and many byte offsets are ints; beyond this a request is almost
// always a size read from a damaged or hostile file (or a canvas derived from
// one), and trying it would take the machine's memory instead of failing.
constexpr size_t kMaxPictureBytes = size_t{1} << 31;

}  // namespace

// Rows are rounded up to four bytes, and the limit is divided by the height so that no product of
// all three values can overflow. For 30000 x 30000 RGB a row takes 90000 bytes, but 2^31 / 30000
// allows only 71582, so it is refused.
bool FitsPictureLimit(int width, int height, int bytesPerPixel) {
  if (width <= 0 || height <= 0 || bytesPerPixel <= 0) return false;
  const size_t rowBytes = (static_cast<size_t>(width) * bytesPerPixel + 3) & ~size_t{3};
  return rowBytes <= kMaxPictureBytes / static_cast<size_t>(height);
}

namespace {

// Zero and negative sizes are refused without this log line; it is kept for sizes that are really
// too large.
bool WithinPictureLimit(bool alpha, int width, int height) {
  if (FitsPictureLimit(width, height, alpha ? 4 : 3)) return true;
  if (width > 0 && height > 0) Log("Picture of %dx%d is too large.\n", width, height);
  return false;
}

// gdk_pixbuf_new leaves the pixels uninitialised, so whoever creates a picture has to write the
// pixels before they are read.
GdkPixbuf* NewPixbuf(bool alpha, int width, int height) {
  if (!WithinPictureLimit(alpha, width, height)) return nullptr;
  return gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
}

}  // namespace

// The old picture goes first, so a failure leaves this object empty, unlike CreateCompatible,
// which keeps the old one.
bool Image::CreateRGB(int width, int height) {
  Release();
  pixbuf_ = NewPixbuf(false, width, height);
  return pixbuf_ != nullptr;
}

bool Image::CreateRGBA(int width, int height) {
  Release();
  pixbuf_ = NewPixbuf(true, width, height);
  return pixbuf_ != nullptr;
}

// Only the alpha setting is taken from the source, not its pixels; a source without a buffer gives
// RGB.
bool Image::CreateCompatible(const Image& source, int width, int height) {
  bool alpha = source.pixbuf_ ? gdk_pixbuf_get_has_alpha(source.pixbuf_) : false;
  GdkPixbuf* pb = NewPixbuf(alpha, width, height);
  if (pb == nullptr) {
    Log("Unable to create pixbuf with dimensions %dx%d. Error in CreateCompatible.\n", width, height);
    return false;
  }
  // The source may be this very image: take the new buffer only after reading it.
  Adopt(pb);
  return true;
}

// Keeps the top left corner in place and crops at the right and bottom. The shared reference in
// old keeps the pixels alive while CreateCompatible replaces this object's buffer.
bool Image::ResizeCanvas(int newWidth, int newHeight) {
  if (IsEmpty()) return false;
  Image old;
  ShareImage(*this, old);
  if (!CreateCompatible(old, newWidth, newHeight)) return false;
  int w = std::min(old.Width(), newWidth), h = std::min(old.Height(), newHeight);
  CopyArea(old, 0, 0, w, h, *this, 0, 0);
  return true;
}

bool Image::CentredCanvas(int newWidth, int newHeight) {
  if (IsEmpty()) return false;
  Image old;
  ShareImage(*this, old);
  if (!CreateCompatible(old, newWidth, newHeight)) return false;
  // The new buffer is uninitialised, so the border has to be blackened before the copy covers the
  // middle.
  SetColour(0, 0, 0);
  // Each axis is handled by itself. Width 100 onto 60 gives dx = -20, so sx = 20, tx = 0 and 60
  // columns are copied; 100 onto 140 gives dx = 20, so sx = 0, tx = 20 and all 100 are copied.
  int dx = (newWidth - old.Width()) / 2, dy = (newHeight - old.Height()) / 2;
  // Copy only the part that lands on the canvas (a smaller canvas crops).
  int sx = std::max(0, -dx), sy = std::max(0, -dy);
  int tx = std::max(0, dx), ty = std::max(0, dy);
  int w = std::min(old.Width() - sx, newWidth - tx), h = std::min(old.Height() - sy, newHeight - ty);
  if (w > 0 && h > 0) CopyArea(old, sx, sy, w, h, *this, tx, ty);
  return true;
}

// Makes a deep copy. A null or empty source, or a failed allocation, leaves the target empty, so
// the target never keeps an outdated picture after a false return.
bool Image::CopyFromImage(const Image* source, Image& target) {
  if (source == nullptr) {
    Log("***NULL image passed into CopyFromImage.\n");
    target.Release();
    return false;
  }
  if (source->IsEmpty()) {
    Log("***empty image passed into CopyFromImage.\n");
    target.Release();
    return false;
  }
  if (source == &target) return true;
  GdkPixbuf* copy = nullptr;
  const int w = source->Width(), bpp = source->BytesPerPixel();
  // The right side is the stride of a picture with rows padded to four bytes: 101 RGB pixels take
  // 303 bytes, rounded to 304. A larger stride means the rows belong to something wider.
  if (source->RowStride() > ((w * bpp + 3) & ~3)) {
    // A window on a wider picture: the copy gets rows of its own width, not
    // the other picture's pixels between them.
    copy = NewPixbuf(bpp == 4, w, source->Height());
    if (copy != nullptr) {
      const size_t rowBytes = static_cast<size_t>(w) * bpp, stride = gdk_pixbuf_get_rowstride(copy);
      uint8_t* d = gdk_pixbuf_get_pixels(copy);
      for (int y = 0; y < source->Height(); ++y) std::memcpy(d + stride * y, source->Row(y), rowBytes);
    }
  } else {
    copy = gdk_pixbuf_copy(source->pixbuf_);
  }
  target.Adopt(copy);
  return copy != nullptr;
}

// The target gets its own reference to the same pixels, taken before Adopt drops what the target
// held. An empty source empties the target.
void Image::ShareImage(const Image& source, Image& target) {
  if (&source == &target) return;
  GdkPixbuf* pb = source.pixbuf_;
  if (pb) g_object_ref(pb);
  target.Adopt(pb);
}

// The wrapper only points at the caller's bytes and has no destroy function, so the deep copy is
// what lets the caller free or reuse the data afterwards.
bool Image::CreateFromData(const uint8_t* data, bool hasAlpha, int width, int height, int rowStride) {
  if (data == nullptr || width <= 0 || height <= 0) return false;
  GdkPixbuf* wrap = gdk_pixbuf_new_from_data(data, GDK_COLORSPACE_RGB, hasAlpha, 8, width, height, rowStride,
                                             nullptr, nullptr);
  if (wrap == nullptr) return false;
  GdkPixbuf* copy = gdk_pixbuf_copy(wrap);
  g_object_unref(wrap);
  Adopt(copy);
  return copy != nullptr;
}

// Expects width x height grey bytes with no padding between rows; each byte is repeated in all
// three channels.
bool Image::CreateFromGrey(int width, int height, const uint8_t* grey) {
  if (grey == nullptr || !CreateRGB(width, height)) return false;
  ParallelRows(height, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const uint8_t* s = grey + static_cast<size_t>(y) * width;
      uint8_t* d = Row(y);
      for (int x = 0; x < width; ++x, d += 3) d[0] = d[1] = d[2] = s[x];
    }
  });
  return true;
}

// A loader must be closed before its last reference goes, also after a failed write. After a good
// write, close can still fail, for example on a truncated file. On a decoding error the present
// picture stays.
bool Image::LoadFromBuffer(const uint8_t* bytes, size_t length) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* err = nullptr;
  bool ok = gdk_pixbuf_loader_write(loader, bytes, length, &err);
  if (ok) ok = gdk_pixbuf_loader_close(loader, &err);
  else gdk_pixbuf_loader_close(loader, nullptr);
  if (!ok) {
    Log("Error loading image from buffer: %s. LoadFromBuffer.\n", err ? err->message : "unknown");
    if (err) g_error_free(err);
    g_object_unref(loader);
    return false;
  }
  GdkPixbuf* pb = gdk_pixbuf_loader_get_pixbuf(loader);
  if (pb == nullptr) {
    Log("No image. LoadFromBuffer\n");
    g_object_unref(loader);
    return false;
  }
  // The loader owns the pixbuf it hands out, so the picture is copied before the loader is
  // released.
  GdkPixbuf* copy = gdk_pixbuf_copy(pb);
  g_object_unref(loader);
  Adopt(copy);
  return copy != nullptr;
}

// The scaled picture is made before the old one is given up, so a failure leaves this picture
// unchanged.
bool Image::Scale(int width, int height, bool fast) {
  GdkPixbuf* pb = nullptr;
  if (!IsEmpty() && WithinPictureLimit(gdk_pixbuf_get_has_alpha(pixbuf_), width, height))
    pb = gdk_pixbuf_scale_simple(pixbuf_, width, height, fast ? GDK_INTERP_NEAREST : GDK_INTERP_HYPER);
  if (pb == nullptr) {
    Log("Unable to scale image to %d,%d. Error in Images::Scale\n", width, height);
    return false;
  }
  Adopt(pb);
  return true;
}

// The scaling runs in row bands into a separate buffer, so that it can stop between bands and
// still leave this picture as it was.
bool Image::Scale(int width, int height, bool fast, CancelToken cancel) {
  GdkPixbuf* pb = nullptr;
  if (!IsEmpty()) pb = NewPixbuf(gdk_pixbuf_get_has_alpha(pixbuf_), width, height);
  if (pb == nullptr) {
    Log("Unable to scale image to %d,%d. Error in Images::Scale\n", width, height);
    return false;
  }
  // gdk_pixbuf_scale_simple's own factors. The scaler places every target
  // row by its index alone, so a band drawn by itself has the rows the
  // whole picture would have.
  const double sx = static_cast<double>(width) / Width(), sy = static_cast<double>(height) / Height();
  const GdkInterpType interp = fast ? GDK_INTERP_NEAREST : GDK_INTERP_HYPER;
  // At the same size gdk_pixbuf_scale_simple copies instead of filtering.
  const bool same = width == Width() && height == Height();
  const size_t rowBytes = static_cast<size_t>(width) * BytesPerPixel();
  uint8_t* target = gdk_pixbuf_get_pixels(pb);
  const size_t targetStride = static_cast<size_t>(gdk_pixbuf_get_rowstride(pb));
  // Every band uses the factors of the whole picture and offsets of zero; only the target
  // rectangle moves. From 400 rows to 100, sy is 0.25 and a band starting at target row 50 reads
  // around source row 200. The source is only read, so bands can run side by side.
  const bool whole = ParallelRows(height, cancel, [&](int y0, int y1) {
    if (same)
      for (int y = y0; y < y1; ++y) std::memcpy(target + y * targetStride, Row(y), rowBytes);
    else gdk_pixbuf_scale(pixbuf_, pb, 0, y0, width, y1 - y0, 0, 0, sx, sy, interp);
  });
  // Some rows were not drawn, so the partial target is thrown away instead of adopted.
  if (!whole) {
    g_object_unref(pb);
    return false;
  }
  Adopt(pb);
  return true;
}

// Sizes are cut to whole pixels: 101 x 0.5 gives 50. A factor that brings a side down to 0 makes
// the scaling fail.
bool Image::Scale(double factor, bool fast) {
  return Scale(static_cast<int>(Width() * factor), static_cast<int>(Height() * factor), fast);
}

// The side that is relatively longer fills the box and the other follows the aspect. For 600 x 800
// in a box of 125 x 125 the ratio is 0.75, so the width is 93 and the height 125, which the
// rounding below turns into 92 x 124. Sizes that are not positive give 0 x 0.
void Image::FittedSize(int w, int h, int boxW, int boxH, int& outW, int& outH) {
  if (w <= 0 || h <= 0 || boxW <= 0 || boxH <= 0) {
    outW = outH = 0;
    return;
  }
  float ratio = static_cast<float>(w) / static_cast<float>(h);
  float boxRatio = static_cast<float>(boxW) / static_cast<float>(boxH);
  if (ratio >= boxRatio) {
    outW = boxW;
    outH = static_cast<int>(static_cast<float>(h) / static_cast<float>(w) * boxW);
  } else {
    outW = static_cast<int>(ratio * boxH);
    outH = boxH;
  }
  // Widths in fours and heights in twos, but never down to nothing: a
  // 10000 x 1 panorama still has a thumbnail of one row.
  outW = outW >= 4 ? outW - outW % 4 : std::max(outW, 1);
  outH = outH >= 2 ? outH - outH % 2 : std::max(outH, 1);
}

// The rounding in FittedSize can leave the picture short of the box on both axes; CentredCanvas
// fills the rest with black, so the result has exactly the box size. An empty picture gives 0 x 0,
// which Scale refuses.
bool Image::ScaleToFit(int boxWidth, int boxHeight, bool fast) {
  int w = 0, h = 0;
  FittedSize(Width(), Height(), boxWidth, boxHeight, w, h);
  if (!Scale(w, h, fast)) return false;
  return CentredCanvas(boxWidth, boxHeight);
}

// Both directions build a new buffer, so other pictures sharing the old one keep their
// orientation.
bool Image::Flip(bool horizontal) {
  if (IsEmpty()) return false;
  if (!horizontal) {
    // gdk_pixbuf_flip copies whole row strides, reading past the end of the
    // (unpadded) last row; copying width x channels bytes per row does not.
    Image old;
    ShareImage(*this, old);
    if (!CreateCompatible(old, old.Width(), old.Height())) return false;
    const size_t rowBytes = static_cast<size_t>(old.Width()) * old.BytesPerPixel();
    const int h = old.Height();
    for (int y = 0; y < h; ++y) std::memcpy(Row(y), old.Row(h - 1 - y), rowBytes);
    return true;
  }
  GdkPixbuf* pb = gdk_pixbuf_flip(pixbuf_, horizontal);
  if (pb == nullptr) return false;
  Adopt(pb);
  return true;
}

bool Image::Rotate90(bool clockwise) {
  if (IsEmpty()) return false;
  if (useGdk) {
    GdkPixbuf* pb = gdk_pixbuf_rotate_simple(
        pixbuf_, clockwise ? GDK_PIXBUF_ROTATE_CLOCKWISE : GDK_PIXBUF_ROTATE_COUNTERCLOCKWISE);
    if (pb == nullptr) return false;
    Adopt(pb);
    return true;
  }
  // Our own rotation: at exactly 90 degrees the bilinear weights are whole,
  // so each target pixel is one source pixel.
  Image old;
  ShareImage(*this, old);
  const int w = old.Width(), h = old.Height(), bpp = old.BytesPerPixel();
  if (!CreateCompatible(old, h, w)) return false;
  ParallelRows(w, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* d = Row(y);
      for (int x = 0; x < h; ++x, d += bpp) {
        // Target pixel (x, y) looks up its source. In a picture 3 wide and 2 high, target (0, 0)
        // takes source (0, 1), the bottom left, when turning clockwise, and source (2, 0), the top
        // right, the other way.
        int sx = clockwise ? y : w - 1 - y;
        int sy = clockwise ? h - 1 - x : x;
        std::memcpy(d, old.Row(sy) + static_cast<size_t>(sx) * bpp, bpp);
      }
    }
  });
  return true;
}

// The sums are made in 64 bits so that a large x plus width cannot wrap round and pass the check.
// A refused request leaves the target untouched.
bool Image::CopyFromImagePart(const Image& source, Image& target, int width, int height, int x, int y) {
  if (source.IsEmpty() || x < 0 || y < 0 || width <= 0 || height <= 0 ||
      static_cast<int64_t>(x) + width > source.Width() || static_cast<int64_t>(y) + height > source.Height()) {
    Log("Requested portion is greater than source image. CopyFromImagePart.\n");
    return false;
  }
  Image src;
  ShareImage(source, src);  // the source may be the target itself
  if (!target.CreateCompatible(src, width, height)) return false;
  return CopyArea(src, x, y, width, height, target, 0, 0);
}

// Refuses an area that is not wholly inside both pictures instead of clipping it, so callers clip
// first, as CentredCanvas does. Both need the same channel count, and because memcpy is used the
// two areas must not overlap in one buffer.
bool Image::CopyArea(const Image& source, int sx, int sy, int width, int height, Image& target, int dx, int dy) {
  const int bpp = source.BytesPerPixel();
  auto inside = [&](const Image& img, int x, int y) {
    return x >= 0 && y >= 0 && static_cast<int64_t>(x) + width <= img.Width() &&
           static_cast<int64_t>(y) + height <= img.Height();
  };
  if (width <= 0 || height <= 0 || bpp == 0 || target.BytesPerPixel() != bpp || !inside(source, sx, sy) ||
      !inside(target, dx, dy))
    return false;
  const size_t rowBytes = static_cast<size_t>(width) * bpp;
  for (int y = 0; y < height; ++y)
    std::memcpy(target.Row(dy + y) + static_cast<size_t>(dx) * bpp, source.Row(sy + y) + static_cast<size_t>(sx) * bpp,
                rowBytes);
  return true;
}

bool Image::SetColour(uint8_t r, uint8_t g, uint8_t b) {
  if (IsEmpty() || Pixels() == nullptr) {
    Log("Unable to run set operation on empty image.\n");
    return false;
  }
  const int w = Width(), bpp = BytesPerPixel();
  ParallelRows(Height(), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* p = Row(y);
      for (int x = 0; x < w; ++x, p += bpp) {
        p[0] = r;
        p[1] = g;
        p[2] = b;
        if (bpp == 4) p[3] = 255;
      }
    }
  });
  return true;
}

namespace {

// Copies the RGB bytes of src into dst (channel counts may differ); a fourth
// destination channel becomes 255.
void CopyRGB(const Image& src, Image& dst) {
  // The loop follows the size of src, so dst must be at least as large. Each pointer steps by its
  // own channel count.
  const int w = src.Width(), sb = src.BytesPerPixel(), db = dst.BytesPerPixel();
  ParallelRows(src.Height(), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const uint8_t* s = src.Row(y);
      uint8_t* d = dst.Row(y);
      for (int x = 0; x < w; ++x, s += sb, d += db) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        if (db == 4) d[3] = 255;
      }
    }
  });
}

// CreateRGB and CreateRGBA drop the old buffer before making the new one, so old is needed both as
// the source of the copy and to restore the picture when creation fails.
bool ChangeChannels(Image& img, bool toAlpha) {
  Image old;
  Image::ShareImage(img, old);
  if (old.IsEmpty() || old.Pixels() == nullptr) {
    Log("Invalid source surface. RemoveAlpha.\n");
    return false;
  }
  bool ok = toAlpha ? img.CreateRGBA(old.Width(), old.Height()) : img.CreateRGB(old.Width(), old.Height());
  if (!ok || img.Pixels() == nullptr) {
    Log("Invalid destination surface. RemoveAlpha.\n");
    Image::ShareImage(old, img);
    return false;
  }
  CopyRGB(old, img);
  return true;
}

}  // namespace

// An empty picture has 0 bytes per pixel, so it reaches ChangeChannels and gives false.
bool Image::AddAlpha() {
  if (BytesPerPixel() == 4) return true;
  return ChangeChannels(*this, true);
}

// An empty picture counts as having no alpha and gives true, unlike in AddAlpha.
bool Image::RemoveAlpha() {
  if (BytesPerPixel() != 4) return true;
  return ChangeChannels(*this, false);
}

// Works in place; a second call puts the colour order back, but alpha set to 255 is not restored.
void Image::SwapRedBlue(bool setAlphaOpaque) {
  if (IsEmpty()) return;
  const int w = Width(), bpp = BytesPerPixel();
  ParallelRows(Height(), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* p = Row(y);
      for (int x = 0; x < w; ++x, p += bpp) {
        std::swap(p[0], p[2]);
        if (setAlphaOpaque && bpp == 4) p[3] = 255;
      }
    }
  });
}

// The weight is the share the target keeps: source 200, target 100 and weight 0.25 give 150 + 25 =
// 175. It has to lie between 0 and 1, or the result can leave the byte range. Only the common top
// left area changes, and the target's alpha stays.
void Image::ImgAvg(const Image& source, double weight, Image& target) {
  if (source.IsEmpty()) {
    Log("Invalid reference. ImgAvg.\n");
    return;
  }
  if (target.IsEmpty()) return;
  const int w = std::min(source.Width(), target.Width());
  const int sb = source.BytesPerPixel(), tb = target.BytesPerPixel();
  ParallelRows(std::min(source.Height(), target.Height()), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const uint8_t* s = source.Row(y);
      uint8_t* t = target.Row(y);
      for (int x = 0; x < w; ++x, s += sb, t += tb)
        for (int c = 0; c < 3; ++c) t[c] = static_cast<uint8_t>(s[c] * (1.0 - weight) + t[c] * weight);
    }
  });
}

// Whole pixels are compared by the sum of their channels, so (70, 70, 70) with 210 replaces (0, 0,
// 200) with 200. On a tie the target keeps its pixel; alpha is neither compared nor copied.
void Image::KeepBrighter(const Image& source, Image& target) {
  if (source.IsEmpty() || target.IsEmpty()) return;
  const int w = std::min(source.Width(), target.Width());
  const int sb = source.BytesPerPixel(), tb = target.BytesPerPixel();
  ParallelRows(std::min(source.Height(), target.Height()), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const uint8_t* s = source.Row(y);
      uint8_t* t = target.Row(y);
      for (int x = 0; x < w; ++x, s += sb, t += tb) {
        if (s[0] + s[1] + s[2] > t[0] + t[1] + t[2]) {
          t[0] = s[0];
          t[1] = s[1];
          t[2] = s[2];
        }
      }
    }
  });
}

namespace {
// The partial result of one band; ParallelRowsSum needs the zero start and the += to combine
// bands.
struct SumCount {
  uint64_t sum = 0, count = 0;
  SumCount& operator+=(const SumCount& o) {
    sum += o.sum;
    count += o.count;
    return *this;
  }
};
}  // namespace

// Returns the parts of the mean and leaves the division to the caller. The count is in channel
// bytes, alpha included, not in pixels. Two empty pictures give true with a count of 0, so check
// it before dividing; one empty picture beside a filled one fails the channel test.
bool Image::MeanDifference(const Image& a, const Image& b, uint64_t& sum, uint64_t& count) {
  sum = count = 0;
  if (a.BytesPerPixel() != b.BytesPerPixel()) {
    Log("Images need to have same BPP.\n");
    return false;
  }
  if (a.IsEmpty()) return true;
  const size_t rowBytes = static_cast<size_t>(std::min(a.Width(), b.Width())) * a.BytesPerPixel();
  SumCount total = ParallelRowsSum<SumCount>(std::min(a.Height(), b.Height()), [&](int y0, int y1, SumCount& p) {
    for (int y = y0; y < y1; ++y) {
      const uint8_t* pa = a.Row(y);
      const uint8_t* pb = b.Row(y);
      uint64_t s = 0;
      for (size_t i = 0; i < rowBytes; ++i) s += static_cast<uint64_t>(std::abs(pa[i] - pb[i]));
      p.sum += s;
      p.count += rowBytes;
    }
  });
  sum = total.sum;
  count = total.count;
  return true;
}

}  // namespace vist
