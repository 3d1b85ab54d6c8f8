/*
 * Builds small MPO, PSD and filter set files in memory, byte by byte, so that a test knows where
 * each field lies and can overwrite it or cut the file short. The Put functions overwrite bytes in
 * place, and the Append helpers grow the vector and then call them. An MPO is two JPEGs from
 * gdk-pixbuf spliced together with segments that MpfWriter fills; a PSD and a filter set are
 * written straight from their specs. Nothing reaches the disk until WriteFile is called.
 */
#include "hostile/hostile_files.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstring>

namespace vist::hostile {

// The Put functions never grow the vector and check no bounds: the whole field, here at and at +
// 1, must already lie inside b.
void PutBE16(Bytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}
void PutBE32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}
void PutLE32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

namespace {

// The resize comes first because the Put functions need the room to exist; the new field then
// starts its own width before the new end.
void AppendBE16(Bytes& b, uint32_t v) { b.resize(b.size() + 2); PutBE16(b, b.size() - 2, v); }
void AppendBE32(Bytes& b, uint32_t v) { b.resize(b.size() + 4); PutBE32(b, b.size() - 4, v); }
void AppendLE32(Bytes& b, uint32_t v) { b.resize(b.size() + 4); PutLE32(b, b.size() - 4, v); }
void Append(Bytes& b, const void* p, size_t n) {
  const uint8_t* c = static_cast<const uint8_t*>(p);
  b.insert(b.end(), c, c + n);
}

// Values inside an MPF segment follow the segment's own byte order.
struct MpfWriter {
  bool be;
  Bytes b;
  void U16(uint32_t v) {
    if (be) AppendBE16(b, v);
    else { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); }
  }
  void U32(uint32_t v) {
    if (be) AppendBE32(b, v);
    else AppendLE32(b, v);
  }
  // Twelve bytes whatever the arguments; the offset sums in AttributeIfd and FirstMpf count on
  // that.
  void Entry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    U16(tag); U16(type); U32(count); U32(value);
  }
  // The four characters fill the value field itself and are copied as they are, so they read the
  // same in either byte order.
  void Ascii4(uint16_t tag, const char* four) {
    U16(tag); U16(7); U32(4); Append(b, four, 4);
  }
  // The length is given because the literals hold a zero byte, which would end them early as C
  // strings.
  void Endian() { Append(b, be ? "MM\0\x2A" : "II\x2A\0", 4); }

  // The MP Attribute IFD of a stereo picture, with two rationals after it.
  void AttributeIfd(uint32_t at, uint32_t viewpoint) {
    U16(5);
    Ascii4(0xB000, "0100");
    Entry(0xB101, 4, 1, viewpoint);
    Entry(0xB204, 4, 1, viewpoint);
    // Offsets count from the endian mark, not from this IFD. Past it lie the count (2), five
    // entries of 12 and the next-IFD offset (4), 66 bytes in all: with at = 8 the rationals start
    // at 74. A sixth entry must change both this sum and the count above.
    const uint32_t rationals = at + 2 + 5 * 12 + 4;
    Entry(0xB205, 10, 1, rationals);
    Entry(0xB206, 5, 1, rationals + 8);
    U32(0);
    // Tag 0xB205 has the signed rational type 10, so -2 goes out as its two's complement bits,
    // 0xFFFFFFFE.
    U32(uint32_t(-2)); U32(1);  // convergence angle -2.0
    U32(77); U32(1);            // baseline 77.0
  }
};

Bytes Segment(const Bytes& payload, const char* id, size_t idLen) {
  Bytes s = {0xFF, 0xE2};
  // The length counts its own two bytes but not the marker. It is a 16-bit field, so id and
  // payload together may take at most 65533 bytes.
  AppendBE16(s, uint32_t(2 + idLen + payload.size()));
  Append(s, id, idLen);
  Append(s, payload.data(), payload.size());
  return s;
}

