/*
 * Moves pictures between files and Image buffers, choosing a reader by the path's ending and a
 * writer by the format ID. A load passes from LoadImage to LoadImageRoute, which tries the
 * Photoshop and multi-picture readers by name and leaves the rest to gdk-pixbuf; only a successful
 * load is then examined for damage. A save passes from SaveImage through ReplaceFile, which
 * supplies a temporary path, and GuardedSave, which turns exceptions into false, to the writer
 * SaveDispatch picks. The writers therefore work on whatever path they are handed and must not
 * deduce the format from it. ReadPictureHeader follows the same routing by name, so both must
 * change together.
 */
#include "image/imagefile.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "image/image.h"
#include "image/jpegencoder.h"
#include "image/mpofile.h"
#include "image/picture_damage.h"
#include "image/psdfile.h"
#include "image/ycbcr.h"
#include "platform/log.h"
#include "platform/parallel.h"
#include "platform/safe_file.h"

namespace vist {

namespace {

// Copies row by row because the reader's RGB rows are packed at width x 3 bytes, while the
// target's rows may be padded to its row stride. A source of 4 bytes per pixel also ends as a
// 3-channel image, since psd.rgb is read as three bytes per pixel either way.
bool LoadPsdInto(const std::string& path, Image& target) {
  PsdPicture psd;
  bool ok = ReadPSD(path, psd);
  if (ok && (psd.bytesPerPixel == 3 || psd.bytesPerPixel == 4)) {
    if (!target.CreateRGB(psd.width, psd.height)) {
      Log("Unable to create memory for PSD image.\n");
      return false;
    }
    const size_t rowBytes = static_cast<size_t>(psd.width) * 3;
    for (int y = 0; y < psd.height; ++y) std::memcpy(target.Row(y), psd.rgb.data() + y * rowBytes, rowBytes);
    return true;
  }
  Log("Error opening PSD file %s. BPP = %ld. Image::LoadImage.\n", path.c_str(),
      static_cast<long>(psd.bytesPerPixel));
  return false;
}

// Copy without alpha; the writers of raw, internal JPEG and MPO take RGB only.
bool CopyWithoutAlpha(const Image& source, Image& copy) {
  if (!copy.CopyFrom(source)) return false;
  return copy.RemoveAlpha();
}

bool SaveInternalJpeg(const std::string& path, const Image& image) {
  // The encoder converts the picture's own rows to YCbCr a few at a time and
  // never reads an alpha byte: the bytes of a copy without alpha converted
  // whole, without the two picture-sized copies.
  // The stream can outgrow height x row stride (headers alone are ~600
  // bytes), so the buffer is sized by the encoder's worst case instead.
  const size_t capacity = JpegEncodeBound(image.Width(), image.Height());
  // Allocated with new[] rather than as a vector, so the worst-case buffer is not filled with
  // zeros before the encoder writes to it.
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[capacity]);
  size_t n = EncodeJpegRgb(image.Width(), image.Height(), image.Row(0), static_cast<size_t>(image.RowStride()),
                           image.BytesPerPixel(), buffer.get(), capacity);
  // Zero is the encoder's refusal. Returning here means the output file is not even created.
  if (n == 0) return false;
  return WriteFileBytes(path, buffer.get(), n);
}

// Flips and swaps a copy because the caller's image is const and stays on screen or in use
// unchanged. The stride handed on is the source's and sets the row length in the file; WriteBitmap
// reads the copy through the copy's own Row, so the two strides need not agree.
bool SaveBitmap(const std::string& path, const Image& image) {
  Log("Processing image internally as BMP.\n");
  Image copy;
  if (!copy.CopyFrom(image) || !copy.Flip(false)) return false;
  copy.SwapRedBlue();
  return WriteBitmap(path, copy, image.RowStride());
}

// The file holds nothing but Y, Cb, Cr bytes, width x height x 3 of them. No header records the
// size, so whoever reads it must know the dimensions already.
bool SaveRaw(const std::string& path, const Image& image) {
  Image copy;
  if (!CopyWithoutAlpha(image, copy)) return false;
  std::vector<uint8_t> ycc = ConvertToYCbCr(copy);
  return WriteFileBytes(path, ycc.data(), ycc.size());
}

// The ID alone decides the writer; the path is only passed on. For the two JPEG IDs the image's
// own useGdk flag chooses between the toolkit and the internal encoder. An unlisted ID still goes
// to SaveUsingGDK, which fails if the format table does not know it.
bool SaveDispatch(const std::string& path, const Image& image, int id) {
  if (image.IsEmpty()) return false;
  switch (id) {
    case kFormatJpeg:
    case kFormatJps:
      if (image.useGdk) {
        Log("Passing file to GDK as JPEG.\n");
        return SaveUsingGDK(path, image, id);
      }
      Log("Using internal JPEG routines.\n");
      return SaveInternalJpeg(path, image);
    case kFormatPng:
      // The dialogs offer PNG, so users expect it to save: the toolkit writes it.
      return SaveUsingGDK(path, image, id);
    case kFormatBmp:
    case kFormatBms:
      return SaveBitmap(path, image);
    case kFormatPsd:
      Log("Processing image internally as PSD.\n");
      return WritePSD(path, image.Pixels(), image.RowStride(), image.BytesPerPixel(), image.Width(),
                      image.Height());
    case kFormatMpo:
      return SaveMPO(path, image);
    case kFormatRaw:
      return SaveRaw(path, image);
    default:
      Log("Passing file to GDK as other.\n");
      return SaveUsingGDK(path, image, id);
  }
}

// Keeps the low 16 bits and stores them one byte at a time, so neither the machine's byte order
// nor the alignment of p matters. PutLE32 builds on it: 54 becomes the bytes 36 00 00 00 in
// hexadecimal.
void PutLE16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutLE32(uint8_t* p, uint32_t v) {
  PutLE16(p, v & 0xFFFF);
  PutLE16(p + 2, v >> 16);
}

}  // namespace

