/*
 * Checks the search for a vertical shift, the search for a rotation and the cropping of dark
 * borders against pictures whose right answer is known in advance. Input pairs are cut from one
 * taller texture or computed from a formula, then handed to the functions, which change both
 * images in place, so a test that needs the input afterwards copies it first. A fake host created
 * before the call records messages and progress and can cancel a search, while a log capture
 * collects the logged text. The video tests pass one state object through successive calls, so the
 * order of the frames decides whether a search runs.
 */
#include "processing/alignment/alignment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "image/imagefile.h"
#include "workflows/filter_dispatch.h"
#include "support/fake_host.h"
#include "support/fixtures.h"
#include "support/session.h"

namespace vist {
namespace {

using test::FakeHost;
using test::LogCapture;
using test::MakeImage;
using test::MakeTexture;
using test::SameBytes;

// Remembers the size of every progress window, not only the last.
class ProgressHost : public FakeHost {
 public:
  // The base is called first so that its own counters stay right. The default for w is repeated
  // because C++ takes default arguments from the static type, not from the overridden method.
  void ProgressStart(const std::string& task, int total, void* w = nullptr) override {
    FakeHost::ProgressStart(task, total, w);
    totals.push_back(total);
  }
  std::vector<int> totals;
};

// Cuts a full-width band starting at row `first`. A refused copy is reported by EXPECT_TRUE, since
// ASSERT_TRUE cannot be used in a function that returns a value.
Image Rows(const Image& src, int first, int count) {
  Image out;
  EXPECT_TRUE(Image::CopyFromImagePart(src, out, src.Width(), count, 0, first));
  return out;
}

Image Copy(const Image& src) {
  Image out;
  out.CopyFrom(src);
  return out;
}

// A textured picture given by a formula (seeded value noise on a lattice,
// interpolated bilinearly), so that a turned copy can be made from the
// formula itself instead of from the rotation under test.
class Lattice {
 public:
  // Takes the generator's raw output modulo 200, giving values from 30 to 229. The sequence of
  // mt19937 is fixed by the standard while the library's distributions are not, so a seed gives
  // the same picture with every standard library.
  Lattice(float spacing, uint32_t seed) : spacing_(spacing) {
    std::mt19937 rng(seed);
    for (auto& v : values_) v = static_cast<uint8_t>(30 + rng() % 200);
  }
  // Blends the four lattice points around the position. With spacing 4, x = 6 gives gx = 1.5 + 8 =
  // 9.5, so ix is 9, fx is 0.5 and columns 9 and 10 count half each.
  float operator()(float x, float y, int c) const {
    const float gx = x / spacing_ + kMargin, gy = y / spacing_ + kMargin;
    // The upper limit kSize - 2 keeps ix + 1 inside the table. Together with the clamped fractions
    // below, a position beyond the lattice repeats the edge value instead of reading out of
    // bounds.
    const int ix = std::clamp(static_cast<int>(std::floor(gx)), 0, kSize - 2);
    const int iy = std::clamp(static_cast<int>(std::floor(gy)), 0, kSize - 2);
    const float fx = std::clamp(gx - ix, 0.0f, 1.0f), fy = std::clamp(gy - iy, 0.0f, 1.0f);
    auto at = [&](int i, int j) { return static_cast<float>(values_[(j * kSize + i) * 3 + c]); };
    return at(ix, iy) * (1 - fx) * (1 - fy) + at(ix + 1, iy) * fx * (1 - fy) + at(ix, iy + 1) * (1 - fx) * fy +
           at(ix + 1, iy + 1) * fx * fy;
  }

