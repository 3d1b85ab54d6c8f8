// The library's exports over its one display.
#include "steadyview/flipper.h"
#include "steadyview/steadyview.h"

namespace {

// These exports turn C calls into calls on one process-wide window object, created on first use
// and closed by its destructor at exit. Pictures become checked views before they reach the
// window, which refuses them until a launch has succeeded.
steadyview::FlipWindow& Window() {
  static steadyview::FlipWindow window;
  return window;
}

bool Views(const unsigned char* left, const unsigned char* right, int width, int height, int stride,
           steadyview::BitmapView& l, steadyview::BitmapView& r) {
  return steadyview::MakeBitmapView(left, width, height, stride, l) &&
         steadyview::MakeBitmapView(right, width, height, stride, r);
}

}  // namespace

extern "C" {

// Blocks until the display thread is ready or has failed; false as well when a display already
// runs.
STEADYVIEW_API bool Launch(int width, int height, int fullScreen) {
  steadyview::LaunchSettings s;
  s.width = width;
  s.height = height;
  s.fullScreen = fullScreen != 0;
  return Window().Launch(s);
}

// Desktop mode skips the size check, because the size is read from the first display's desktop
// mode.
STEADYVIEW_API bool Launch2(void) {
  steadyview::LaunchSettings s;
  s.desktopMode = true;
  return Window().Launch(s);
}

STEADYVIEW_API bool PutImage(const unsigned char* pixels, int width, int height, int stride) {
  steadyview::BitmapView view;
  if (!steadyview::MakeBitmapView(pixels, width, height, stride, view)) return false;
  return Window().PutPictures(steadyview::FlipWindow::Put::Single, view, nullptr);
}

// The two pictures alternate, one per presented frame; a second-monitor picture from an earlier
// call is dropped.
STEADYVIEW_API bool PutImages(const unsigned char* left, const unsigned char* right, int width, int height,
                              int stride) {
  steadyview::BitmapView l, r;
  if (!Views(left, right, width, height, stride, l, r)) return false;
  return Window().PutPictures(steadyview::FlipWindow::Put::Pair, l, &r);
}

// Nothing alternates here: left stays on the main display, and right is copied for the other
// monitors.
STEADYVIEW_API bool PutImagesDual(const unsigned char* left, const unsigned char* right, int width, int height,
                                  int stride) {
  steadyview::BitmapView l, r;
  if (!Views(left, right, width, height, stride, l, r)) return false;
  return Window().PutPictures(steadyview::FlipWindow::Put::Dual, l, &r);
}

// Each bitmap brings its own size. A picture kept for the other monitors survives, hidden while
// the pair alternates.
STEADYVIEW_API bool PutBitmaps(const SteadyviewBitmap* left, const SteadyviewBitmap* right) {
  steadyview::BitmapView l, r;
  if (left == nullptr || right == nullptr ||
      !steadyview::MakeBitmapView(left->bits, left->width, left->height, left->stride, l) ||
      !steadyview::MakeBitmapView(right->bits, right->width, right->height, right->stride, r))
    return false;
  return Window().PutPictures(steadyview::FlipWindow::Put::PairKeepSecond, l, &r);
}

STEADYVIEW_API int GetEvent(void) { return Window().Events().Take(); }

STEADYVIEW_API void Clear(void) { Window().Clear(); }

// Waits for the display thread to end; false when none was running, for instance after the viewer
// closed it.
STEADYVIEW_API bool DisplayClose(void) { return Window().Close(); }

// The numbers are filled in even when the answer is false because no display runs.
STEADYVIEW_API bool Steadyview_GetStats(SteadyviewStats* stats) {
  if (stats == nullptr) return false;
  return Window().Stats(*stats);
}

STEADYVIEW_API const char* Steadyview_LastError(void) { return Window().LastFailure().c_str(); }

// Fails for surface 1 while a single picture is shown, since no right surface exists then.
STEADYVIEW_API bool Steadyview_ReadSurface(int which, unsigned int* out, unsigned long words) {
  return Window().ReadSurface(which, out, words);
}

}  // extern "C"
