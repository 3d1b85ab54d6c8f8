// Where a picture lands in the display window, and the pixel transfer done
// in memory that the recording display draws with.
#include <gtest/gtest.h>

#include "display/placement.h"
#include "image/image.h"
#include "support/fixtures.h"

namespace vist {
namespace {

using test::Px;

struct PlaceCase {
  const char* what;
  int W, H, w, h, fit;
  float aspect;
  float zoomX, zoomY;
  int rasterX, rasterY;
};

// Expected values worked out by hand from the rules: fit keeps the shape
// `aspect` and centres the picture on the longer side; natural size centres
// it; the top row then moves down to an even window row.
const PlaceCase kPlaceCases[] = {
    // 1920 x 1080 on 1280 x 1024: display width 1920, sx 0.6667 < sy 0.9481,
    // centred vertically at 152, top row at 152 + 720.
    {"HD on SXGA, fit mode 0", 1280, 1024, 1920, 1080, 0, 16.0f / 9.0f, 2.0f / 3.0f, 2.0f / 3.0f, 0, 872},
    // Natural size: (1024 - 203) / 2 = 410, + 203 = 613, moved to 612.
    {"small, fit mode 0: natural size on an even row", 1280, 1024, 301, 203, 0, 301.0f / 203.0f, 1, 1, 489, 612},
    {"fits exactly, fit mode 0", 640, 480, 640, 480, 0, 4.0f / 3.0f, 1, 1, 0, 480},
    // sx 2 < sy 2.133: z 2, (1024 - 960) / 2 = 32 above, top row at 992.
    {"4:3 scaled up, letterboxed", 1280, 1024, 640, 480, 1, 4.0f / 3.0f, 2, 2, 0, 992},
    // sx 6.4 > sy 5.12: pillarboxed, (1280 - 1024) / 2 = 128 from the left.
    {"square scaled up, pillarboxed", 1280, 1024, 200, 200, 1, 1.0f, 5.12f, 5.12f, 128, 1024},
    // Shown at 2:1 though its pixels are 4:1: zoom x is half zoom y.
    {"aspect differs from the pixels", 800, 600, 400, 100, 1, 2.0f, 2, 4, 0, 500},
    // Any other mode is natural size, even when too big: (800 - 1000) / 2.
    {"fit mode 2 keeps natural size", 800, 600, 1000, 700, 2, 1.0f, 1, 1, -100, 650},
};

TEST(Placement, FollowsTheFitAndParityRules) {
  for (const PlaceCase& c : kPlaceCases) {
    SCOPED_TRACE(c.what);
    const Placement p = PlacePicture(c.W, c.H, c.w, c.h, c.fit, c.aspect);
    EXPECT_NEAR(p.zoomX, c.zoomX, 1e-4);
    EXPECT_NEAR(p.zoomY, c.zoomY, 1e-4);
    EXPECT_EQ(p.rasterX, c.rasterX);
    EXPECT_EQ(p.rasterY, c.rasterY);
    EXPECT_EQ(p.rasterY % 2, 0);
  }
}

// Window rows count from the bottom: a top row just below window row y is
// frame row (H - y) in a top-down picture.
TEST(Placement, MemoryTransferPutsPixelsWhereTheWindowWould) {
  const Image pic = test::MakeTexture(3, 2, 5);
  Image frame;
  ASSERT_TRUE(frame.CreateRGB(8, 6));

  // Natural size, top row below window row 4: frame rows 2 and 3, columns 2-4.
  ASSERT_TRUE(frame.SetColour(0, 0, 0));
  DrawPixelsInMemory(frame, pic, Placement{1, 1, 2, 4});
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x)
      for (int c = 0; c < 3; ++c) {
        const bool inside = x >= 2 && x < 5 && y >= 2 && y < 4;
        ASSERT_EQ(Px(frame, x, y, c), inside ? Px(pic, x - 2, y - 2, c) : 0) << x << "," << y;
      }

  // Zoom 2 from the top-left corner: every pixel a 2 x 2 block.
  ASSERT_TRUE(frame.SetColour(0, 0, 0));
  DrawPixelsInMemory(frame, pic, Placement{2, 2, 0, 6});
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(Px(frame, x, y, c), Px(pic, x / 2, y / 2, c)) << x << "," << y;
  EXPECT_EQ(Px(frame, 6, 0, 0), 0);
  EXPECT_EQ(Px(frame, 0, 4, 0), 0);

  // A picture partly off the window is cut at the edges, not moved.
  ASSERT_TRUE(frame.SetColour(0, 0, 0));
  DrawPixelsInMemory(frame, pic, Placement{1, 1, -1, 7});
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(Px(frame, 0, 0, c), Px(pic, 1, 1, c));
    EXPECT_EQ(Px(frame, 1, 0, c), Px(pic, 2, 1, c));
  }
}

TEST(Placement, LineCodeColumnSpansTheWindowFromTheTop) {
  // Four coloured rows, one pixel wide, over a window of 7 x 6; alpha dropped.
  const Image column = test::MakeImage(1, 4, 4, [](int, int y, int c) { return c == 3 ? 0 : (y + 1) * 40 + c; });
  Image frame;
  ASSERT_TRUE(frame.CreateRGB(7, 6));
  ASSERT_TRUE(frame.SetColour(0, 0, 0));
  DrawPixelsInMemory(frame, column, PlaceLineCode(7, 6));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 7; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(Px(frame, x, y, c), y < 4 ? (y + 1) * 40 + c : 0) << x << "," << y;
}

}  // namespace
}  // namespace vist
