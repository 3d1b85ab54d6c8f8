/*
 * Writes a stereo pair as one MPO file: two JPEG pictures back to back, with an index in the
 * first. SaveMPOPair encodes both views, cuts them into marker sections and writes SOI, APP1 with
 * Exif data, thumbnail, APP2 with MPF data, then the remaining sections. The field creators build
 * the two segments as byte vectors with placeholder sizes and offsets. Order matters: CreateFields
 * lays out the bytes, then SetThumbnail and SetEntries patch them in place without changing their
 * length.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "image/image.h"
#include "image/imagefile.h"
#include "image/jpegencoder.h"
#include "image/mpofile.h"
#include "platform/log.h"

namespace vist {
namespace Detail {
namespace {

constexpr uint16_t kShort = 3, kLong = 4, kRational = 5, kUndefined = 7, kSRational = 10, kAscii = 2;
constexpr const char* kDateTime = "2009:09:26 20:41:08";

void Put16(std::vector<uint8_t>& b, size_t pos, uint32_t v) {
  b[pos] = static_cast<uint8_t>(v);
  b[pos + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t pos, uint32_t v) {
  Put16(b, pos, v & 0xFFFF);
  Put16(b, pos + 2, v >> 16);
}
void Append(std::vector<uint8_t>& b, const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  b.insert(b.end(), p, p + n);
}

// count is in units of the type, not bytes: a Rational has count 1 and eight data bytes. AppendIfd
// picks the place from data.size(), so the two must agree.
struct IfdEntry {
  uint16_t tag, type;
  uint32_t count;
  std::vector<uint8_t> data;  // little-endian value bytes
};

IfdEntry Short(uint16_t tag, uint16_t v) { return {tag, kShort, 1, {uint8_t(v), uint8_t(v >> 8)}}; }
IfdEntry Long(uint16_t tag, uint32_t v) {
  return {tag, kLong, 1, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}};
}
IfdEntry Ascii(uint16_t tag, const char* text) {
  const size_t n = std::strlen(text) + 1;  // with the terminator
  return {tag, kAscii, static_cast<uint32_t>(n), std::vector<uint8_t>(text, text + n)};
}
IfdEntry Undefined(uint16_t tag, const char* four) { return {tag, kUndefined, 4, std::vector<uint8_t>(four, four + 4)}; }
// Stores numerator, then denominator, as 32-bit integers: 5.17 becomes 517/100, or 05 02 00 00 64
// 00 00 00. Only the low 32 bits are kept, so the scaled numerator must fit them.
IfdEntry Rational(uint16_t tag, double value, bool isSigned) {
  int64_t num = 0, den = 1;
  DecimalRational(value, num, den);
  IfdEntry e{tag, isSigned ? kSRational : kRational, 1, std::vector<uint8_t>(8)};
  for (int i = 0; i < 4; ++i) {
    e.data[i] = static_cast<uint8_t>(static_cast<uint64_t>(num) >> (8 * i));
    e.data[4 + i] = static_cast<uint8_t>(static_cast<uint64_t>(den) >> (8 * i));
  }
  return e;
}

struct IfdPositions {
  std::vector<size_t> value;  // per entry: its value field (or its data, when out of line)
  size_t next = 0;            // the next-IFD offset field
};

// Appends an IFD (count, 12-byte entries, next-IFD offset 0) and then the
// values longer than four bytes, in entry order. Values of up to four bytes
// sit in the entry itself, as every TIFF reader expects; out-of-line values
// start on even offsets.
IfdPositions AppendIfd(std::vector<uint8_t>& b, size_t tiffStart, const std::vector<IfdEntry>& entries) {
  IfdPositions pos;
  const size_t ifd = b.size();
  b.resize(ifd + 2 + 12 * entries.size() + 4, 0);
  Put16(b, ifd, static_cast<uint32_t>(entries.size()));
  pos.next = ifd + 2 + 12 * entries.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    const IfdEntry& e = entries[i];
    const size_t at = ifd + 2 + 12 * i;
    Put16(b, at, e.tag);
    Put16(b, at + 2, e.type);
    Put32(b, at + 4, e.count);
    if (e.data.size() <= 4) {
      std::memcpy(b.data() + at + 8, e.data.data(), e.data.size());
      pos.value.push_back(at + 8);
    } else {
      // Offsets count from the TIFF header, not from the start of the vector, so parity is tested
      // on that difference. In the main Exif directory the ten entries end at offset 134; the
      // 13-byte text placed there ends at 147, so the next long value starts at 148.
      if ((b.size() - tiffStart) % 2) b.push_back(0);
      Put32(b, at + 8, static_cast<uint32_t>(b.size() - tiffStart));
      pos.value.push_back(b.size());
      Append(b, e.data.data(), e.data.size());
    }
  }
  return pos;
}

// Segment marker, length placeholder, identifier and a little-endian TIFF
// header whose first IFD follows it at offset 8. Answers the header's position.
size_t StartSegment(std::vector<uint8_t>& b, uint8_t marker, const char* id, size_t idLength) {
  b.clear();
  b.push_back(0xFF);
  b.push_back(marker);
  b.push_back(0);
  b.push_back(0);
  Append(b, id, idLength);
  const size_t tiff = b.size();
  const uint8_t header[8] = {'I', 'I', 0x2A, 0x00, 8, 0, 0, 0};
  Append(b, header, 8);
  return tiff;
}

// JPEG lengths are high byte first, unlike the TIFF data in the same segment. The value counts its
// own two bytes but not the marker, hence the - 2 in the callers.
void PatchSegmentLength(std::vector<uint8_t>& b, size_t length) {
  b[2] = static_cast<uint8_t>(length >> 8);
  b[3] = static_cast<uint8_t>(length);
}

// Image numbers start at 1, so index 0 is written as 1. The first picture leaves out the version
// because its index directory already holds it.
std::vector<IfdEntry> MpAttributes(int index, const MPOImageDescription& d, bool withVersion) {
  std::vector<IfdEntry> e;
  if (withVersion) e.push_back(Undefined(0xB000, "0100"));
  e.push_back(Long(0xB101, static_cast<uint32_t>(index + 1)));
  e.push_back(Long(0xB204, d.baseViewpoint));
  e.push_back(Rational(0xB205, d.convergenceAngle, true));
  e.push_back(Rational(0xB206, d.baselineLength, false));
  return e;
}

}  // namespace

// Multiplies the denominator by ten until the scaled value is whole within a relative 1e-7, at
// most nine times. For 2.2 the first try leaves 0.2 over and the second gives 22, so the result is
// 22/10; 72 stays 72/1. The largest denominator, 1000000000, still fits a signed 32-bit field.
void DecimalRational(double value, int64_t& numerator, int64_t& denominator) {
  denominator = 1;
  for (int i = 0; i < 9; ++i) {
    const double scaled = value * static_cast<double>(denominator);
    if (std::fabs(scaled - std::round(scaled)) <= 1e-7 * std::fabs(scaled)) break;
    denominator *= 10;
  }
  numerator = static_cast<int64_t>(std::llround(value * static_cast<double>(denominator)));
}

// Lays out the main directory, the Exif directory it points to and one for the thumbnail. No
// parameter is used, so both pictures get the same bytes until SetThumbnail fills in what differs.
void MPOExifFieldCreator::CreateFields(int, int, const std::vector<MPOImageDescription>&) {
  tiffStart_ = StartSegment(bytes_, 0xE1, "Exif\0\0", 6);
  lengthPos_ = 2;
  IfdPositions ifd0 = AppendIfd(bytes_, tiffStart_,
                                {Ascii(0x010F, "Halden Works"), Ascii(0x0110, "v5"), Short(0x0112, 1),
                                 Rational(0x011A, 72, false), Rational(0x011B, 72, false), Short(0x0128, 2),
                                 Ascii(0x0131, "Vistereon"), Ascii(0x0132, kDateTime), Short(0x0213, 2),
                                 Long(0x8769, 0)});
  // AppendIfd pads before long values but not after the last one, so the next directory needs its
  // own padding.
  if ((bytes_.size() - tiffStart_) % 2) bytes_.push_back(0);
  // value[9] is the 0x8769 entry, tenth in the list above. Inserting an entry before it means
  // changing this index; the same holds for value[4] and value[5] below.
  Put32(bytes_, ifd0.value[9], static_cast<uint32_t>(bytes_.size() - tiffStart_));
  AppendIfd(bytes_, tiffStart_,
            {Undefined(0x9000, "0210"), Ascii(0x9003, kDateTime), Ascii(0x9004, kDateTime), Long(0xA002, 230),
             Long(0xA003, 260), Rational(0x9201, 8.6, true), Rational(0x9202, 5.17, false),
             Rational(0x9204, 0, true), Short(0x9207, 5), Short(0x9209, 0), Rational(0x920A, 6.9, false),
             Undefined(0xA000, "0100"), Short(0xA001, 1), Long(0xA002, 1632), Long(0xA003, 1232),
             Long(0xA005, 0)});
  if ((bytes_.size() - tiffStart_) % 2) bytes_.push_back(0);
  Put32(bytes_, ifd0.next, static_cast<uint32_t>(bytes_.size() - tiffStart_));
  IfdPositions ifd1 = AppendIfd(bytes_, tiffStart_,
                                {Short(0x0103, 6), Rational(0x011A, 72, false), Rational(0x011B, 72, false),
                                 Short(0x0128, 2), Long(0x0201, 0), Long(0x0202, 0)});
  thumbOffsetPos_ = ifd1.value[4];
  thumbLengthPos_ = ifd1.value[5];
}

// Needs the positions CreateFields stored. It overwrites fixed-size fields, so bytes_.size() and
// totals built on it do not change.
void MPOExifFieldCreator::SetThumbnail(uint32_t thumbnailLength) {
  // The thumbnail follows these bytes directly and belongs to the segment.
  Put32(bytes_, thumbOffsetPos_, static_cast<uint32_t>(bytes_.size() - tiffStart_));
  Put32(bytes_, thumbLengthPos_, thumbnailLength);
  // The segment length covers the thumbnail too and has only 16 bits: with 1000 bytes of fields
  // the thumbnail can be at most 64537 bytes.
  const size_t length = static_cast<size_t>(thumbnailLength) + bytes_.size() - 2;
  if (length > 65535) throw MPOFormatError("Thumbnail size is too big");
  PatchSegmentLength(bytes_, length);
}

// Builds the index directory and, behind it, the first picture's attributes. images must hold
// numberOfImages items, since SetEntries writes 16 bytes per item into the room reserved here.
// These entries are provisional: SaveMPOPair calls SetEntries again once the sizes are known.
void MPOFirstImageMPOFieldCreator::CreateFields(int numberOfImages, int index,
                                                const std::vector<MPOImageDescription>& images) {
  tiffStart_ = StartSegment(bytes_, 0xE2, "MPF\0", 4);
  IfdPositions index0 = AppendIfd(
      bytes_, tiffStart_,
      {Undefined(0xB000, "0100"), Long(0xB001, static_cast<uint32_t>(numberOfImages)),
       {0xB002, kUndefined, static_cast<uint32_t>(16 * numberOfImages), std::vector<uint8_t>(16 * numberOfImages)}});
  entriesPos_ = index0.value[2];
  SetEntries(images);
  // The table starts at offset 50 (8 for the header, 42 for three entries), so for two images this
  // directory starts at 82, which is even without padding.
  Put32(bytes_, index0.next, static_cast<uint32_t>(bytes_.size() - tiffStart_));
  AppendIfd(bytes_, tiffStart_, MpAttributes(index, images[index], false));
  PatchSegmentLength(bytes_, bytes_.size() - 2);
}

void MPOFirstImageMPOFieldCreator::SetEntries(const std::vector<MPOImageDescription>& images) {
  for (size_t i = 0; i < images.size(); ++i) {
    const MPOImageDescription& d = images[i];
    const uint32_t attribute = (d.dependentParent ? 0x80000000u : 0) | (d.dependentChild ? 0x40000000u : 0) |
                               (d.representative ? 0x20000000u : 0) | (d.typeCode & 0xFFFFFF);
    const size_t at = entriesPos_ + 16 * i;
    Put32(bytes_, at, attribute);
    Put32(bytes_, at + 4, d.entrySize);
    Put32(bytes_, at + 8, d.entryOffset);
    Put32(bytes_, at + 12, 0);  // two dependent-image entry numbers
  }
}

void MPONonFirstImageMPOFieldCreator::CreateFields(int, int index, const std::vector<MPOImageDescription>& images) {
  const size_t tiff = StartSegment(bytes_, 0xE2, "MPF\0", 4);
  AppendIfd(bytes_, tiff, MpAttributes(index, images[index], true));
  PatchSegmentLength(bytes_, bytes_.size() - 2);
}

}  // namespace Detail

namespace {

struct Section {
  size_t start, length;
  uint8_t marker;
};

// Cuts a JPEG stream into its marker sections; SOS runs to the end.
std::vector<Section> SplitSections(const std::vector<uint8_t>& s) {
  std::vector<Section> out;
  size_t pos = 0;
  while (pos + 1 < s.size() && s[pos] == 0xFF) {
    const uint8_t m = s[pos + 1];
    if (m == 0xD8 || m == 0xD9) {
      out.push_back({pos, 2, m});
      pos += 2;
    } else if (m == 0xDA) {
      // Scan data has no length of its own, so what follows, EOI included, stays in this one
      // section.
      out.push_back({pos, s.size() - pos, m});
      break;
    } else {
      if (pos + 4 > s.size()) break;
      // The stored length leaves out the two marker bytes: 00 10 means a section of 18 bytes.
      const size_t length = 2 + (size_t(s[pos + 2]) << 8 | s[pos + 3]);
      if (length > s.size() - pos) break;
      out.push_back({pos, length, m});
      pos += length;
    }
  }
  return out;
}

// One picture of the file: its five parts in writing order.
struct PictureOutput {
  std::vector<uint8_t> stream, thumbStream;   // the encoded JPEGs
  std::vector<Section> soi, thumb, rest;      // slices of them
  std::vector<uint8_t> app1, app2;

  static size_t Sum(const std::vector<Section>& v) {
    size_t n = 0;
    for (const auto& s : v) n += s.length;
    return n;
  }
  size_t RestLength() const { return Sum(rest); }
  // Must count the same five parts the write loop in SaveMPOPair writes, because the index entries
  // are computed from it.
  size_t TotalSize() const { return Sum(soi) + app1.size() + Sum(thumb) + app2.size() + Sum(rest); }
};

// APP0 and APP1 are dropped from both streams, as the new APP1 takes their place. The thumbnail
// keeps its SOI, since it has to be a complete JPEG inside APP1, while the main SOI is set apart
// so that APP1 can follow it. Sections are appended, so p must be fresh.
void AssignSections(PictureOutput& p) {
  std::vector<Section> main = SplitSections(p.stream);
  if (main.empty()) throw MPOFormatError("JPEG Sections not found");
  if (main[0].marker != 0xD8) throw MPOFormatError("Missing SOI section");
  p.soi.push_back(main[0]);
  for (size_t i = 1; i < main.size(); ++i)
    if (main[i].marker != 0xE0 && main[i].marker != 0xE1) p.rest.push_back(main[i]);
  std::vector<Section> thumb = SplitSections(p.thumbStream);
  if (thumb.empty()) throw MPOFormatError("Thumbnail JPEG Sections not found");
  if (thumb[0].marker != 0xD8) throw MPOFormatError("Missing SOI section for thumbnail");
  for (const auto& s : thumb)
    if (s.marker != 0xE0 && s.marker != 0xE1) p.thumb.push_back(s);
}

std::vector<uint8_t> EncodeView(const Image& view) {
  // The worst-case buffer is large but only touched as far as the stream goes.
  const size_t capacity = JpegEncodeBound(view.Width(), view.Height());
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[capacity]);
  const size_t n = EncodeJpegRgb(view.Width(), view.Height(), view.Row(0), static_cast<size_t>(view.RowStride()),
                                 view.BytesPerPixel(), buffer.get(), capacity);
  // An encoder result of 0 gives an empty vector, which AssignSections answers with an exception.
  return std::vector<uint8_t>(buffer.get(), buffer.get() + n);
}

void WriteSections(FILE* f, const std::vector<uint8_t>& stream, const std::vector<Section>& sections, bool& ok) {
  for (const auto& s : sections) ok = ok && std::fwrite(stream.data() + s.start, 1, s.length, f) == s.length;
}

}  // namespace

// Works on copies. Copy, alpha, scaling and write failures return false; a missing JPEG section,
// an oversized thumbnail or a file that cannot be opened throws. The file is opened only when its
// bytes are complete, so an earlier failure leaves an existing file untouched.
bool SaveMPOPair(const std::string& path, const Image& leftIn, const Image& rightIn) {
  Image views[2];
  if (!views[0].CopyFrom(leftIn) || !views[1].CopyFrom(rightIn) || !views[0].RemoveAlpha() ||
      !views[1].RemoveAlpha())
    return false;
  // Whole blocks of 8 in both directions; the right view follows the left.
  const int w = (views[0].Width() + 7) / 8 * 8, h = (views[0].Height() + 7) / 8 * 8;
  // A left view of 1001 x 750 makes both views 1008 x 752.
  for (Image& v : views)
    if ((v.Width() != w || v.Height() != h) && !v.Scale(w, h)) return false;

  std::vector<Detail::MPOImageDescription> desc(2);
  desc[0].representative = true;
  desc[1].convergenceAngle = 2.2;
  PictureOutput pic[2];
  for (int i = 0; i < 2; ++i) {
    pic[i].stream = EncodeView(views[i]);
    Image thumb;
    if (!thumb.CopyFrom(views[i]) || !thumb.ScaleToFit(320, 160)) return false;
    pic[i].thumbStream = EncodeView(thumb);
    AssignSections(pic[i]);
  }

  Detail::MPOFirstImageMPOFieldCreator mp0(pic[0].app2);
  Detail::MPONonFirstImageMPOFieldCreator mp1(pic[1].app2);
  Detail::MPOExifFieldCreator exif0(pic[0].app1), exif1(pic[1].app1);
  Detail::MPOFieldCreator* mp[2] = {&mp0, &mp1};
  Detail::MPOExifFieldCreator* exif[2] = {&exif0, &exif1};
  for (int i = 0; i < 2; ++i) {
    mp[i]->CreateFields(2, i, desc);
    exif[i]->CreateFields(2, i, desc);
  }
  for (int i = 0; i < 2; ++i) exif[i]->SetThumbnail(static_cast<uint32_t>(PictureOutput::Sum(pic[i].thumb)));
  desc[0].entryOffset = 0;
  desc[0].entrySize = static_cast<uint32_t>(pic[0].TotalSize());
  // MPF offsets count from the TIFF header in the first APP2. Only the remaining sections of the
  // first picture come behind that segment, so the two lengths together lead to the second
  // picture's SOI.
  desc[1].entryOffset = static_cast<uint32_t>(mp0.BytesAfterTiffHeader() + pic[0].RestLength());
  desc[1].entrySize = static_cast<uint32_t>(pic[1].TotalSize());
  mp0.SetEntries(desc);

  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    Log("Cannot open file %s for writing", path.c_str());
    throw IOError("Cannot open file for writing");
  }
  bool ok = true;
  for (const PictureOutput& p : pic) {
    WriteSections(f, p.stream, p.soi, ok);
    ok = ok && std::fwrite(p.app1.data(), 1, p.app1.size(), f) == p.app1.size();
    WriteSections(f, p.thumbStream, p.thumb, ok);
    ok = ok && std::fwrite(p.app2.data(), 1, p.app2.size(), f) == p.app2.size();
    WriteSections(f, p.stream, p.rest, ok);
  }
  // fclose stands first so the file is closed even after a failed write; its result counts because
  // buffered data may fail only then.
  ok = (std::fclose(f) == 0) && ok;
  return ok;
}

bool SaveMPO(const std::string& path, const Image& sideBySide) {
  if (sideBySide.IsEmpty() || sideBySide.Width() < 2) return false;
  // An odd last column is dropped: width 101 gives two views of 50 columns, starting at 0 and 50.
  const int c = sideBySide.Width() / 2, h = sideBySide.Height();
  Image left, right;
  if (!Image::CopyFromImagePart(sideBySide, left, c, h, 0, 0) ||
      !Image::CopyFromImagePart(sideBySide, right, c, h, c, 0))
    return false;
  return SaveMPOPair(path, left, right);
}

}  // namespace vist
