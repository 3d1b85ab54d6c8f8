// Depth-image rendering, tiles, depth cues, stereograms, layouts, repair.
#include <gtest/gtest.h>

#include <random>

#include "depth/depth_cue.h"
#include "depth/render.h"
#include "depth/repair.h"
#include "depth/tiles.h"
#include "stereo/catalogue.h"
#include "stereo/stereo.h"
#include "support/fake_host.h"
#include "support/fixtures.h"

namespace vist {
namespace {

using test::MakeImage;
using test::MakeTexture;
using test::Px;

// The level is narrowed to a byte, so v must lie in 0..255. As a depth map the result gives one
// uniform shift, which the tests can predict by hand.
Image Flat(int w, int h, int v) {
  return MakeImage(w, h, 3, [=](int, int, int) { return static_cast<uint8_t>(v); });
}

// At magnitude 1 the shifts asserted in these tests span a tenth of the width either way, 200
// columns here. Level 127 sits just under the middle: 200 x (0.5 - 127/255) = 0.39, too little to
// reach the next column.
TEST(Make3D, MidGreyDepthMovesPixelsLessThanHalfAPixel) {
  Image img = MakeTexture(1000, 12, 3), depth = Flat(1000, 12, 127), out;
  Make3DSettings s;
  s.magnitude = 1.0f;
  Make3D(img, out, depth, s, false, true);
  // t = x + 0.39: each column keeps its own source pixel (the outermost
  // columns meet the edge picture's border effects).
  for (int y = 2; y < 10; ++y)
    for (int x = 2; x < 997; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_NEAR(Px(out, x, y, c), Px(img, x, y, c), 1) << x;
}

TEST(Make3D, BlackDepthShiftsRightAndFillsTheLeftStrip) {
  const int w = 500;
  Image img = MakeTexture(w, 20, 4), depth = Flat(w, 20, 0), out;
  Make3DSettings s;
  s.magnitude = 0.2f;
  Make3D(img, out, depth, s, false, true);
  // Black gives the full shift to the right, 0.1 x 500 x 0.2 = 10 columns.
  const int shift = w / 50;  // 0.04 W - 0.02 W
  for (int y = 2; y < 18; ++y) {
    for (int x = shift + 1; x < w - 2; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_NEAR(Px(out, x, y, c), Px(img, x - shift, y, c), 1);
    // Nothing in the source maps to these ten columns, so their exact colour is left open; the sum
    // over the channels only has to show that they did not stay black.
    for (int x = 0; x < shift; ++x) ASSERT_GT(Px(out, x, y, 0) + Px(out, x, y, 1) + Px(out, x, y, 2), 0) << x;
  }
}

// A red square near (white depth) on a blue background.
struct SquareScene {
  Image img, depth;
  // The argument is the depth level around the square, which itself stays at 255. It sets how far
  // the two drift apart and so how wide the hole is.
  SquareScene(int background) {
    img = MakeImage(200, 100, 3, [](int x, int y, int c) {
      const bool in = x >= 60 && x < 100 && y >= 30 && y < 70;
      return static_cast<uint8_t>(in ? (c == 0 ? 250 : 0) : (c == 2 ? 240 : 0));
    });
    // The rectangle has to match the one in the colour picture above, otherwise red pixels would
    // move with the background's depth.
    depth = MakeImage(200, 100, 3, [=](int x, int y, int) {
      return static_cast<uint8_t>(x >= 60 && x < 100 && y >= 30 && y < 70 ? 255 : background);
    });
  }
};

TEST(Make3D, HoleBehindNearSquareIsFilledFromTheBackground) {
  SquareScene scene(0);
  Image out;
  Make3DSettings s;
  s.magnitude = 1.0f;
  Make3D(scene.img, out, scene.depth, s, false, true);
  // The square moves left by c = 20, the background right by 20: a hole of
  // 40 columns (80..119) opens at the square's right edge.
  for (int y = 36; y < 64; ++y) {
    // Two sources land on column 45: the square's column 65 moved left by 20 and the background's
    // column 25 moved right by 20. The nearer one has to win.
    EXPECT_GT(Px(out, 45, y, 0), 200) << "square overwrites the background at its left edge";
    // Four columns at each end of the hole are skipped, where the blending at its borders may mix
    // colours.
    for (int x = 84; x < 116; ++x) {
      ASSERT_LT(Px(out, x, y, 0), 10) << x << "," << y << " red leaked into the hole";
      ASSERT_GT(Px(out, x, y, 2), 200) << x << "," << y;
    }
  }
}

// Depth 150 moves the background left by 40 x (150/255 - 0.5) = 3.5 columns while the square moves
// left by 20, so the hole is much narrower than with a black background.
TEST(Make3D, BackgroundLevelLeavesDeepBoundedHolesBlack) {
  SquareScene scene(150);
  for (int level : {100, 255}) {
    Image out;
    Make3DSettings s;
    s.magnitude = 1.0f;
    s.backgroundLevel = static_cast<uint8_t>(level);
    Make3D(scene.img, out, scene.depth, s, false, true);
    // Hole 80..95: its right boundary has depth 150.
    for (int y = 36; y < 64; ++y)
      for (int x = 84; x < 92; ++x) {
        // The boundary depth 150 lies above level 100, so that hole must stay black; no byte
        // exceeds 255, so with that level the same hole must be filled.
        if (level == 100) ASSERT_EQ(Px(out, x, y, 2), 0) << x;
        else ASSERT_GT(Px(out, x, y, 2), 200) << x;
      }
  }
}

// Runs both settings of the last flag on equal input and demands identical accumulators, so a
// change to either form that alters a single value shows here.
TEST(FillBlanks, FastFormGivesTheReferenceAccumulators) {
  std::mt19937 rng(3);
  for (int trial = 0; trial < 4; ++trial) {
    const int w = 61 + trial * 17, h = 23 + trial * 5;
    // Odd trials use four channels and even ones three, and the sizes run from 61 x 23 to 112 x
    // 38, so row lengths and pixel strides vary too.
    Image img = MakeTexture(w, h, rng(), trial % 2 ? 4 : 3);
    std::vector<uint8_t> blob(static_cast<size_t>(w) * h);
    for (auto& b : blob) b = rng() % 6 == 0 ? 255 : 40;
    // Each random value covers a block 5 columns wide and 4 rows high. About one block in six is
    // near (255) over a ground of 40, which opens many holes of different widths.
    Image depth = MakeImage(w, h, 3, [&](int x, int y, int) { return blob[(y / 4) * w + x / 5]; });
    Make3DSettings s;
    s.magnitude = 1.5f;
    // Trial 2 alone lowers the level to 100, between the two depths 40 and 255, so the rule that
    // leaves holes black is compared as well.
    s.backgroundLevel = trial == 2 ? 100 : 255;
    RenderBuffers a, b;
    WarpToBuffers(img, depth, s, a);
    // FillBlanks works on the buffers in place, so each form needs its own warp of the same input.
    WarpToBuffers(img, depth, s, b);
    FillBlanks(a, s.backgroundLevel, false);
    FillBlanks(b, s.backgroundLevel, true);
    EXPECT_EQ(a.colour, b.colour);
    EXPECT_EQ(a.weight, b.weight);
  }
}

TEST(Make3DWrapper, TileImageSizes) {
  Image img = MakeTexture(640, 480, 1), depth = Flat(640, 480, 127);
  // Three tiles of 640 make 1920 columns. Nine tiles need three full rows, 3 x 480 = 1440; eight
  // need 8/3 of a tile height, 1280.
  for (auto [mode, height] : {std::pair{kEightTileMode, 1280}, std::pair{kNineTileMode, 1440}}) {
    Make3DSettings s;
    s.magnitude = 0.0f;  // every view is the picture itself: quick
    s.mode = mode;
    Image out;
    ASSERT_TRUE(Make3D_Wrapper(img, out, depth, s, true, true));
    EXPECT_EQ(out.Width(), 1920);
    EXPECT_EQ(out.Height(), height);
  }
}

TEST(Make3DWrapper, UnknownModeIsLoggedAndChangesNothing) {
  test::LogCapture log;
  Image img = MakeTexture(20, 10, 1), depth = Flat(20, 10, 9), out;
  Make3DSettings s;
  s.mode = 5;
  EXPECT_FALSE(Make3D_Wrapper(img, out, depth, s, true, true));
  EXPECT_TRUE(out.IsEmpty());
  EXPECT_TRUE(log.Contains("Unknown 3D output type. Make3D_Wrapper."));
}

// The second image goes in as the depth map and comes back as the tile picture, 3 x 60 columns
// wide. Tiles count from 0, so index 8 is the bottom right one.
TEST(Make3DEntry, NineTilesWithP2ZeroPutTheUnshiftedPictureBottomRight) {
  Image left = MakeTexture(60, 40, 2), right = Flat(60, 40, 200);
  Image original;
  original.CopyFrom(left);
  Make3DEntry(left, right, 0.5f, 255, 0, kNineTileMode, true, true);
  ASSERT_EQ(right.Width(), 180);
  Image tile;
  ASSERT_TRUE(CutTile(right, 9, 8, tile));
  EXPECT_TRUE(test::SameBytes(tile, original));
  EXPECT_TRUE(test::SameBytes(left, original));  // the left image stays
}

// Each view filled with its own number and row index, to read placements.
Image View(int i, int w, int h) {
  // Channel 0 is at least 1, so a view can be told from the black ground, and at most 161 for view
  // 8. The other channels hold the row, which fits a byte for heights up to 256.
  return MakeImage(w, h, 3, [=](int, int y, int c) { return static_cast<uint8_t>(c == 0 ? i * 20 + 1 : y); });
}

TEST(Tiles, EightTilePlacementAndCutAgree) {
  const int w = 64, h = 48, o = 16;
  Image out;
  out.CreateRGB(3 * w, 128);
  out.SetColour(0, 0, 0);
  for (int i = 0; i < 8; ++i) PlaceTile(View(i, w, h), out, i, 8, false);
  // The last strip is only 2h/3 = 32 rows high, so views 6 and 7 are split. View 6 has rows 16..47
  // in the left column and rows 0..15 at the top of the middle one; view 7 has rows 0..31 in the
  // right column and rows 32..47 below view 6's piece.
  struct Where {
    int x, y, view, row;
  } probes[] = {{0, 0, 0, 0},           {w + 5, h + 7, 4, 7},       {5, 2 * h, 6, o},
                {w + 5, 2 * h, 6, 0},   {2 * w + 5, 2 * h, 7, 0},   {w + 5, 2 * h + o, 7, 2 * o},
                {w + 5, 2 * h + 2 * o - 1, 7, 3 * o - 1}};
  for (const Where& p : probes) {
    EXPECT_EQ(Px(out, p.x, p.y, 0), p.view * 20 + 1) << p.x << "," << p.y;
    EXPECT_EQ(Px(out, p.x, p.y, 1), p.row) << p.x << "," << p.y;
  }
  // Cutting has to undo that split: tiles 6 and 7 come back whole only if both of their pieces are
  // joined in the right order.
  for (int k = 0; k < 8; ++k) {
    Image tile;
    ASSERT_TRUE(CutTile(out, 8, k, tile));
    EXPECT_TRUE(test::SameBytes(tile, View(k, w, h))) << k;
  }
}

TEST(Tiles, DecodersGiveTheFirstTwoTilesAtFullSize) {
  for (int n : {8, 9}) {
    const int w = 64, h = 48;
    Image pic;
    pic.CreateRGB(3 * w, n == 9 ? 3 * h : 128);
    for (int i = 0; i < n; ++i) PlaceTile(View(i, w, h), pic, i, n, false);
    Image l, r;
    ASSERT_TRUE(n == 9 ? DecodeNineTile(pic, l, r) : DecodeEightTile(pic, l, r));
    EXPECT_EQ(l.Width(), pic.Width());
    EXPECT_EQ(l.Height(), pic.Height());
    // In the undecoded picture this point lies in the centre tile, view 4, and would read 81. The
    // values 1 and 21 show that views 0 and 1 were enlarged over the whole area.
    EXPECT_EQ(Px(l, 100, 60, 0), 1);
    EXPECT_EQ(Px(r, 100, 60, 0), 21);
  }
}

TEST(Tiles, WOWvxEncodesViewBesideDepthAndDecodesTheViewBack) {
  Image left = MakeTexture(160, 120, 5), right = MakeTexture(160, 120, 5), out;
  ASSERT_TRUE(EncodeWOWvx(left, right, out));
  ASSERT_EQ(out.Width(), 320);
  ASSERT_EQ(out.Height(), 120);
  Image half;
  Image::CopyFromImagePart(out, half, 160, 120, 0, 0);
  EXPECT_TRUE(test::SameBytes(half, left));
  // Identical views: a mid-grey depth map in the right half.
  EXPECT_NEAR(Px(out, 240, 60, 0), 127, 1);
  Image l, r;
  test::LogCapture log;
  ASSERT_TRUE(DecodeWOWvx(out, l, r));
  EXPECT_TRUE(test::SameBytes(l, left));
  EXPECT_EQ(r.Width(), 160);
  EXPECT_TRUE(log.Contains("Decoding WOWvx format.\n"));
}

// A third of 1920 x 1080 is a tile of 640 x 360. The height of 960 is 8/3 x 360, the eight-tile
// layout; nine tiles would give 1080.
TEST(Tiles, InterpolateWithTileSizeZeroUsesAThirdOfThePicture) {
  Image left = MakeTexture(1920, 1080, 8), right = MakeTexture(1920, 1080, 8);
  InterpolateTiles(left, right, 0, 0, false, true, true);
  EXPECT_EQ(right.Width(), 1920);
  EXPECT_EQ(right.Height(), 960);
}

TEST(DepthCue, PushesThePictureBehindTheScreen) {
  test::FakeHost host;
  Image left = MakeTexture(1000, 10, 2), right, original;
  original.CopyFrom(left);
  DepthCue(left, right, false, false);
  ASSERT_EQ(left.Width(), 975);
  ASSERT_EQ(right.Width(), 975);
  // Original column 25 appears at column 0 on the left and column 25 on the right. A point lying
  // further right for the right eye is seen behind the screen.
  EXPECT_EQ(Px(left, 0, 5, 1), Px(original, 25, 5, 1));
  EXPECT_EQ(Px(right, 0, 5, 1), Px(original, 0, 5, 1));
  Image empty, r2;
  DepthCue(empty, r2, false, false);
  // Exactly one message also shows that the earlier call with a picture raised none.
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], "There must be an image in the left pane. Use the 'Open 2D Image' button.");
}

TEST(LandscapeDepth, HorizonAndRamp) {
  test::LogCapture log;
  const int h = 80;
  Image pic = MakeImage(30, h, 3, [](int, int y, int) { return static_cast<uint8_t>(y < 30 ? 220 : 40); }), d;
  LandscapeDepth(pic, d);
  EXPECT_TRUE(log.Contains("Horizon: 30\n"));
  EXPECT_EQ(Px(d, 4, 30, 0), 0);
  EXPECT_EQ(Px(d, 4, 10, 2), 0);
  // The ramp runs from 0 at the horizon towards 255 at the bottom: 255 / 50 x 49 = 249.9, cut to
  // 249 in the last row.
  EXPECT_EQ(Px(d, 4, h - 1, 1), static_cast<int>(255.0f / (h - 30) * (h - 1 - 30)));
  Image uniform = Flat(30, h, 90), d2;
  LandscapeDepth(uniform, d2);
  // With no edge to find, the horizon falls back to half the height, 80 / 2 = 40.
  EXPECT_TRUE(log.Contains("Horizon: 40\n"));
}

TEST(PortraitDepth, DarkFigureOnLightGroundStaysWhite) {
  Image pic = MakeImage(80, 80, 3, [](int x, int y, int) {
    const int dx = x - 40, dy = y - 45;
    // The figure is a disc of radius 20 (400 = 20 x 20) around (40, 45). The probes below take its
    // centre and two points well outside it.
    return static_cast<uint8_t>(dx * dx + dy * dy < 400 ? 30 : 230);
  });
  Image d;
  PortraitDepth(pic, d, true);
  EXPECT_GT(Px(d, 40, 45, 0), 200);
  EXPECT_LT(Px(d, 5, 5, 0), 30);
  EXPECT_LT(Px(d, 75, 40, 0), 30);
  // No edges inside the picture: every row is blackened from the right. (The
  // edge picture marks the first and last rows of any picture, so the
  // bottom row keeps some white and the matching spreads it a little.)
  Image plain = Flat(40, 60, 120), d2;
  PortraitDepth(plain, d2, true);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(Px(d2, x, y, 0), 0) << x << "," << y;
}

TEST(RandomDotStereogram, RepeatableDotsShiftedByDepth) {
  Image depth = Flat(600, 600, 0), left, right;
  right.CopyFrom(depth);
  // The second image is the depth map on entry and holds the right view afterwards; the first
  // starts empty and receives the dot pattern's view.
  RandomDotStereogram(left, right, true, 0.2f, 255);
  ASSERT_EQ(left.Width(), 600);
  Image pattern = DotPattern();
  EXPECT_TRUE(test::SameBytes(pattern, DotPattern()));
  // Dots of 2 x 2 pixels.
  for (int y = 0; y < 600; y += 2)
    for (int x = 0; x < 600; x += 2) ASSERT_EQ(Px(left, x, y, 0), Px(left, x + 1, y + 1, 0));
  // A uniform depth map: the right view is the pattern shifted uniformly.
  const int shift = 600 / 50;
  int same = 0, total = 0;
  for (int y = 4; y < 596; ++y)
    for (int x = shift + 2; x < 590; ++x, ++total) same += std::abs(Px(right, x, y, 0) - Px(left, x - shift, y, 0)) <= 1;
  // Three per cent of the pixels may differ, which leaves room for local rendering effects while a
  // wrong shift would still fail on random dots.
  EXPECT_GT(same, total * 97 / 100);
}

TEST(RepairColourAnaglyphs, RedCyanPairGetsBothViewsColoured) {
  test::LogCapture log;
  Image scene = MakeTexture(160, 80, 6);
  Image left = MakeImage(160, 80, 3, [&](int x, int y, int c) { return c == 0 ? Px(scene, x, y, 0) : 0; });
  Image right = MakeImage(160, 80, 3, [&](int x, int y, int c) { return c == 0 ? 0 : Px(scene, x, y, c); });
  // The flags come in left and right pairs for red, green and blue: red is present on the left
  // only, green and blue on the right only. No channel is in both views, hence no matching
  // channels in the log.
  const float flags[6] = {1, 0, 0, 1, 0, 1};
  RepairColourAnaglyphs(left, right, flags, true, false);
  EXPECT_FALSE(log.Contains("Matching colour channels found."));
  long leftGB = 0, rightR = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 160; ++x) {
      leftGB += Px(left, x, y, 1) + Px(left, x, y, 2);
      rightR += Px(right, x, y, 0);
    }
  // Both sums start at zero in the input, so a mean above 20 per pixel can only come from colour
  // carried over from the other view.
  EXPECT_GT(leftGB, 160L * 80 * 20);
  EXPECT_GT(rightR, 160L * 80 * 20);
}

TEST(RepairColourAnaglyphs, FullColourLeftLeavesItAndRecoloursTheRight) {
  Image left = MakeTexture(120, 60, 7);
  Image right = MakeImage(120, 60, 3, [&](int x, int y, int c) { return c == 0 ? 0 : Px(left, x, y, c); });
  Image before;
  before.CopyFrom(left);
  // Only the right view's red is missing. Green and blue are present in both views, so the
  // matching channels are reported this time.
  const float flags[6] = {1, 0, 1, 1, 1, 1};
  test::LogCapture log;
  RepairColourAnaglyphs(left, right, flags, false, true);
  EXPECT_TRUE(log.Contains("Matching colour channels found.\n"));
  long rightR = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 120; ++x) rightR += Px(right, x, y, 0);
  EXPECT_GT(rightR, 120L * 60 * 20);
}

}  // namespace
}  // namespace vist