namespace {

Status LoadImageRoute(const std::string& path, Image& target);

}  // namespace

// The damage text is cleared before anything can fail, so a failed load leaves it empty and the
// returned Status carries the reason. The check reads the file again by path, and damage does not
// turn the load into a failure.
Status LoadImage(const std::string& path, Image& target, std::string* damage) {
  if (damage) damage->clear();
  const Status loaded = LoadImageRoute(path, target);
  if (loaded && damage) {
    *damage = DescribePictureDamage(path);
    if (!damage->empty()) Log("Picture %s is damaged: %s.\n", path.c_str(), damage->c_str());
  }
  return loaded;
}

namespace {

Status LoadImageRoute(const std::string& path, Image& target) {
  // Released before the file is even opened, so after any failure the previous picture is gone
  // too.
  target.Release();
  // A file that cannot be opened at all says so in the system's words.
  if (FILE* f = std::fopen(path.c_str(), "rb"); f == nullptr) {
    // Taken before Log runs, because any library call made there may overwrite errno.
    const int error = errno;
    Log("Unable to open file %s.\n", path.c_str());
    return Status::Error("cannot open " + path + ": " + std::strerror(error));
  } else {
    std::fclose(f);
  }
  // EnsureExtension takes a modifiable string, hence this copy. With append false it only compares
  // and leaves the string alone.
  std::string probe = path;
  if (EnsureExtension("psd", probe, false)) {
    if (LoadPsdInto(path, target)) return Status::Ok();
    return Status::Error("cannot read " + path + " as a Photoshop picture");
  }
  if (EnsureExtension("mpo", probe, false)) {
    if (LoadMPOFile(target, path)) return Status::Ok();
    return Status::Error("cannot read " + path + " as a multi-picture (MPO) file");
  }
  // The declared size first: a tiny file may claim a picture that would take
  // the machine's memory before the decoder notices anything wrong.
  int declaredWidth = 0, declaredHeight = 0;
  // Four bytes per pixel is the larger of the two layouts an Image can have, so the test holds
  // whether or not the file has alpha. When the toolkit does not recognise the file the test is
  // skipped, and the load below fails with the toolkit's own message.
  if (gdk_pixbuf_get_file_info(path.c_str(), &declaredWidth, &declaredHeight) != nullptr &&
      !FitsPictureLimit(declaredWidth, declaredHeight, 4)) {
    Log("Unable to open file %s.\n", path.c_str());
    return Status::Error("cannot open " + path + ": it declares a picture of " + std::to_string(declaredWidth) + "x" +
                         std::to_string(declaredHeight) + ", larger than the largest picture this program handles");
  }
  GError* err = nullptr;
  GdkPixbuf* pb = gdk_pixbuf_new_from_file(path.c_str(), &err);
  if (pb == nullptr) {
    // The message belongs to err, so it is copied before g_error_free and reused in the returned
    // Status.
    const std::string cause = err ? err->message : "unknown error";
    Log("Error opening file %s. %s. Image::LoadImage.\n", path.c_str(), cause.c_str());
    if (err) g_error_free(err);
    Log("Unable to open file %s.\n", path.c_str());
    return Status::Error("cannot open " + path + ": " + cause);
  }
  // The new pixbuf's single reference passes to target, so it must not be unreferenced here.
  target.Adopt(pb);
  Log("successfully opened file %s. BPP: %d. Image::LoadImage.\n", path.c_str(), target.BytesPerPixel());
  return Status::Ok();
}

}  // namespace