// Full MPF segment of the first picture: index IFD, both MP entries, attributes.
Bytes FirstMpf(bool be, bool longIndex, uint32_t size1, uint32_t size2, uint32_t offset2) {
  MpfWriter w{be, {}};
  const uint32_t n = longIndex ? 5 : 3;
  // The short index has 3 entries, so the MP entries start at 14 + 36 = 50 and the attributes at
  // 82; the long one has 5, which gives 74 and 106.
  const uint32_t entries = 14 + 12 * n;  // after endian, first-IFD offset, count, entries, next offset
  const uint32_t attributes = entries + 32;
  w.Endian();
  w.U32(8);
  w.U16(n);
  w.Ascii4(0xB000, "0100");
  w.Entry(0xB001, 4, 1, 2);
  w.Entry(0xB002, 7, 32, entries);
  if (longIndex) {
    w.Entry(0xB003, 7, 0, 0);
    w.Entry(0xB004, 4, 1, 0);
  }
  w.U32(attributes);
  // Each MP entry takes 16 bytes, which is the 32 added above. The first picture has offset 0; the
  // second is found from the endian mark.
  w.U32(0x20020002); w.U32(size1); w.U32(0); w.U16(0); w.U16(0);
  w.U32(0x00020002); w.U32(size2); w.U32(offset2); w.U16(0); w.U16(0);
  w.AttributeIfd(attributes, 1);
  return Segment(w.b, "MPF", 4);
}

// Short MPF segment of the second picture: only its attribute IFD.
Bytes SecondMpf(bool be) {
  MpfWriter w{be, {}};
  w.Endian();
  w.U32(8);
  w.AttributeIfd(8, 2);
  return Segment(w.b, "MPF", 4);
}

// PackBits: runs of three or more equal bytes repeat, the rest are literals.
Bytes PackBits(const uint8_t* p, size_t n) {
  Bytes out;
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 128 && p[i + run] == p[i]) ++run;
    if (run >= 3) {
      // A header of 257 - run means repeat: 3 gives 254 and the longest run, 128, gives 129. So 5
      // 5 5 5 9 7 packs to 253 5, then 1 9 7.
      out.push_back(uint8_t(257 - run));
      out.push_back(p[i]);
      i += run;
      continue;
    }
    size_t lit = 0;
    while (i + lit < n && lit < 128) {
      // Literals stop where three equal bytes begin, while a mere pair stays among them. As the
      // run at i was shorter than three, this cannot break at once, so lit is at least 1 and lit -
      // 1 does not wrap.
      if (i + lit + 2 < n && p[i + lit] == p[i + lit + 1] && p[i + lit] == p[i + lit + 2]) break;
      ++lit;
    }
    out.push_back(uint8_t(lit - 1));
    Append(out, p + i, lit);
    i += lit;
  }
  return out;
}

}  // namespace

Bytes SmallJpeg(int width, int height) {
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  if (pb == nullptr) return {};
  // Rows may be padded, so they are stepped by the stride and not by width * 3.
  const int stride = gdk_pixbuf_get_rowstride(pb);
  guchar* px = gdk_pixbuf_get_pixels(pb);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) px[y * stride + x * 3 + c] = uint8_t(c == 1 ? y * 50 : c == 0 ? x * 40 : 90 + c);
  gchar* buf = nullptr;
  gsize size = 0;
  gboolean ok = gdk_pixbuf_save_to_buffer(pb, &buf, &size, "jpeg", nullptr, "quality", "90", nullptr);
  g_object_unref(pb);
  Bytes out;
  // When saving fails buf is still null, which g_free accepts, and the caller gets an empty
  // vector.
  if (ok) out.assign(buf, buf + size);
  g_free(buf);
  return out;
}

Bytes SmallMpo(const MpoSpec& spec) {
  const Bytes left = SmallJpeg(spec.width, spec.height);
  const Bytes right = SmallJpeg(spec.rightWidth, spec.rightHeight);
  if (left.size() < 2 || right.size() < 2) return {};
  Bytes icc;
  // This segment has the same FF E2 marker as the MPF one and comes before it, so a reader has to
  // tell them apart by their identifiers.
  if (spec.iccFirst) icc = Segment(Bytes(16, 0), "ICC_PROFILE\0\x01\x01", 14);
  const Bytes second = [&] {
    Bytes s = {0xFF, 0xD8};
    const Bytes seg = SecondMpf(spec.bigEndian);
    Append(s, seg.data(), seg.size());
    Append(s, right.data() + 2, right.size() - 2);
    return s;
  }();
  // The first segment's size does not depend on the values in it, so build it
  // once to learn where things land, then again with the real offsets.
  const size_t segSize = FirstMpf(spec.bigEndian, spec.longIndex, 0, 0, 0).size();
  // Both JPEGs lose their two-byte start marker, since a fresh one is written ahead of the
  // inserted segments.
  const size_t size1 = 2 + icc.size() + segSize + left.size() - 2;
  // The 8 skips the MPF segment's marker, length and four-byte identifier. Stray bytes shift both
  // positions alike and cancel out: with no ICC segment, a 172-byte MPF segment and a 1000-byte
  // left JPEG, the stored offset is 1172 - 10 = 1162.
  const size_t endian = size_t(spec.strayBytes) + 2 + icc.size() + 8;
  const size_t secondAt = size_t(spec.strayBytes) + size1;
  const Bytes seg = FirstMpf(spec.bigEndian, spec.longIndex, uint32_t(size1), uint32_t(second.size()),
                             uint32_t(secondAt - endian));
  Bytes out(size_t(spec.strayBytes), 0x5A);
  out.push_back(0xFF);
  out.push_back(0xD8);
  Append(out, icc.data(), icc.size());
  Append(out, seg.data(), seg.size());
  Append(out, left.data() + 2, left.size() - 2);
  Append(out, second.data(), second.size());
  return out;
}