 private:
  // The margin shifts the origin 8 cells inwards, because a turned picture also samples at
  // negative coordinates. At spacing 4 that leaves 32 pixels to the left of and above the picture
  // before the edge value repeats.
  static constexpr int kSize = 512, kMargin = 8;
  float spacing_;
  std::vector<uint8_t> values_ = std::vector<uint8_t>(kSize * kSize * 3);
};

// The lattice picture turned clockwise by `degrees` about the canvas centre
// (the rotation's own convention: whole-pixel centre (W-1)/2, (H-1)/2).
Image Turned(const Lattice& f, int w, int h, float degrees) {
  const float t = degrees * 3.14159265f / 180.0f;
  // The division is done on integers before the conversion to float: a width of 320 gives 159, not
  // 159.5. A half-pixel difference here would displace the expected picture against the rotated
  // one.
  const float cx = (w - 1) / 2, cy = (h - 1) / 2;
  return MakeImage(w, h, 3, [&](int x, int y, int c) {
    const float v = x - cx, a = y - cy;
    // Each output pixel looks backwards for its source, so the result has no holes. At 90 degrees
    // a pixel 10 to the right of the centre reads the source 10 above it, which is a clockwise
    // turn.
    const float sx = cx + v * std::cos(t) + a * std::sin(t);
    const float sy = cy + a * std::cos(t) - v * std::sin(t);
    return static_cast<uint8_t>(f(sx, sy, c));
  });
}

// The check inside matters because callers mostly test for an upper limit, which the starting
// value of -1 would satisfy if the comparison failed.
float Mean(const Image& a, const Image& b) {
  float m = -1;
  EXPECT_TRUE(MeanAbsDifference(a, b, m));
  return m;
}

// The right view is the left one moved down by `shift` rows (or up, when
// negative); both are 400 rows high, taken from one taller texture.
struct ShiftedPair {
  Image left, right;
};
// The base must have at least height + |shift| rows. With shift 6 the left view starts at row 6
// and the right at row 0, so row y of the left equals row y + 6 of the right; with -6 the roles
// are swapped.
ShiftedPair SplitShifted(const Image& base, int height, int shift) {
  ShiftedPair p;
  p.left = Rows(base, shift > 0 ? shift : 0, height);
  p.right = Rows(base, shift > 0 ? 0 : -shift, height);
  return p;
}
// Asks for |shift| extra rows so that both cuts fit: two views of 400 rows shifted by 6 come from
// a texture of 406.
ShiftedPair MakeShifted(int width, int height, int shift, uint32_t seed = 7) {
  return SplitShifted(MakeTexture(width, height + std::abs(shift), seed), height, shift);
}

// Both signs are tried because the sign decides which view loses its top rows. For 6 the right
// drops its first six rows and the left its last six, leaving 394 in each.
TEST(AutoVerticalAlign, FindsTheShiftExactlyAndKeepsTheMatchingRows) {
  for (int shift : {6, -6}) {
    SCOPED_TRACE(shift);
    ShiftedPair p = MakeShifted(300, 400, shift);
    Image left0 = Copy(p.left), right0 = Copy(p.right);
    ProgressHost host;
    EXPECT_EQ(AutoVerticalAlign(p.left, p.right, false, false), shift);
    ASSERT_EQ(p.left.Height(), 394);
    ASSERT_EQ(p.right.Height(), 394);
    // The shifted view keeps rows 6.., the other rows 0..393.
    const Image& moved = shift > 0 ? right0 : left0;
    const Image& kept = shift > 0 ? left0 : right0;
    EXPECT_TRUE(SameBytes(shift > 0 ? p.right : p.left, Rows(moved, 6, 394)));
    EXPECT_TRUE(SameBytes(shift > 0 ? p.left : p.right, Rows(kept, 0, 394)));
    // Exact equality is possible because both views come from one texture and the alignment crops
    // without resampling.
    EXPECT_TRUE(SameBytes(p.left, p.right));
    EXPECT_EQ(host.totals, std::vector<int>{100});  // radius 400 / 8 = 50
    // One step is reported for each offset tried, and the number of offsets is twice the radius: 2
    // * 50 = 100.
    EXPECT_EQ(host.steps.size(), 100u);
    EXPECT_EQ(host.progressTask, "Aligning images");
    EXPECT_EQ(host.progressEnds, 1);
    EXPECT_EQ(host.messages, std::vector<std::string>{"Offset is " + std::to_string(shift) + ".\n"});
  }
}

// Equal seeds give equal pixels, so the best offset is zero and neither picture may lose a row.
TEST(AutoVerticalAlign, IdenticalPicturesAreAlreadyAligned) {
  Image left = MakeTexture(200, 150, 3), right = MakeTexture(200, 150, 3);
  Image left0 = Copy(left);
  FakeHost host;
  EXPECT_EQ(AutoVerticalAlign(left, right, false, false), 0);
  EXPECT_EQ(host.messages, std::vector<std::string>{"Images were already aligned."});
  EXPECT_TRUE(SameBytes(left, left0));
  EXPECT_TRUE(SameBytes(right, left0));
}

TEST(AutoVerticalAlign, TallPairIsSearchedCoarseThenFine) {
  // Nearest-neighbour copies keep only every 2.25th row, so the picture
  // needs texture coarser than a pixel for the coarse search to see.
  ShiftedPair p = SplitShifted(Turned(Lattice(6, 11), 1440, 1090, 0), 1080, 10);
  ProgressHost host;
  // The reduction from 1080 to 480 rows turns a shift of 10 into about 4.4 rows, which no whole
  // offset matches. An offset of 4 there stands for 9 full-size rows, so the exact answer has to
  // come from the fine search.
  EXPECT_EQ(AutoVerticalAlign(p.left, p.right, false, false), 10);
  // Coarse on 480-row copies (radius 60), fine around the scaled-up answer
  // with radius (int)(1080 / 480) * 2 + 2 = 6.
  EXPECT_EQ(host.totals, (std::vector<int>{120, 12}));
  EXPECT_EQ(p.left.Height(), 1070);
  EXPECT_EQ(p.left.Width(), 1440);
  EXPECT_TRUE(SameBytes(p.left, p.right));
}

TEST(AutoVerticalAlign, QuietShowsNothingAndCancelKeepsTheBestSoFar) {
  ShiftedPair p = MakeShifted(200, 160, 6);
  {
    // The braces end this host's life before the next one is created, so the two never exist
    // together.
    FakeHost host;
    EXPECT_EQ(AutoVerticalAlign(p.left, p.right, true, false), 6);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.progressStarts, 0);
  }
  // A fresh pair is needed because the call above has already cropped and aligned the first one.
  ShiftedPair q = MakeShifted(200, 160, 6);
  FakeHost host;
  host.cancelAfter = 3;  // offsets -20, -19, -18 only
  const int found = AutoVerticalAlign(q.left, q.right, false, false);
  // The true shift of 6 is not reached in three steps, so just the range of tried offsets can be
  // checked. The radius is 160 / 8 = 20, which makes -20 the first offset.
  EXPECT_GE(found, -20);
  EXPECT_LE(found, -18);
  EXPECT_EQ(host.steps.size(), 3u);
  EXPECT_EQ(host.progressEnds, 1);
  // A cancelled search still applies its best offset: -19, for instance, would leave 141 rows.
  EXPECT_EQ(q.left.Height(), 160 - std::abs(found));
}

TEST(AutoVerticalAlign, DifferentPixelSizesCannotBeCorrelatedEvenWhenQuiet) {
  // The last argument is the number of channels, so the pixels take 3 bytes on the left and 4 on
  // the right.
  Image left = MakeTexture(64, 48, 1, 3), right = MakeTexture(64, 48, 1, 4);
  Image left0 = Copy(left), right0 = Copy(right);
  FakeHost host;
  LogCapture log;
  EXPECT_EQ(AutoVerticalAlign(left, right, true, false), 0);
  // The return value 0 also means "already aligned", so the message is what tells the caller of a
  // failure, and it appears although quiet is set.
  EXPECT_EQ(host.messages, std::vector<std::string>{"Unable to correlate images."});
  EXPECT_TRUE(log.Contains("Images need to have same BPP.\n"));
  EXPECT_TRUE(SameBytes(left, left0));
  EXPECT_TRUE(SameBytes(right, right0));
}

TEST(AutoVerticalAlign, VideoReusesTheOffsetBetweenKeyframes) {
  AlignVideoState state;
  ProgressHost host;
  LogCapture log;
  // First frame: no previous frame, so a keyframe; the search runs.
  ShiftedPair f1 = MakeShifted(240, 200, 6);
  // The second frame is derived from copies taken before the first call, because that call crops
  // f1 in place.
  Image nextLeft = Copy(f1.left), nextRight = Copy(f1.right);
  EXPECT_EQ(AutoVerticalAlign(f1.left, f1.right, false, true, state), 6);
  EXPECT_EQ(host.progressStarts, 1);
  EXPECT_FALSE(log.Contains("Keyframe"));

  // Second frame differs by a mean of 4 from the first: no search, the
  // stored offset is applied.
  for (Image* img : {&nextLeft, &nextRight})
    for (int y = 0; y < img->Height(); ++y)
      for (int i = 0; i < img->Width() * 3; ++i) img->Row(y)[i] = static_cast<uint8_t>(img->Row(y)[i] + 4);
  // Expected result of applying 6 without a search: the left keeps rows 0 to 193 and the right
  // rows 6 to 199.
  Image expectLeft = Rows(nextLeft, 0, 194), expectRight = Rows(nextRight, 6, 194);
  EXPECT_EQ(AutoVerticalAlign(nextLeft, nextRight, false, true, state), 6);
  // An unchanged count proves that no second search window was opened.
  EXPECT_EQ(host.progressStarts, 1);
  EXPECT_TRUE(SameBytes(nextLeft, expectLeft));
  EXPECT_TRUE(SameBytes(nextRight, expectRight));
  EXPECT_EQ(host.messages.back(), "Offset is 6.\n");

  // A new scene is a keyframe again and is searched afresh.
  Image sceneLeft = MakeTexture(240, 200, 99), sceneRight = MakeTexture(240, 200, 99);
  EXPECT_EQ(AutoVerticalAlign(sceneLeft, sceneRight, false, true, state), 0);
  EXPECT_EQ(host.progressStarts, 2);
  EXPECT_TRUE(log.Contains("Keyframe: "));
  // A keyframe replaces the stored offset even when the new one is zero. Keeping 6 would shift the
  // following frames of the aligned scene.
  EXPECT_EQ(state.offset, 0);
}

TEST(AutoRotate, FindsAThreeDegreeTurnAndSplitsItBetweenTheViews) {
  const int w = 320, h = 240;
  const Lattice texture(4, 21);
  Image left = Turned(texture, w, h, 0), right = Turned(texture, w, h, 3);
  ProgressHost host;
  LogCapture log;
  const float angle = AutoRotate(left, right, false, false);
  // The tolerance equals one step of the fine search.
  EXPECT_NEAR(angle, 3.0f, 0.1f);
  // Coarse search (quiet, 1-degree steps) found 3, the fine search 40 steps of 0.1.
  EXPECT_TRUE(log.Contains("Offset is 3 degrees.\n"));
  EXPECT_TRUE(log.Contains("Number of expected steps: 90\n"));
  // The quiet coarse search opens no progress window, which leaves the fine one as the single
  // entry; its 40 steps of 0.1 span 4 degrees.
  EXPECT_EQ(host.totals, std::vector<int>{40});
  ASSERT_EQ(host.messages.size(), 1u);
  // Searching backwards from position 0 makes rfind a test for the prefix. The rest of the text
  // depends on the angle found, which need not be exactly 3.
  EXPECT_EQ(host.messages[0].rfind("Offset is ", 0), 0u);
  // Left turned by about +1.5 degrees, right by about -1.5: both now show
  // the picture turned by 1.5 (sampled in the middle, away from black corners).
  Image half = Turned(texture, w, h, 1.5f);
  Image midLeft = Rows(left, 60, 120), midRight = Rows(right, 60, 120), midHalf = Rows(half, 60, 120);
  Image cl, cr, ch;
  // Keeps columns 60 to 259 of rows 60 to 179, a central 200x120 part of the 320x240 picture.
  ASSERT_TRUE(Image::CopyFromImagePart(midLeft, cl, 200, 120, 60, 0));
  ASSERT_TRUE(Image::CopyFromImagePart(midRight, cr, 200, 120, 60, 0));
  ASSERT_TRUE(Image::CopyFromImagePart(midHalf, ch, 200, 120, 60, 0));
  // A small mean difference is allowed because the rotated views are interpolated from pixels
  // while the reference comes straight from the formula.
  EXPECT_LT(Mean(cl, ch), 1.5f);
  EXPECT_LT(Mean(cr, ch), 1.5f);
}

TEST(AutoRotate, AnAngleBelowTheStepIsAlreadyAligned) {
  const Lattice texture(4, 22);
  Image left = Turned(texture, 200, 150, 0), right = Turned(texture, 200, 150, 0.04f);
  Image left0 = Copy(left), right0 = Copy(right);
  FakeHost host;
  // The turn of 0.04 degrees is under half of the 0.1 step, so zero is the nearest angle. The
  // result must be exactly zero and the pictures stay unresampled.
  EXPECT_EQ(AutoRotate(left, right, false, false), 0.0f);
  EXPECT_EQ(host.messages, std::vector<std::string>{"Images were already aligned."});
  EXPECT_TRUE(SameBytes(left, left0));
  EXPECT_TRUE(SameBytes(right, right0));
}

TEST(AutoRotate, VideoTurnsLaterFramesByTheStoredAngle) {
  AlignVideoState state;
  FakeHost host;
  const Lattice texture(4, 23);
  Image left = Turned(texture, 160, 120, 0), right = Turned(texture, 160, 120, 3);
  Image left2 = Copy(left), right2 = Copy(right);
  const float angle = AutoRotate(left, right, true, true, state);
  EXPECT_NEAR(angle, 3.0f, 0.1f);
  EXPECT_EQ(state.angle, angle);
  // The same pictures again: not a keyframe, turned by the stored angle
  // without a search, giving the keyframe's own result.
  LogCapture log;
  EXPECT_EQ(AutoRotate(left2, right2, true, true, state), angle);
  // The capture was created after the keyframe call, so the lines logged by that search cannot be
  // mistaken for a second one.
  EXPECT_FALSE(log.Contains("Number of expected steps"));
  EXPECT_TRUE(SameBytes(left2, left));
  EXPECT_TRUE(SameBytes(right2, right));
}

TEST(Borders, FindAndCropLetterboxAndBlackPictures) {
  struct Case {
    const char* name;
    int w, h, firstBright, lastBright;  // bright rows, -1 for none
    // In these cases the crop starts at the first multiple of 8 beyond top and ends before the
    // last multiple of 8 not above bottom. For the letterbox 140 gives 144 and 939 gives 936,
    // hence 792 rows; for the black picture 0 gives 8 and 100 gives 96, hence 88.
    int top, bottom, cropFirst, cropRows;
  } cases[] = {
      {"letterbox 1920x1080", 1920, 1080, 140, 939, 140, 939, 144, 792},
      {"all black", 64, 100, -1, -1, 0, 100, 8, 88},
      {"one bright row", 64, 100, 30, 30, 30, 100, 32, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image texture = MakeTexture(c.w, c.h, 5);
    Image left = MakeImage(c.w, c.h, 3, [&](int x, int y, int ch) -> uint8_t {
      // Bright rows are raised to at least 30 and dark ones held at 3, well on either side of the
      // limit of 20. With -1 for both ends no row qualifies as bright.
      return y >= c.firstBright && y <= c.lastBright ? std::max<uint8_t>(test::Px(texture, x, y, ch), 30) : 3;
    });
    Image right = Copy(left), original = Copy(left);
    Borders b = FindBorders(left);
    EXPECT_EQ(b.top, c.top);
    EXPECT_EQ(b.bottom, c.bottom);
    LogCapture log;
    CropBorders(left, right, false);
    char line[80];
    // The log counts the bottom border from the lower edge, so 939 of 1080 is printed as 141, and
    // a bottom equal to the height as 0.
    std::snprintf(line, sizeof line, "Left Borders: Top %d, Bottom %d\n", c.top, c.h - c.bottom);
    EXPECT_TRUE(log.Contains(line)) << log.text;
    std::snprintf(line, sizeof line, "Right Borders: Top %d, Bottom %d\n", c.top, c.h - c.bottom);
    EXPECT_TRUE(log.Contains(line)) << log.text;
    EXPECT_TRUE(SameBytes(left, Rows(original, c.cropFirst, c.cropRows)));
    EXPECT_TRUE(SameBytes(right, left));
  }
}

TEST(Borders, RowBrightnessIsTheIntegerMeanOfRGBAbove20) {
  // Row 1 averages exactly 20 (not above), row 2 averages 21; alpha is ignored.
  Image img = MakeImage(3, 4, 4, [](int x, int y, int c) -> uint8_t {
    if (c == 3) return 255;
    if (y == 1) return c == 0 && x == 0 ? 60 : 0;
    if (y == 2) return c == 0 && x == 0 ? 63 : 0;
    return 0;
  });
  Borders b = FindBorders(img);
  EXPECT_EQ(b.top, 2);
  // A bright row found from the top does not also set the bottom, which stays at the picture
  // height.
  EXPECT_EQ(b.bottom, 4);
  Image tiny = MakeTexture(16, 12, 2), other;
  Image tiny0 = Copy(tiny);
  LogCapture log;
  // With 12 rows the start moves up to 8 and the end comes down to 8 as well. The copy is refused,
  // and the picture must survive that refusal unchanged.
  CropBorders(tiny, other, true);  // rows 8..7: nothing to keep
  EXPECT_TRUE(log.Contains("Requested portion is greater than source image. CopyFromImagePart.\n"));
  EXPECT_TRUE(SameBytes(tiny, tiny0));
  EXPECT_TRUE(other.IsEmpty());
}

TEST(RealPhotoPair, AlignmentImprovesTheMatch) {
  const std::string l = test::TestDataPath("real/photo_left.jpg"), r = test::TestDataPath("real/photo_right.jpg");
  // Without the photo files the test is skipped rather than failed.
  if (l.empty() || r.empty()) GTEST_SKIP() << "real photo pair not available";
  Image left, right;
  ASSERT_TRUE(LoadImage(l, left));
  ASSERT_TRUE(LoadImage(r, right));
  FakeHost host;
  const float before = Mean(left, right);
  const int offset = AutoVerticalAlign(left, right, true, false);
  const float afterShift = Mean(left, right);
  const float angle = AutoRotate(left, right, true, false);
  const float afterTurn = Mean(left, right);
  RecordProperty("offset", offset);
  RecordProperty("angle", std::to_string(angle));
  // The exact answer for a photo is unknown, so these are limits of plausibility; the improvement
  // itself is measured by the means below.
  EXPECT_LT(std::abs(offset), 40);
  EXPECT_LT(std::fabs(angle), 5.0f);
  EXPECT_LE(afterShift, before);
  // Turning resamples both pictures, so half a grey level of loss is tolerated.
  EXPECT_LE(afterTurn, afterShift + 0.5f);
  EXPECT_TRUE(host.messages.empty());
}

TEST(AlignmentDispatch, CatalogueIdsRunTheAlignment) {
  // This host outlives the three blocks, so the closing check that no message appeared covers all
  // of them.
  FakeHost host;
  {
    ShiftedPair p = MakeShifted(200, 160, 6);
    // The filter is chosen by its number and runs quietly; 160 rows less the shift of 6 leave 154.
    test::RunFilter(p.left, p.right, 4, true, false, 0);
    EXPECT_EQ(p.left.Height(), 154);
    EXPECT_TRUE(SameBytes(p.left, p.right));
  }
  {
    const Lattice texture(4, 24);
    Image left = Turned(texture, 160, 120, 0), right = Turned(texture, 160, 120, 3);
    Image left0 = Copy(left);
    LogCapture log;
    test::RunFilter(left, right, 27, true, false, 0);
    EXPECT_FALSE(SameBytes(left, left0));
    EXPECT_TRUE(log.Contains("Offset is 3 degrees.\n")) << log.text;
  }
  {
    // Rows 20 to 49 are bright: the start moves from 20 to 24 and the end from 49 down to 48,
    // which leaves 24 rows.
    Image left = MakeImage(32, 64, 3, [](int, int y, int) -> uint8_t { return y >= 20 && y < 50 ? 200 : 0; });
    Image right = Copy(left);
    test::RunFilter(left, right, 14, true, false, 0);
    EXPECT_EQ(left.Height(), 24);  // rows 24..47
    EXPECT_EQ(right.Height(), 24);
  }
  EXPECT_TRUE(host.messages.empty());
}

}  // namespace
}  // namespace vist