namespace {

// Only the MPO writer throws; whatever a route throws becomes a failed save.
template <typename Route>
bool GuardedSave(Route&& route) {
  bool ok = false;
  // The handler takes any std::exception, so a std::bad_alloc from a writer's large buffer also
  // ends as a failed save instead of leaving SaveImage.
  try {
    ok = route();
  } catch (const std::exception&) {
    Log("An error occurred while saving the file. Image::SaveImage.\n");
    ok = false;
  }
  if (!ok) Log("Unable to save file.\n");
  return ok;
}

}  // namespace

// Reads at most the first 256 KiB and takes the size from fixed offsets for PSD, from a segment
// walk for MPO, and from the toolkit otherwise. Use header only when the answer is true.
bool ReadPictureHeader(const std::string& path, PictureHeader& header) {
  header = PictureHeader{};
  // Room for the segments an MPO's first frame header may follow.
  std::vector<uint8_t> bytes(1 << 18);
  const uint8_t* head = bytes.data();
  size_t got = 0;
  if (FILE* f = std::fopen(path.c_str(), "rb"); f != nullptr) {
    got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  } else {
    return false;
  }
  // Both readers answer 0 for a field that lies beyond the bytes read, so a cut file fails the
  // later size or length tests rather than reading stale buffer contents.
  auto big16 = [&](size_t at) { return at + 2 <= got ? head[at] << 8 | head[at + 1] : 0; };
  auto big32 = [&](size_t at) {
    // The high half is widened to uint32_t before the shift, as shifting an int of 0x8000 or more
    // by 16 would overflow. The int64_t result keeps large values positive, so the INT32_MAX test
    // can reject them.
    return at + 4 <= got ? static_cast<int64_t>(static_cast<uint32_t>(big16(at)) << 16 | big16(at + 2)) : 0;
  };
  std::string probe = path;
  if (EnsureExtension("psd", probe, false)) {
    // The fixed PSD header is 26 bytes long and stores the height, at 14, before the width, at 18.
    if (got < 26 || std::memcmp(head, "8BPS", 4) != 0) return false;
    const int64_t height = big32(14), width = big32(18);
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return false;
    header = {static_cast<int>(width), static_cast<int>(height), 3};  // our reader gives RGB
    return true;
  }
  if (EnsureExtension("mpo", probe, false)) {
    // The first view's frame header, found by walking its segments (the
    // thumbnail inside the EXIF segment has one of its own); the views lie
    // side by side.
    for (size_t pos = 2; pos + 9 < got && head[pos] == 0xFF;) {
      const uint8_t marker = head[pos + 1];
      // C0 to CF are the start-of-frame markers, except C4 (Huffman tables), C8 (reserved) and CC
      // (arithmetic conditioning), which share the range but carry no picture size.
      if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
        // After the marker come two length bytes and one precision byte, which puts the height at
        // 5 and the width at 7. The width is doubled for the pair: views of 1920x1080 are reported
        // as 3840x1080.
        header = {2 * big16(pos + 7), big16(pos + 5), 3};
        return header.width > 0 && header.height > 0;
      }
      const int length = big16(pos + 2);
      // Past the start of scan comes entropy-coded data, which cannot be walked as segments. The
      // length counts its own two bytes, so a value below 2 is malformed.
      if (marker == 0xDA || length < 2) break;
      // The length leaves out the two marker bytes: a segment at 2 with length 100 is followed by
      // one at 104.
      pos += 2 + static_cast<size_t>(length);
    }
    return false;
  }
  int width = 0, height = 0;
  GdkPixbufFormat* format = gdk_pixbuf_get_file_info(path.c_str(), &width, &height);
  if (format == nullptr || width <= 0 || height <= 0) return false;
  // The toolkit returns a newly allocated name, so it is copied into a string and freed at once.
  gchar* name = gdk_pixbuf_format_get_name(format);
  const std::string kind = name ? name : "";
  g_free(name);
  int perPixel = 3;
  // Alpha, where the header tells: a PNG's colour type, a BMP's 32 bits.
  if (kind == "png" && got > 25) perPixel = (head[25] == 4 || head[25] == 6) ? 4 : 3;
  if (kind == "bmp" && got > 29) perPixel = (head[28] | head[29] << 8) == 32 ? 4 : 3;
  header = {width, height, perPixel};
  return true;
}

