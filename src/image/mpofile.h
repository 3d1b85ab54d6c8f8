// Multi-picture files (CIPA DC-007 MPO): two or more JPEG files one after the
// other, the first carrying an APP2 "MPF" segment whose MP Index IFD lists the
// offset and size of every picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vist {

class Image;

// Reads the first two pictures of an MPO file side by side (first on the left).
bool LoadMPOFile(Image& target, const std::string& path);

// Finds and logs the MPF segment of `buffer`. In full mode also answers the
// second picture's offset from the start of the buffer. Every offset and
// count the segment gives is checked against `length`.
bool ParseMPF(const uint8_t* buffer, size_t length, bool full, size_t* secondOffset = nullptr);

// --- writer -------------------------------------------------------------------
class MPOFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class IOError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Saves a "Parallel" side-by-side picture (left half first) as a two-picture
// MPO file. Throws MPOFormatError or IOError; SaveImage catches them.
bool SaveMPO(const std::string& path, const Image& sideBySide);
// The same for a pair held as two pictures (the right is scaled to the left's
// size when they differ).
bool SaveMPOPair(const std::string& path, const Image& left, const Image& right);

namespace Detail {

// The fixed template of one picture's EXIF and MP attribute values.
struct MPOImageDescription {
  bool dependentParent = false, dependentChild = false, representative = false;
  uint32_t typeCode = 0x020002;  // disparity image
  uint32_t baseViewpoint = 1;
  double convergenceAngle = 0;
  double baselineLength = 0.077;
  // Filled by the writer once the layout is known.
  uint32_t entrySize = 0, entryOffset = 0;
};

// Builds one segment of one picture into `bytes`, remembering where the
// values it must patch later are.
class MPOFieldCreator {
 public:
  explicit MPOFieldCreator(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  virtual ~MPOFieldCreator() = default;
  virtual void CreateFields(int numberOfImages, int index, const std::vector<MPOImageDescription>& images) = 0;

 protected:
  std::vector<uint8_t>& bytes_;
};

// APP1: EXIF with IFD0, the Exif IFD and IFD1 (thumbnail).
class MPOExifFieldCreator : public MPOFieldCreator {
 public:
  using MPOFieldCreator::MPOFieldCreator;
  void CreateFields(int numberOfImages, int index, const std::vector<MPOImageDescription>& images) override;
  // Patches the thumbnail offset and length and the segment length.
  void SetThumbnail(uint32_t thumbnailLength);

 private:
  size_t lengthPos_ = 0, tiffStart_ = 0, thumbOffsetPos_ = 0, thumbLengthPos_ = 0;
};

// APP2 of the first picture: MP Index IFD, MP entries, MP attribute IFD.
class MPOFirstImageMPOFieldCreator : public MPOFieldCreator {
 public:
  using MPOFieldCreator::MPOFieldCreator;
  void CreateFields(int numberOfImages, int index, const std::vector<MPOImageDescription>& images) override;
  // Writes the MP entries' sizes and offsets.
  void SetEntries(const std::vector<MPOImageDescription>& images);
  // Bytes from the TIFF header to the end of the segment.
  size_t BytesAfterTiffHeader() const { return bytes_.size() - tiffStart_; }

 private:
  size_t tiffStart_ = 0, entriesPos_ = 0;
};

// APP2 of every later picture: the MP attribute IFD only.
class MPONonFirstImageMPOFieldCreator : public MPOFieldCreator {
 public:
  using MPOFieldCreator::MPOFieldCreator;
  void CreateFields(int numberOfImages, int index, const std::vector<MPOImageDescription>& images) override;
};

// Decimal fraction: 72 -> 72/1, 2.2 -> 22/10, 0.077 -> 77/1000.
void DecimalRational(double value, int64_t& numerator, int64_t& denominator);

}  // namespace Detail
}  // namespace vist
