/*
 * Writes a disparity map as a 16-bit PNG or a float PFM, chosen by the file name. SaveDisparity
 * checks the map and hands it to one of the two writers, which build the complete file in memory
 * before WriteFile opens the target. The PNG is assembled here chunk by chunk, with only the
 * compression left to GIO. Failures come back as a Status carrying the path.
 */
#include "depth/disparity_file.h"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vist {

namespace {

// A dot before the last slash belongs to a directory, so "out.d/map" has no extension. The result
// is in lower case, which lets "MAP.PNG" match "png".
std::string Extension(const std::string& path) {
  const size_t dot = path.find_last_of('.'), slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

uint32_t Crc32(const uint8_t* data, size_t n, uint32_t crc = 0) {
  // Built on the first call and then shared; C++ makes this initialisation thread-safe.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  // The inversion here and at the end cancel out between calls, so an earlier result can be passed
  // as crc to continue over more data.
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// The length counts the data alone, while the checksum covers type and data; start is therefore
// taken after the length has been written.
void Chunk(std::vector<uint8_t>& png, const char type[4], const std::vector<uint8_t>& data) {
  PutBE32(png, static_cast<uint32_t>(data.size()));
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  PutBE32(png, Crc32(png.data() + start, png.size() - start));
}

// A zlib stream of `in`, through GIO's compressor.
bool Deflate(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, std::string& why) {
  GZlibCompressor* z = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_ZLIB, 6);
  std::vector<uint8_t> buf(1 << 16);
  size_t at = 0;
  bool ok = true;
  // Each round consumes some input and yields at most 64 KiB, until the converter reports the end.
  // All input is on hand from the start, hence the at-end flag in every call.
  for (;;) {
    gsize read = 0, written = 0;
    GError* err = nullptr;
    const GConverterResult r = g_converter_convert(G_CONVERTER(z), in.data() + at, in.size() - at, buf.data(),
                                                   buf.size(), G_CONVERTER_INPUT_AT_END, &read, &written, &err);
    if (r == G_CONVERTER_ERROR) {
      why = err ? err->message : "compression failed";
      if (err) g_error_free(err);
      ok = false;
      // Leaves the loop instead of returning, so that the compressor is released below on this
      // path too.
      break;
    }
    at += read;
    out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(written));
    if (r == G_CONVERTER_FINISHED) break;
  }
  g_object_unref(z);
  return ok;
}

Status WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!f) return Status::Error("cannot write " + path + ": " + std::strerror(errno));
  if (std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size())
    return Status::Error("cannot write " + path + ": " + std::strerror(errno));
  // Buffered bytes may reach the disk only on closing, so its result is checked as well. Releasing
  // the pointer first keeps the deleter from closing the file a second time.
  if (std::fclose(f.release()) != 0) return Status::Error("cannot write " + path + ": " + std::strerror(errno));
  return Status::Ok();
}

Status SavePng16(const std::string& path, int w, int h, const std::vector<float>& d) {
  std::vector<uint8_t> raw;
  // A row takes one filter byte and two bytes per pixel.
  raw.reserve(static_cast<size_t>(w * 2 + 1) * h);
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < w; ++x) {
      const float v = d[static_cast<size_t>(y) * w + x];
      // A disparity of 300.5 becomes 4808 and is stored as bytes 0x12, 0xC8. Infinities and NaN
      // are sorted out first because lround has no defined result for them; negative values end at
      // 0.
      const long q = std::isfinite(v) ? std::clamp(std::lround(v * 16.0f), 0L, 65535L) : 0;
      raw.push_back(static_cast<uint8_t>(q >> 8));
      raw.push_back(static_cast<uint8_t>(q & 0xFF));
    }
  }
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  PutBE32(ihdr, static_cast<uint32_t>(w));
  PutBE32(ihdr, static_cast<uint32_t>(h));
  ihdr.insert(ihdr.end(), {16, 0, 0, 0, 0});  // 16 bits, grey, deflate, no filter, no interlace
  Chunk(png, "IHDR", ihdr);
  std::vector<uint8_t> idat;
  std::string why;
  if (!Deflate(raw, idat, why)) return Status::Error("cannot write " + path + ": " + why);
  Chunk(png, "IDAT", idat);
  Chunk(png, "IEND", {});
  return WriteFile(path, png);
}

Status SavePfm(const std::string& path, int w, int h, const std::vector<float>& d) {
  // The negative scale declares little-endian floats. The loop below shifts the low byte out
  // first, so the file does not depend on the host's byte order.
  const std::string header = "Pf\n" + std::to_string(w) + " " + std::to_string(h) + "\n-1.0\n";
  std::vector<uint8_t> bytes(header.begin(), header.end());
  bytes.reserve(header.size() + static_cast<size_t>(w) * h * 4);
  for (int y = h - 1; y >= 0; --y)
    for (int x = 0; x < w; ++x) {
      uint32_t bits;
      const float v = d[static_cast<size_t>(y) * w + x];
      std::memcpy(&bits, &v, 4);
      for (int s = 0; s < 32; s += 8) bytes.push_back(static_cast<uint8_t>(bits >> s));
    }
  return WriteFile(path, bytes);
}

}  // namespace

// Must name the same extensions as the dispatch in SaveDisparity.
bool IsDisparityFileName(const std::string& path) {
  const std::string ext = Extension(path);
  return ext == "png" || ext == "pfm";
}

Status SaveDisparity(const std::string& path, int w, int h, const std::vector<float>& disparity) {
  // The size test protects the writers, which index the vector by w and h without checks. A
  // refused map leaves an existing file untouched.
  if (w <= 0 || h <= 0 || disparity.size() != static_cast<size_t>(w) * h)
    return Status::Error("no disparity map to write to " + path);
  const std::string ext = Extension(path);
  if (ext == "png") return SavePng16(path, w, h, disparity);
  if (ext == "pfm") return SavePfm(path, w, h, disparity);
  return Status::Error("cannot write " + path + ": a disparity map is written as .png or .pfm");
}

}  // namespace vist