namespace {

// gdk_pixbuf_save's bytes, handed to the file a block at a time so that a
// stop is seen while a large picture is being compressed.
bool SavePngCancellable(const std::string& path, const Image& image, CancelToken cancel) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  struct Sink {
    FILE* file;
    CancelToken cancel;
  } sink{f, cancel};
  GError* err = nullptr;
  const gboolean ok = gdk_pixbuf_save_to_callback(
      image.Pixbuf(),
      [](const gchar* buf, gsize count, GError** error, gpointer data) -> gboolean {
        auto* s = static_cast<Sink*>(data);
        // A stop and a short write both end the save the same way. The callback must set an error
        // whenever it returns FALSE; its text is discarded, and SaveImage asks the token itself
        // whether the cause was a stop.
        if (s->cancel.Cancelled() || std::fwrite(buf, 1, count, s->file) != count) {
          g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_FAILED, "stopped");
          return FALSE;
        }
        return TRUE;
      },
      &sink, "png", &err, nullptr);
  if (err) g_error_free(err);
  // Closed on failure as well, so the handle is not leaked. fclose writes out what is still
  // buffered, so a full disk may show only here.
  const bool closed = std::fclose(f) == 0;
  return ok && closed;
}

}  // namespace

Status SaveImage(const std::string& path, const Image& image, int id, CancelToken cancel) {
  // Used for the log line only; the conversion may answer null, in which case the path is logged
  // as it stands.
  gchar* locale = g_filename_from_utf8(path.c_str(), -1, nullptr, nullptr, nullptr);
  Log("Locale filename: %s\n", locale ? locale : path.c_str());
  g_free(locale);
  // File names stay UTF-8 on this platform; the line keeps its name.
  Log("UTF-16 filename: %s\n", path.c_str());
  const FileFormatInfo* format = FindFileFormat(id);
  std::string reason = "cannot save " + path;
  if (format != nullptr) reason += std::string(" as ") + format->toolkitType.data();
  if (image.IsEmpty()) return Status::Error(reason + ": there is no picture");
  // Only a PNG with a token that can be cancelled takes the callback route. Without one, the PNG
  // goes through SaveDispatch to the toolkit's ordinary file writer.
  const bool cancellablePng = cancel.CanCancel() && id == kFormatPng;
  const Status saved = ReplaceFile(path, [&](const std::string& temporary) {
    if (cancellablePng) return GuardedSave([&] { return SavePngCancellable(temporary, image, cancel); });
    return GuardedSave([&] { return SaveDispatch(temporary, image, id); });
  });
  if (cancel.Cancelled()) return Status::Cancelled();
  if (saved) return Status::Ok();
  return Status::Error(reason + ": " + saved.reason());
}

// SaveMPOPair reports some failures by throwing, so it runs inside GuardedSave here too. The
// reason in ReplaceFile's Status is dropped and only success or failure is answered.
bool SaveStereoMPO(const std::string& path, const Image& left, const Image& right) {
  return ReplaceFile(path, [&](const std::string& temporary) {
           return GuardedSave([&] { return SaveMPOPair(temporary, left, right); });
         }).ok();
}

bool SaveUsingGDK(const std::string& path, const Image& image, int id) {
  const char* type = GetTypeForFileFormat(id);
  if (type == nullptr || image.IsEmpty()) return false;
  GError* err = nullptr;
  gboolean ok;
  // The options are pairs of strings ended by a null pointer. "quality" is meant for the JPEG
  // writer, so the other types get an empty list.
  if (id == kFormatJpeg || id == kFormatJps)
    ok = gdk_pixbuf_save(image.Pixbuf(), path.c_str(), type, &err, "quality", "90", nullptr);
  else
    ok = gdk_pixbuf_save(image.Pixbuf(), path.c_str(), type, &err, nullptr);
  if (!ok) {
    Log("Error saving file %s. %s. GtkImage::SaveUsingGDK.\n", path.c_str(), err ? err->message : "unknown error");
    if (err) g_error_free(err);
    return false;
  }
  return true;
}

// The pointer refers to the format table's own text; callers must not free it.
const char* GetExtForFileFormat(int id) {
  const FileFormatInfo* f = FindFileFormat(id);
  if (f == nullptr) {
    Log("Unable to recognise file type %d. GetExtForFileFormat.\n", id);
    return nullptr;
  }
  return f->extension.data();  // the table's literals are NUL-terminated
}

const char* GetTypeForFileFormat(int id) {
  const FileFormatInfo* f = FindFileFormat(id);
  if (f == nullptr) {
    Log("Unable to recognise file type %d. GetTypeForFileFormat.\n", id);
    return nullptr;
  }
  return f->toolkitType.data();
}