namespace vist {
namespace {

// The stereo roads reach the depth layouts.
TEST(DepthLayouts, EncodeAndDecodeDispatchForWOWvxAndTiles) {
  // WOWvx doubles the width, while the tile layouts keep the picture's width with tiles of 40 x
  // 30: eight give a height of 8/3 x 30 = 80, nine give 90.
  struct Case {
    int id, outW, outH;
  } cases[] = {{kWOWvx, 240, 90}, {kEightTile, 120, 80}, {kNineTile, 120, 90}};
  Image left = test::MakeTexture(120, 90, 3), right = test::MakeTexture(120, 90, 3);
  for (const Case& k : cases) {
    Image out, l, r;
    float aspect = 0;
    ASSERT_TRUE(Encode3DImage(aspect, left, out, nullptr, right, k.id, true)) << k.id;
    EXPECT_EQ(out.Width(), k.outW) << k.id;
    EXPECT_EQ(out.Height(), k.outH) << k.id;
    ASSERT_TRUE(Decode3DImage(out, l, r, k.id, true)) << k.id;
    // A WOWvx view is half of the encoded picture, whereas the tile decoders enlarge a tile to the
    // encoded picture's full width.
    EXPECT_EQ(l.Width(), k.id == kWOWvx ? 120 : out.Width());
  }
}

}  // namespace
}  // namespace vist
