// The layout table behind Encode3DImage and Decode3DImage: one row per
// stereo format ID, holding that layout's encoder and decoder.
#pragma once

#include "image/image.h"
#include "stereo/catalogue.h"

namespace vist {

// One encoding request after the common preparation (eyes swapped, views
// cropped to a common size and given the same channel count, except for
// the rows that opt out of cropping).
struct EncodeJob {
  const Image& left;
  const Image& right;
  Image& out;
  Image* outRight;  // null when the caller wants one picture only
  int id;
  bool fast;
  int boxWidth, boxHeight;
  // A layout whose aspect is not that of its output sets these.
  bool aspectSet = false;
  float aspect = 0.0f;
  const char* failure = nullptr;  // why the layout refused, when it says
};

using LayoutEncoder = bool (*)(EncodeJob& job);
// Writes both views or fails; the dispatcher hands it fresh targets.
using LayoutDecoder = bool (*)(const Image& source, Image& left, Image& right, bool fast);

struct StereoCodec {
  LayoutEncoder encode;  // null: not available in this build
  LayoutDecoder decode;
  bool cropToCommonSize;  // false for the layouts that pass views on as they are
  // The codec writes into the targets it is handed when ReuseTarget allows,
  // and fails only before writing; the dispatchers then hand it the caller's
  // previous pictures, so that a video does not allocate them per frame.
  bool reusesTargets = false;
  // The same for the encoder alone (its decoder makes pictures of its own).
  bool encoderReusesTargets = false;
};

// Makes `target` a w x h picture with the channels of `like`: keeps its
// buffer when it already is one, nobody else holds it and it is neither of
// the inputs (whose pixels it will be computed from); else gives it a new
// buffer. The pixels are undefined either way.
bool ReuseTarget(Image& target, const Image& like, int w, int h, const Image& inputA, const Image& inputB);

// Index = stereo format ID.
extern const StereoCodec kStereoCodecs[kNumStereoFormats];

// The geometric layouts (encoder.cpp, decoder.cpp).
bool EncodeParallel(EncodeJob& job);
bool EncodeCrossEyed(EncodeJob& job);
bool EncodeAboveBelow(EncodeJob& job);
bool EncodeInterlaced(EncodeJob& job);
bool EncodeVerticalInterlace(EncodeJob& job);
bool Encode2DLeft(EncodeJob& job);
bool Encode2DRight(EncodeJob& job);
bool EncodeDLP(EncodeJob& job);
bool EncodeSensio(EncodeJob& job);
bool EncodeIZ3D(EncodeJob& job);

bool DecodeParallel(const Image& source, Image& left, Image& right, bool fast);
bool DecodeCrossEyed(const Image& source, Image& left, Image& right, bool fast);
bool DecodeAboveBelow(const Image& source, Image& left, Image& right, bool fast);
bool DecodeInterlaced(const Image& source, Image& left, Image& right, bool fast);
bool DecodeVerticalInterlace(const Image& source, Image& left, Image& right, bool fast);
bool Decode2D(const Image& source, Image& left, Image& right, bool fast);
bool DecodeDLP(const Image& source, Image& left, Image& right, bool fast);
bool DecodeSensio(const Image& source, Image& left, Image& right, bool fast);
bool DecodeIZ3D(const Image& source, Image& left, Image& right, bool fast);

}  // namespace vist