// The length test comes first so that the pointer to the path's tail never starts before the
// string. With ext "jpg", "/a/pic.png" becomes "/a/pic.jpg", "/a.b/pic" becomes "/a.b/pic.jpg"
// because the last dot lies before the name, and "/a/.hidden" becomes "/a/.hidden.jpg". The answer
// stays false after appending: it tells what the path was, not what it is now.
bool EnsureExtension(const std::string& ext, std::string& path, bool append) {
  if (path.size() >= ext.size() &&
      g_ascii_strcasecmp(path.c_str() + path.size() - ext.size(), ext.c_str()) == 0)
    return true;
  if (append) {
    const size_t nameStart = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
    const size_t dot = path.rfind('.');
    // A dot inside a folder name or leading a hidden file's name is no extension.
    if (dot != std::string::npos && dot > nameStart) path.erase(dot);
    path += '.';
    path += ext;
  }
  return false;
}

// Each row writes its own w x 3 bytes of out, so the bands can run on several workers without
// locking. The tables are fetched once before the workers start. Stepping p by bpp passes over an
// alpha byte, while o always advances by 3.
void ConvertToYCbCr(const Image& image, uint8_t* out) {
  const ycbcr::Tables& t = ycbcr::GetTables();
  const int w = image.Width(), bpp = image.BytesPerPixel();
  ParallelRows(image.Height(), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const uint8_t* p = image.Row(y);
      // Widened before multiplying, since y x w x 3 can exceed an int for a large picture.
      uint8_t* o = out + static_cast<size_t>(y) * w * 3;
      for (int x = 0; x < w; ++x, p += bpp, o += 3) ycbcr::Pixel(t, p, o[0], o[1], o[2]);
    }
  });
}

std::vector<uint8_t> ConvertToYCbCr(const Image& image) {
  if (image.IsEmpty()) return {};
  std::vector<uint8_t> out(static_cast<size_t>(image.Width()) * image.Height() * 3);
  ConvertToYCbCr(image, out.data());
  return out;
}

bool WriteBitmap(const std::string& path, const Image& bottomUpBgr, int rowStride) {
  const int bpp = bottomUpBgr.BytesPerPixel();
  if (bpp != 3 && bpp != 4) {
    Log("Unable to write 16-bit bitmap format");
    return false;
  }
  const int w = bottomUpBgr.Width(), h = bottomUpBgr.Height();
  const size_t rowBytes = static_cast<size_t>(w) * bpp;
  // A stride shorter than a row would make the copies below overlap and the last one run past the
  // end of the buffer.
  if (rowStride < static_cast<int64_t>(rowBytes)) return false;
  const size_t imageSize = static_cast<size_t>(rowStride) * h;
  // 54 is the 14-byte file header plus the 40-byte info header. Zero filling also supplies the
  // header fields not set below, among them compression 0 for plain pixels. A 5x2 RGB picture with
  // stride 16 has 15 bytes per row, 32 bytes of pixels and a file of 86 bytes.
  std::vector<uint8_t> file(54 + imageSize, 0);
  uint8_t* p = file.data();
  p[0] = 'B';
  p[1] = 'M';
  PutLE32(p + 2, static_cast<uint32_t>(file.size()));
  PutLE32(p + 10, 54);
  PutLE32(p + 14, 40);
  PutLE32(p + 18, static_cast<uint32_t>(w));
  // A positive height tells readers that the rows run bottom-up, which is why the caller must flip
  // the picture first.
  PutLE32(p + 22, static_cast<uint32_t>(h));
  PutLE16(p + 26, 1);
  PutLE16(p + 28, static_cast<uint32_t>(bpp * 8));
  PutLE32(p + 34, static_cast<uint32_t>(imageSize));
  Log("Copying bitmap data.\n");
  // Row by row: the buffer's last row has no padding, so the padding the
  // headers announce is written as zeros rather than read past the pixels.
  for (int y = 0; y < h; ++y) std::memcpy(p + 54 + static_cast<size_t>(y) * rowStride, bottomUpBgr.Row(y), rowBytes);
  return WriteFileBytes(path, file.data(), file.size());
}

bool WriteFileBytes(const std::string& path, const uint8_t* data, size_t length) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    Log("Unable to open output file.\n");
    return false;
  }
  // With length 0 data is not touched and may be null; an empty file is still created.
  bool ok = length == 0 || std::fwrite(data, 1, length, f) == length;
  // fclose stands first in the expression so that it runs even after a failed write.
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out) {
  out.clear();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  // fread returns 0 both at the end of the file and on an error; ferror tells them apart. After an
  // error, out still holds the bytes read so far.
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace vist
