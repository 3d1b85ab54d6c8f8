// The X server's screen for the page-flip tests, kept apart from the tests
// because Xlib's macros (Status, None, Bool) collide with our names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vist::test {

// The pixels of a rectangle of the screen of `display`, as 0xRRGGBB.
std::vector<uint32_t> ScreenPixels(const std::string& display, int x, int y, int w, int h);
// Splits the screen into two monitors side by side: 1280 x 1024 at the
// origin (the main one) and 1024 x 768 to its right.
bool SplitIntoTwoMonitors(const std::string& display);

}  // namespace vist::test