Bytes SmallPsd(const PsdSpec& s) {
  Bytes b;
  Append(b, "8BPS", 4);
  AppendBE16(b, 1);
  b.resize(b.size() + 6, 0);
  AppendBE16(b, uint32_t(s.channels));
  AppendBE32(b, uint32_t(s.height));
  AppendBE32(b, uint32_t(s.width));
  AppendBE16(b, uint32_t(s.depth));
  AppendBE16(b, uint32_t(s.mode));
  if (s.mode == 2) {
    // The palette is planar: 256 reds, then 256 greens, then 256 blues.
    AppendBE32(b, 768);
    for (int plane = 0; plane < 3; ++plane)
      for (int i = 0; i < 256; ++i) b.push_back(uint8_t(plane == 0 ? i : plane == 1 ? 255 - i : i / 2));
  } else {
    AppendBE32(b, 0);
  }
  if (s.resources) {
    // 28 is the one resource below: signature 4, id 2, name 2, length 4 and data 16.
    AppendBE32(b, 28);
    Append(b, "8BIM", 4);
    AppendBE16(b, 0x03ED);
    AppendBE16(b, 0);  // empty name, padded to even
    AppendBE32(b, 16);
    for (int i = 0; i < 16; ++i) b.push_back(uint8_t(i));
  } else {
    AppendBE32(b, 0);
  }
  AppendBE32(b, 0);  // no layers
  AppendBE16(b, uint32_t(s.compression));
  // Depths under 8 would give 0 here and are raised to one byte per sample.
  const int bytesPer = s.depth / 8 > 0 ? s.depth / 8 : 1;
  std::vector<Bytes> rows;
  for (int c = 0; c < s.channels; ++c)
    for (int y = 0; y < s.height; ++y) {
      Bytes row;
      for (int x = 0; x < s.width; ++x) {
        // The patterned byte comes first, as the high byte of a big-endian sample, with 0x5A
        // filling the rest. Sums past 255 wrap: x = 3, y = 2, c = 0 gives 270, stored as 14.
        row.push_back(uint8_t(x * 70 + y * 30 + c * 50));
        for (int k = 1; k < bytesPer; ++k) row.push_back(0x5A);
      }
      rows.push_back(row);
    }
  // Rows are packed one by one so that no run crosses a row, and the byte counts of all rows,
  // channel after channel, precede the data. Any other compression value stays in the header as
  // given, with raw rows after it.
  if (s.compression == 1) {
    std::vector<Bytes> packed;
    for (auto& r : rows) packed.push_back(PackBits(r.data(), r.size()));
    for (auto& p : packed) AppendBE16(b, uint32_t(p.size()));
    for (auto& p : packed) Append(b, p.data(), p.size());
  } else {
    for (auto& r : rows) Append(b, r.data(), r.size());
  }
  return b;
}

Bytes FilterSetFile(const std::vector<FilterRecord>& records) {
  Bytes b;
  for (const auto& r : records) {
    AppendLE32(b, uint32_t(r.name.size()));
    Append(b, r.name.data(), r.name.size());
    AppendLE32(b, uint32_t(r.id));
    for (float f : r.p) {
      uint32_t u;
      // Copying the bits keeps NaN and infinity exactly as the test set them.
      std::memcpy(&u, &f, 4);
      AppendLE32(b, u);
    }
    AppendLE32(b, uint32_t(r.start));
    AppendLE32(b, uint32_t(r.end));
  }
  // The end mark stands where the next record's name length would be, so an empty list gives just
  // these four bytes.
  AppendLE32(b, uint32_t(-1));
  return b;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose runs first so that the file is closed even after a short write, and its result catches
  // data that failed to flush.
  return std::fclose(f) == 0 && ok;
}

}  // namespace vist::hostile
