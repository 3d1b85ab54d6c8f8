#include "image/imagefile.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "image/image.h"
#include "platform/log.h"

namespace vist {

bool LoadImage(const std::string& path, Image& target) {
  target.Release();
  GError* err = nullptr;
  GdkPixbuf* pb = gdk_pixbuf_new_from_file(path.c_str(), &err);
  if (pb == nullptr) {
    Log("Error opening file %s. %s. Image::LoadImage.\n", path.c_str(), err ? err->message : "unknown error");
    if (err) g_error_free(err);
    Log("Unable to open file %s.\n", path.c_str());
    return false;
  }
  target.Adopt(pb);
  Log("successfully opened file %s. BPP: %d. Image::LoadImage.\n", path.c_str(), target.BytesPerPixel());
  return true;
}

}  // namespace vist
