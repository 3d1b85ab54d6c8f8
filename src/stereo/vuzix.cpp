#include "stereo/vuzix.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/log.h"
#include "stereo/catalogue.h"
#include "stereo/stereo.h"

namespace vist {

namespace {

// How each Vuzix mode is built from the ordinary layouts. The "Cross"
// variants carry the bitwise complement of their partner's code.
struct VuzixMode {
  int id;
  int code;
  int layout;        // the layout the views are stored in
  bool swapViews;    // exchange the views around that layout
  bool halfWidth;    // side-by-side modes keep full-height half-width views
};

constexpr VuzixMode kVuzixModes[] = {
    {kVuzix, 0xA5, kParallel, false, true},
    {kVuzixCrossView, 0x5A, kCrossEyed, false, true},
    {kVuzixSequential, 0xB2, kInterlaced, false, false},
    {kVuzixSequentialCross, 0x4D, kInterlaced, true, false},
    {kVuzixYellowAnaglyph, 0xCA, kYellowAnaglyph, false, false},
    {kVuzixYellowAnaglyphCross, 0x35, kYellowAnaglyph, true, false},
    {kVuzixGreyAnaglyph, 0xA2, kGreyAnaglyph, false, false},
    {kVuzixGreyAnaglyphCross, 0x5D, kGreyAnaglyph, true, false},
    {kVuzixColourAnaglyph, 0xB9, kColourAnaglyph, false, false},
    {kVuzixColourAnaglyphCross, 0x46, kColourAnaglyph, true, false},
};

const VuzixMode* ModeOfID(int id) {
  for (const VuzixMode& m : kVuzixModes)
    if (m.id == id) return &m;
  return nullptr;
}

const VuzixMode* ModeOfCode(int code) {
  for (const VuzixMode& m : kVuzixModes)
    if (m.code == code) return &m;
  return nullptr;
}

// Puts a view on a centred black canvas of the given width-to-height ratio
// (num:den); a view of exactly that ratio is left alone.
bool Frame(Image& view, int num, int den) {
  const int w = view.Width(), h = view.Height();
  const long long wide = static_cast<long long>(w) * den, tall = static_cast<long long>(h) * num;
  if (wide == tall) return true;
  const float ratio = static_cast<float>(num) / static_cast<float>(den);
  if (wide > tall) return view.CentredCanvas(w, static_cast<int>(static_cast<float>(w) / ratio));
  return view.CentredCanvas(static_cast<int>(static_cast<float>(h) * ratio), h);
}

// Activation patterns, rows from the top: r red, g green, y yellow, k black.
// An off code is ten times its on code.
struct LineCodePattern {
  int code;
  const char* rows;
};
constexpr LineCodePattern kLineCodes[] = {
    {1, "rrggyyyyrr"}, {2, "rgrgrgrgggygygggkk"}, {3, "rrggyyyygg"},
    {10, "rrggyyyykk"}, {20, "rgrgrgrgggygygkgkk"}, {30, "rrggyyyykk"},
};

void WriteCodeLines(Image& img, int code) {
  const int h = img.Height(), n = std::min(VuzixCodeLineCount(h), h);
  const size_t block = static_cast<size_t>(img.Width() / 8) * img.BytesPerPixel();
  for (int y = h - n; y < h; ++y)
    for (int k = 0; k < 8; ++k) std::memset(img.Row(y) + k * block, (code >> (7 - k)) & 1 ? 255 : 0, block);
}

}  // namespace

int VuzixCodeOfID(int id) {
  const VuzixMode* m = ModeOfID(id);
  return m ? m->code : -1;
}

int VuzixCodeLineCount(int height) {
  int n = static_cast<int>(height * 0.0125);
  return n < 5 ? 6 : n;
}

bool VuzixEncode(const Image& left, Image& out, const Image& right, int id, bool fast) {
  const VuzixMode* mode = ModeOfID(id);
  if (mode == nullptr) {
    Log("Unsupported Vuzix mode.");
    return false;
  }
  Image l, r;
  if (!l.CopyFrom(left) || !r.CopyFrom(right) || !l.RemoveAlpha() || !r.RemoveAlpha()) return false;
  for (Image* v : {&l, &r}) {
    bool framed = mode->halfWidth ? v->Scale(v->Width() / 2, v->Height(), fast) && Frame(*v, 2, 3) : Frame(*v, 4, 3);
    if (!framed) return false;
  }
  // The sequential modes always drop lines: the headset shows fields.
  float aspect = 0;
  Image result;
  if (!Encode3DImage(aspect, l, result, nullptr, r, mode->layout, true, 0, 0, mode->swapViews)) return false;
  if (result.Height() > 12) WriteCodeLines(result, mode->code);
  out = std::move(result);
  return true;
}

int ReadLineCode(const Image& picture) {
  if (picture.IsEmpty()) return 0;
  const uint8_t* last = picture.Row(picture.Height() - 1);
  const size_t block = static_cast<size_t>(picture.Width() / 8) * picture.BytesPerPixel();
  int code = 0;
  for (int k = 0; k < 8; ++k)
    if (last[k * block] > 128) code |= 1 << (7 - k);
  Log("Vuzix linecode: %x\n", code);
  return code;
}

bool VuzixDecode(const Image& source, Image& left, Image& right, bool fast) {
  Image copy;
  if (source.IsEmpty() || !copy.CopyFrom(source)) return false;
  const int code = ReadLineCode(copy);
  // The code lines are no part of either view.
  const int h = copy.Height(), n = std::min(VuzixCodeLineCount(h), h);
  const size_t rowBytes = static_cast<size_t>(copy.Width()) * copy.BytesPerPixel();
  for (int y = h - n; y < h; ++y) std::memset(copy.Row(y), 0, rowBytes);
  const VuzixMode* mode = ModeOfCode(code);
  if (mode == nullptr) {
    Log("Invalid Vuzix Linecode.\n");
    return false;
  }
  Image l, r;
  if (!Decode3DImage(copy, l, r, mode->layout, fast)) return false;
  if (mode->swapViews) std::swap(l, r);
  if (mode->halfWidth &&
      !(l.Scale(2 * l.Width(), l.Height(), fast) && r.Scale(2 * r.Width(), r.Height(), fast)))
    return false;
  left = std::move(l);
  right = std::move(r);
  return true;
}

bool VuzixCodeIsValid(const Image& picture) { return ModeOfCode(ReadLineCode(picture)) != nullptr; }

Status GenLineCode(int code, Image& target) {
  const char* rows = nullptr;
  for (const LineCodePattern& p : kLineCodes)
    if (p.code == code) rows = p.rows;
  if (rows == nullptr) {
    Log("Invalid linecode. GenLineCode\n");
    return Status::Error("Invalid linecode. GenLineCode");
  }
  const int n = static_cast<int>(std::strlen(rows));
  Image pattern;
  if (!pattern.CreateRGB(1, n)) return Status::Error("out of memory");
  for (int y = 0; y < n; ++y) {
    uint8_t* p = pattern.Row(y);
    p[0] = (rows[y] == 'r' || rows[y] == 'y') ? 255 : 0;
    p[1] = (rows[y] == 'g' || rows[y] == 'y') ? 255 : 0;
    p[2] = 0;
  }
  target = std::move(pattern);
  return Status::Ok();
}

std::vector<int> LineCodeValues() {
  std::vector<int> codes;
  for (const LineCodePattern& p : kLineCodes) codes.push_back(p.code);
  return codes;
}

}  // namespace vist
