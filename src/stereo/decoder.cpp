#include "image/image.h"
#include "platform/log.h"
#include "stereo/catalogue.h"
#include "stereo/stereo.h"

namespace vist {

namespace {

bool SideBySide(const Image& source, Image& left, Image& right, bool crossed) {
  const int c = source.Width() / 2, h = source.Height();
  Image a, b;
  if (!Image::CopyFromImagePart(source, a, c, h, 0, 0) || !Image::CopyFromImagePart(source, b, c, h, c, 0))
    return false;
  left = std::move(crossed ? b : a);
  right = std::move(crossed ? a : b);
  return true;
}

bool BothCopies(const Image& source, Image& left, Image& right) {
  Image a, b;
  if (!a.CopyFrom(source) || !b.CopyFrom(source)) return false;
  left = std::move(a);
  right = std::move(b);
  return true;
}

}  // namespace

bool Decode3DImage(const Image& source, Image& left, Image& right, int id, bool /*fast*/) {
  if (source.IsEmpty()) {
    Log("Unable to decode. Requires source image.\n");
    return false;
  }
  switch (id) {
    case kParallel: return SideBySide(source, left, right, false);
    case kCrossEyed: return SideBySide(source, left, right, true);
    case k2DLeft:
    case k2DRight: return BothCopies(source, left, right);
    default: break;
  }
  Log("Unknown 3D image type. - Decode3DImage.\n");
  return false;
}

}  // namespace vist
