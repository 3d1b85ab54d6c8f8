/*
 * Each function opens its own connection to the named display and closes it before returning; if
 * the display can't be opened, the caller gets an empty vector or false.
 */
#include "x_screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

namespace vist::test {

std::vector<uint32_t> ScreenPixels(const std::string& display, int x, int y, int w, int h) {
  std::vector<uint32_t> out;
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return out;
  if (XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                AllPlanes, ZPixmap)) {
    // Widening `w` first makes the product a size_t, so a large rectangle can't overflow int.
    out.reserve(static_cast<size_t>(w) * h);
    // Rows go top to bottom, so pixel (i, j) lands at index j * w + i. The mask drops whatever the
    // visual keeps above the low 24 bits.
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) out.push_back(static_cast<uint32_t>(XGetPixel(image, i, j)) & 0xFFFFFFu);
    XDestroyImage(image);
  }
  XCloseDisplay(d);
  return out;
}

bool SplitIntoTwoMonitors(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return false;
  Window root = DefaultRootWindow(d);
  // Zeroing leaves x and y at 0 and the output list empty, so neither monitor is tied to a
  // physical output.
  XRRMonitorInfo m{};
  m.name = XInternAtom(d, "MAIN", False);
  m.primary = True;
  m.width = 1280;
  m.height = 1024;
  m.mwidth = 340;
  m.mheight = 270;
  XRRSetMonitor(d, root, &m);
  m.name = XInternAtom(d, "SIDE", False);
  m.primary = False;
  // SIDE starts at the column where MAIN ends; y is still 0, so their top edges line up.
  m.x = 1280;
  m.width = 1024;
  m.height = 768;
  XRRSetMonitor(d, root, &m);
  // Waits until the server has handled both requests, so a caller can query the new layout
  // straight away.
  XSync(d, False);
  XCloseDisplay(d);
  return true;
}

}  // namespace vist::test
