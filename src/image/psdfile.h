// Adobe Photoshop files ("8BPS", version 1): the reader flattens the merged
// image data of any supported file to 8-bit RGB (layers are skipped); the
// writer makes the simplest valid file (8-bit RGB or RGBA, uncompressed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vist {

struct PsdPicture {
  std::vector<uint8_t> rgb;  // width x height x 3 bytes, rows packed
  int width = 0, height = 0;
  int bytesPerPixel = 0;     // always 3 after a successful read
};

bool ReadPSD(const std::string& path, PsdPicture& result);
// The same from bytes in memory (every length and count is checked against `length`).
bool ReadPSDFromMemory(const uint8_t* data, size_t length, PsdPicture& result);

bool WritePSD(const std::string& path, const uint8_t* pixels, int rowStride, int bytesPerPixel, int width,
              int height);

}  // namespace vist
