// Small, valid files of every format the program reads, assembled byte by
// byte (independently of our own writers), for the hostile-input tests and as
// the fuzzers' seed corpora.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vist::hostile {

using Bytes = std::vector<uint8_t>;

// A baseline JPEG from the toolkit's saver; pixel (x, y) = (x*40+c*60, y*50, 90+c).
Bytes SmallJpeg(int width, int height);

struct MpoSpec {
  int width = 4, height = 3;              // first picture
  int rightWidth = 4, rightHeight = 3;    // second picture
  bool bigEndian = true;
  bool longIndex = false;                 // five-entry MP Index IFD (Sony)
  bool iccFirst = false;                  // an ICC APP2 before the MPF one
  int strayBytes = 0;                     // junk before the first SOI
};
// Two JPEGs, each with its MPF APP2 segment, the first listing both.
Bytes SmallMpo(const MpoSpec& spec = {});

struct PsdSpec {
  int width = 3, height = 2;
  int channels = 3;
  int depth = 8;         // bits per channel
  int mode = 3;          // 1 grey, 2 indexed, 3 RGB, 4 CMYK, 7 multichannel, 8 duotone, 9 Lab
  int compression = 0;   // 0 raw, 1 PackBits
  bool resources = false;  // one "8BIM" block in the image resources
};
// Planar sample (x, y) of channel c is (x*70 + y*30 + c*50) & 0xff (high byte at 16 bits).
Bytes SmallPsd(const PsdSpec& spec = {});

struct FilterRecord {
  std::string name;
  int32_t id = 0;
  float p[6] = {0, 0, 0, 0, 0, 0};
  int32_t start = 0, end = -1;
};
// Records followed by the -1 terminator.
Bytes FilterSetFile(const std::vector<FilterRecord>& records);

// Integer helpers for patching the files above.
void PutBE16(Bytes& b, size_t at, uint32_t v);
void PutBE32(Bytes& b, size_t at, uint32_t v);
void PutLE32(Bytes& b, size_t at, uint32_t v);

bool WriteFile(const std::string& path, const Bytes& bytes);

}  // namespace vist::hostile
