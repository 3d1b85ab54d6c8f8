#include "stereo/layouts.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <utility>

#include "depth/tiles.h"
#include "platform/log.h"
#include "stereo/anaglyph.h"
#include "stereo/stereo.h"
#include "stereo/vuzix.h"

namespace vist {

namespace {

template <bool Grey, int Kind>
bool EncodeAnaglyph(EncodeJob& job) {
  return Encode3DAnaglyph(job.left, job.out, job.right, Grey, Kind);
}

template <bool Grey, int Kind>
bool DecodeAnaglyph(const Image& source, Image& left, Image& right, bool) {
  return Decode3DAnaglyph(source, left, right, Grey, Kind);
}

bool EncodeVuzixLayout(EncodeJob& job) { return VuzixEncode(job.left, job.out, job.right, job.id, job.fast); }

// The anaglyph rows differ between encoding and decoding only for "Magenta
// Green Anaglyph", which is encoded grey but decoded in colour.
constexpr StereoCodec kGreyRow = {EncodeAnaglyph<true, kRedCyan>, DecodeAnaglyph<true, kRedCyan>, true, true};
constexpr StereoCodec kColourRow = {EncodeAnaglyph<false, kRedCyan>, DecodeAnaglyph<false, kRedCyan>, true, true};
constexpr StereoCodec kYellowRow = {EncodeAnaglyph<false, kYellowBlue>, DecodeAnaglyph<false, kYellowBlue>, true, true};
constexpr StereoCodec kGreyYellowRow = {EncodeAnaglyph<true, kYellowBlue>, DecodeAnaglyph<true, kYellowBlue>, true, true};
constexpr StereoCodec kMagentaGreenRow = {EncodeAnaglyph<true, kMagentaGreen>, DecodeAnaglyph<false, kMagentaGreen>,
                                       true, true};
constexpr StereoCodec kVuzixRow = {EncodeVuzixLayout, VuzixDecode, true};
// Rows whose codecs live with the depth engine ("WOWvx", "Eight Tile",
// "Nine Tile").
template <bool (*Encode)(const Image&, const Image&, Image&)>
bool EncodeWithDepth(EncodeJob& job) {
  return Encode(job.left, job.right, job.out);
}
template <bool (*Decode)(const Image&, Image&, Image&)>
bool DecodeWithDepth(const Image& source, Image& left, Image& right, bool) {
  return Decode(source, left, right);
}

}  // namespace

const StereoCodec kStereoCodecs[kNumStereoFormats] = {
    /* 0 Parallel */ {EncodeParallel, DecodeParallel, true, true},
    /* 1 Cross Eyed */ {EncodeCrossEyed, DecodeCrossEyed, true, true},
    /* 2 Above/Below */ {EncodeAboveBelow, DecodeAboveBelow, true, false, true},
    /* 3 Grey Anaglyph */ kGreyRow,
    /* 4 Colour Anaglyph */ kColourRow,
    /* 5 Interlaced */ {EncodeInterlaced, DecodeInterlaced, true, false, true},
    /* 6 Yellow Anaglyph */ kYellowRow,
    /* 7 Vertical Interlace */ {EncodeVerticalInterlace, DecodeVerticalInterlace, true},
    /* 8 2D Left */ {Encode2DLeft, Decode2D, false},
    /* 9 2D Right */ {Encode2DRight, Decode2D, false},
    /* 10 Grey Yellow Anaglyph */ kGreyYellowRow,
    /* 11 DLP 3D */ {EncodeDLP, DecodeDLP, true, false, true},
    /* 12 WOWvx */ {EncodeWithDepth<EncodeWOWvx>, DecodeWithDepth<DecodeWOWvx>, true},
    /* 13 SBS/Sensio */ {EncodeSensio, DecodeSensio, true},
    /* 14 Magenta Green Anaglyph */ kMagentaGreenRow,
    /* 15 Eight Tile */ {EncodeWithDepth<EncodeEightTile>, DecodeWithDepth<DecodeEightTile>, true},
    /* 16 Nine Tile */ {EncodeWithDepth<EncodeNineTile>, DecodeWithDepth<DecodeNineTile>, true},
    /* 17 Vuzix */ kVuzixRow,
    /* 18 iZ3D */ {EncodeIZ3D, DecodeIZ3D, true},
    /* 19-27 Vuzix variants: the code in the picture names the layout */
    kVuzixRow, kVuzixRow, kVuzixRow, kVuzixRow, kVuzixRow, kVuzixRow, kVuzixRow, kVuzixRow, kVuzixRow,
};

bool HasStereoCodec(int id) {
  return id >= 0 && id < kNumStereoFormats && kStereoCodecs[id].encode != nullptr &&
         kStereoCodecs[id].decode != nullptr;
}

namespace {

// Crops both views to their common size, each crop centred in its own view,
// and gives the right view the left view's channel count so that every
// layout can copy bytes between them.
bool PrepareCommonSize(Image& left, Image& right) {
  const int w = std::min(left.Width(), right.Width()), h = std::min(left.Height(), right.Height());
  for (Image* v : {&left, &right}) {
    if (v->Width() == w && v->Height() == h) continue;
    Image cropped;
    if (!Image::CopyFromImagePart(*v, cropped, w, h, (v->Width() - w) / 2, (v->Height() - h) / 2)) return false;
    *v = std::move(cropped);
  }
  if (left.BytesPerPixel() != right.BytesPerPixel()) {
    Image converted;
    if (!converted.CopyFrom(right)) return false;
    if (!(left.BytesPerPixel() == 4 ? converted.AddAlpha() : converted.RemoveAlpha())) return false;
    right = std::move(converted);
  }
  return true;
}

constexpr const char* kUnknownType = "Unknown 3D image type. - Decode3DImage.";
void LogUnknownType() { Log("%s\n", kUnknownType); }

bool SoleHolder(const Image& img) {
  return img.Pixbuf() != nullptr && G_OBJECT(img.Pixbuf())->ref_count == 1;
}

// Moves the caller's previous picture into a codec's target when the codec
// can write into it; `from` keeps it otherwise.
void OfferTarget(bool reuses, Image& from, Image& target, const Image& input) {
  if (reuses && &from != &input && from.Pixbuf() != input.Pixbuf() && SoleHolder(from))
    target = std::move(from);
}

// A failed codec wrote nothing into what it was offered: the caller's
// picture goes back to the caller as it was.
void ReturnTarget(Image& target, Image& to, GdkPixbuf* offered) {
  if (offered != nullptr && target.Pixbuf() == offered) to = std::move(target);
}

}  // namespace

bool ReuseTarget(Image& target, const Image& like, int w, int h, const Image& inputA, const Image& inputB) {
  GdkPixbuf* pb = target.Pixbuf();
  if (pb != nullptr && pb != inputA.Pixbuf() && pb != inputB.Pixbuf() && SoleHolder(target) &&
      target.Width() == w && target.Height() == h && target.BytesPerPixel() == like.BytesPerPixel())
    return true;
  return target.CreateCompatible(like, w, h);
}

Status Encode3DImage(float& aspect, const Image& left, Image& out, Image* outRight, const Image& right, int id,
                     bool fast, int boxWidth, int boxHeight, bool swap) {
  if (left.IsEmpty() || right.IsEmpty()) {
    Log("Unable to decode. Requires two source images.\n");
    return Status::Error("Unable to decode. Requires two source images.");
  }
  if (id >= kFirstDisplayType && id <= kLastDisplayType) {
    bool displaySwaps = false;
    id = DisplayImageFormat(id, &displaySwaps);
    swap = swap != displaySwaps;
  }
  if (id < 0 || id >= kNumStereoFormats || kStereoCodecs[id].encode == nullptr) {
    LogUnknownType();
    return Status::Error(kUnknownType);
  }
  const StereoCodec& codec = kStereoCodecs[id];
  // Shared handles: the caller's images stay as they are even when out or
  // outRight is one of them.
  Image l, r;
  Image::ShareImage(swap ? right : left, l);
  Image::ShareImage(swap ? left : right, r);
  if (codec.cropToCommonSize && !PrepareCommonSize(l, r))
    return Status::Error("the two views have no common size to encode");
  Image o, o2;
  // l and r hold references on the inputs, so an `out` that is one of them
  // is never offered.
  OfferTarget(codec.reusesTargets || codec.encoderReusesTargets, out, o, l);
  GdkPixbuf* offered = o.Pixbuf();
  EncodeJob job{l, r, o, outRight ? &o2 : nullptr, id, fast, boxWidth, boxHeight};
  if (!codec.encode(job) || o.IsEmpty()) {
    ReturnTarget(o, out, offered);
    return Status::Error(job.failure != nullptr ? job.failure : "the pair could not be encoded in this layout");
  }
  aspect = job.aspectSet ? job.aspect : static_cast<float>(o.Width()) / static_cast<float>(o.Height());
  out = std::move(o);
  if (outRight && !o2.IsEmpty()) *outRight = std::move(o2);
  return Status::Ok();
}

namespace {

// A width x height window on source's pixels from column x: a picture of
// its own (rows at the source's stride) that holds a reference on the
// source's buffer. Only read through: writing into it writes the source.
bool Window(const Image& source, int x, int width, int height, Image& window) {
  GdkPixbuf* pb = gdk_pixbuf_new_subpixbuf(source.Pixbuf(), x, 0, width, height);
  window.Adopt(pb);
  return pb != nullptr;
}

}  // namespace

Status Convert3DImage(float& aspect, const Image& source, int from, Image& out, Image* outRight, int to, bool fast,
                      bool swap) {
  Image l, r;
  if ((from == kParallel || from == kCrossEyed) && !source.IsEmpty() && source.Width() >= 2) {
    const int c = source.Width() / 2, h = source.Height();
    if (!Window(source, from == kParallel ? 0 : c, c, h, l) || !Window(source, from == kParallel ? c : 0, c, h, r))
      return Status::Error("the picture could not be split as this layout");
  } else if (const Status decoded = Decode3DImage(source, l, r, from, fast); !decoded) {
    return decoded;
  }
  if (const Status encoded = Encode3DImage(aspect, l, out, outRight, r, to, fast, 0, 0, swap); !encoded)
    return encoded;
  // Every encoder writes pictures of its own; should one ever hand on an
  // input, the caller still gets a picture that is not a window.
  for (Image* p : {&out, outRight}) {
    if (p == nullptr || p->IsEmpty() || (p->Pixbuf() != l.Pixbuf() && p->Pixbuf() != r.Pixbuf())) continue;
    Image copy;
    if (!copy.CopyFrom(*p)) return Status::Error("the pair could not be encoded in this layout");
    *p = std::move(copy);
  }
  return Status::Ok();
}

Status Decode3DImage(const Image& source, Image& left, Image& right, int id, bool fast) {
  if (source.IsEmpty()) {
    Log("Unable to decode. Requires source image.\n");
    return Status::Error("Unable to decode. Requires source image.");
  }
  if (id < 0 || id >= kNumStereoFormats || kStereoCodecs[id].decode == nullptr) {
    LogUnknownType();
    return Status::Error(kUnknownType);
  }
  Image l, r;
  const StereoCodec& codec = kStereoCodecs[id];
  OfferTarget(codec.reusesTargets, left, l, source);
  OfferTarget(codec.reusesTargets, right, r, source);
  GdkPixbuf* offeredLeft = l.Pixbuf();
  GdkPixbuf* offeredRight = r.Pixbuf();
  if (!codec.decode(source, l, r, fast)) {
    ReturnTarget(l, left, offeredLeft);
    ReturnTarget(r, right, offeredRight);
    if (VuzixCodeOfID(id) >= 0 && !VuzixCodeIsValid(source)) return Status::Error("Invalid Vuzix Linecode.");
    return Status::Error("the picture could not be split as this layout");
  }
  left = std::move(l);
  right = std::move(r);
  return Status::Ok();
}

}  // namespace vist
