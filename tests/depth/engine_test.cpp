// The depth engine: block scores, passes, depth maps, warps, reuse, stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "depth/depth_engine.h"
#include "depth/sad.h"
#include "support/fake_host.h"
#include "support/fixtures.h"

namespace vist {
namespace {

using test::MakeImage;
using test::MakeTexture;
using test::Px;

// The right view of a picture shifted `shift` pixels to the left (the pixels
// that enter at the right edge are fresh texture).
Image ShiftedLeft(const Image& src, int shift, uint32_t seed = 99) {
  Image fresh = MakeTexture(src.Width(), src.Height(), seed, src.BytesPerPixel());
  return MakeImage(src.Width(), src.Height(), src.BytesPerPixel(), [&](int x, int y, int c) {
    // Source column x + shift lands in column x, so a point at x in src is found at x - shift
    // here. With width 400 and shift 10, column 389 shows source column 399 and column 390 is the
    // first fresh one.
    return x + shift < src.Width() ? Px(src, x + shift, y, c) : Px(fresh, x, y, c);
  });
}

// One run's request together with the engine that keeps its maps, pass sizes and search levels.
// The tests read results from both after RunDepthEngine returns.
struct EngineRun {
  Functions engine;
  CDMS request;
};

// Stores addresses, not copies: a and b must outlive the run. With kDepthMapMethod the depth map
// is written into b, so a test that needs the original view afterwards has to copy it first.
void Prepare(EngineRun& run, Image& a, Image& b, int method, int type) {
  run.request.imageA = &a;
  run.request.imageB = &b;
  run.request.method = method;
  run.request.algorithmType = type;
}

// The vector kernel against the byte-wise sum: lengths around every vector
// width and its tails, unaligned starts, differences of both signs and the
// largest (255) one.
TEST(BlockScore, SadKernelSumsEveryByteOfAnyLength) {
  std::mt19937 rng(11);
  // The furthest read is b at 7 + 2 + 383 = 392 bytes, within the 400.
  std::vector<uint8_t> a(400), b(400);
  for (auto& v : a) v = rng() & 255;
  for (auto& v : b) v = rng() & 255;
  a[130] = 0, b[130] = 255;
  for (int n : {0, 1, 15, 16, 17, 31, 32, 33, 45, 63, 64, 65, 90, 127, 128, 129, 200, 383})
    for (int off : {0, 1, 7}) {
      uint64_t want = 0;
      // The bytes are promoted to int before the subtraction, so a negative difference reaches abs
      // intact instead of wrapping.
      for (int i = 0; i < n; ++i) want += static_cast<uint64_t>(std::abs(a[off + i] - b[off + 2 + i]));
      // The extra 2 on b gives the two inputs different alignments, as happens when a block is
      // compared with a shifted one.
      EXPECT_EQ(depthkernel::Sad(a.data() + off, b.data() + off + 2, n), want) << n << " " << off;
    }
}

TEST(BlockScore, MeanAbsoluteDifferenceOverBytesInsideBothPictures) {
  Image a = MakeImage(6, 4, 3, [](int, int, int) { return 10; });
  Image b = MakeImage(6, 4, 3, [](int x, int, int) { return x == 0 ? 200 : 13; });
  // Row 0 and byte 0 never count, and the block's last row is left out:
  // rows 1..2 of a 6x4 block; the first pixel of each row keeps only bytes 1, 2.
  const float expected = (2 * (190 + 190 + 15 * 3)) / static_cast<float>(2 * 17);
  // Each of the two rows adds 190 + 190 + 45 = 425 over 17 bytes, so the expected mean is 850 / 34
  // = 25. A score of -1 stands for no bytes to compare, which a real mean can't be.
  EXPECT_FLOAT_EQ(BlockScoreReference(a, b, 0, 0, 6, 4, 0, 0), expected);
  EXPECT_FLOAT_EQ(BlockScoreReference(a, b, 0, 0, 6, 4, 6, 0), -1.0f);   // wholly outside
  EXPECT_FLOAT_EQ(BlockScoreReference(a, b, 0, 0, 6, 4, 0, -3), -1.0f);  // only row 0 overlaps
}

TEST(DepthEngine, IdenticalViewsGiveUniformMidGrey) {
  test::FakeHost host;
  Image a = MakeTexture(120, 80, 3), b;
  b.CopyFrom(a);
  EngineRun run;
  Prepare(run, a, b, kDepthMapMethod, 1);
  ASSERT_TRUE(RunDepthEngine(run.request, run.engine, true));
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(Px(b, x, y, c), 127) << x << "," << y;
  // Identical views match with no difference at zero shift, so the average is exactly 0 and needs
  // no tolerance.
  EXPECT_EQ(run.request.averageScore, 0.0);
}

TEST(DepthEngine, TenPixelShiftOn400WideGives159) {
  Image a = MakeTexture(400, 160, 5), b = ShiftedLeft(a, 10);
  EngineRun run;
  Prepare(run, a, b, kDepthMapMethod, 1);
  RunDepthEngine(run.request, run.engine, true);
  // 80 is twice the search distance of 40, a tenth of the width. 10 / 80 + 0.5 = 0.625, times 255
  // is 159.375, cut to 159.
  const int expected = static_cast<int>((10.0 / 80 + 0.5) * 255);
  ASSERT_EQ(expected, 159);
  int off = 0;
  // The borders are left out: columns 0 to 9 of a have their match at x - 10, outside b.
  for (int y = 8; y < 150; ++y)
    for (int x = 16; x < 380; ++x) off += Px(b, x, y, 0) != expected;
  EXPECT_EQ(off, 0);
}

TEST(DepthEngine, PassCountsAndBlockSizes) {
  struct Case {
    int w, h;
    std::vector<int> sizes;
  } cases[] = {{1000, 600, {1000, 500, 250, 125, 62, 31, 15}}, {15, 40, {15}}, {64, 16, {64, 32, 16, 8}}};
  // The block size starts at the width and is halved, rounding down, until it is below 16: 31
  // gives 15 and ends, 16 still gives 8. A picture 15 wide therefore gets a single pass.
  for (const Case& k : cases) {
    Image a = MakeTexture(k.w, k.h, 2), b;
    b.CopyFrom(a);
    EngineRun run;
    Prepare(run, a, b, kMapsOnly, 0);
    RunDepthEngine(run.request, run.engine, true);
    EXPECT_EQ(run.engine.passBlockSizes, k.sizes) << k.w;
    // Progress ends half a last block short of the height: 600 - 15 / 2 = 593 for the first case,
    // 16 - 8 / 2 = 12 for the last.
    EXPECT_EQ(run.request.progress, k.h - k.sizes.back() / 2);
  }
}

TEST(DepthEngine, StopDuringFirstPassStillWritesItsDepthMap) {
  test::FakeHost host;
  host.cancelAfter = 1;
  Image a = MakeTexture(400, 120, 7), b = ShiftedLeft(a, 10);
  EngineRun run;
  Prepare(run, a, b, kDepthMapMethod, 1);
  // A stopped run reports false although b already holds a usable map, so false must not be read
  // as "b is unchanged".
  EXPECT_FALSE(RunDepthEngine(run.request, run.engine, false));
  // Only the first pass, with one block as wide as the picture, is on record; the 200-pixel pass
  // was not entered.
  EXPECT_EQ(run.engine.passBlockSizes, std::vector<int>{400});
  EXPECT_EQ(host.progressTask, "Creating depthmap");
  EXPECT_EQ(host.progressTotal, 120);
  EXPECT_EQ(host.progressEnds, 1);
  // One whole-picture block: every pixel carries the one shift found.
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) ASSERT_EQ(Px(b, x, y, 0), 159);
}

TEST(DepthEngine, WorkerRunWithoutStopMatchesQuietRun) {
  test::FakeHost host;
  Image a = MakeTexture(200, 90, 8), b = ShiftedLeft(a, 6);
  Image a2, b2;
  // Both runs overwrite their second picture, so each needs its own pair with the same bytes.
  a2.CopyFrom(a);
  b2.CopyFrom(b);
  EngineRun quiet, shown;
  Prepare(quiet, a, b, kDepthMapMethod, 1);
  Prepare(shown, a2, b2, kDepthMapMethod, 1);
  EXPECT_TRUE(RunDepthEngine(quiet.request, quiet.engine, true));
  EXPECT_TRUE(RunDepthEngine(shown.request, shown.engine, false));
  EXPECT_TRUE(test::SameBytes(b, b2));
  // Two runs but one start: the quiet run must not touch the host's progress display.
  EXPECT_EQ(host.progressStarts, 1);
  ASSERT_FALSE(host.steps.empty());
  EXPECT_EQ(host.steps.back(), 90 - 6);  // blocks 200, 100, 50, 25, 12; then f = 6
}

TEST(DepthEngine, ReuseStartsAtQuarterWidthFromPreviousMaps) {
  test::LogCapture log;
  Image a = MakeTexture(256, 64, 4), b = ShiftedLeft(a, 5);
  // The engine is declared outside the loop because reuse lives on the maps it keeps from the run
  // before. Pictures and request are made afresh each time.
  Functions engine;
  for (int run = 0; run < 2; ++run) {
    Image a1, b1;
    a1.CopyFrom(a);
    b1.CopyFrom(b);
    CDMS req;
    req.imageA = &a1;
    req.imageB = &b1;
    req.method = kMapsOnly;
    req.algorithmType = 1;
    req.reuse = true;
    RunDepthEngine(req, engine, true);
    // The first run has no earlier maps and starts at the full 256 columns even though reuse is
    // set; the second starts at 256 / 4 = 64.
    EXPECT_EQ(engine.passBlockSizes.front(), run == 0 ? 256 : 64);
  }
  EXPECT_TRUE(log.Contains("Updated search fraction: "));
  // Largest motion 5 of 256 columns, x 1.1, clamped to at least 0.01.
  EXPECT_NEAR(engine.searchFraction, std::max(0.01f, 5.0f / 256 * 1.1f), 0.03f);
  // Reuse may adjust the negligible level too, but must not leave it under 7, the default.
  EXPECT_GE(engine.negligibleLevel, 7.0f);
}

TEST(DepthEngine, WarpMovesColoursAlongTheMatches) {
  test::LogCapture log;
  Image a = MakeTexture(160, 60, 11), b = ShiftedLeft(a, 8);
  // Columns 8 apart differ by 24 (modulo 256) in this pattern, so a warp that moved nothing would
  // be noticed.
  Image colours = MakeImage(160, 60, 3, [](int x, int y, int c) { return (x * 3 + y + c * 50) & 255; });
  for (bool keep : {true, false}) {
    Image a1, b1, d;
    a1.CopyFrom(a);
    b1.CopyFrom(b);
    // d starts as a copy of the colours, so a pixel the warp leaves alone still shows its own
    // colour; that is what keepUnmatched is checked against.
    d.CopyFrom(colours);
    EngineRun run;
    Prepare(run, a1, b1, kWarpMethod, 0);
    // The matches come from a1 and b1, while the colours are taken from imageC and written to
    // imageD.
    run.request.imageC = &colours;
    run.request.imageD = &d;
    run.request.keepUnmatched = keep;
    RunDepthEngine(run.request, run.engine, true);
    for (int y = 4; y < 56; ++y)
      for (int x = 20; x < 150; ++x) ASSERT_EQ(Px(d, x, y, 1), Px(colours, x - 8, y, 1));
    // The first columns match outside B: kept in place or blanked.
    EXPECT_EQ(Px(d, 2, 30, 0), keep ? Px(colours, 2, 30, 0) : 0);
  }
  EXPECT_TRUE(log.Contains("Blanking.\n"));
}

TEST(DepthEngine, UnknownTypeAndMethodAreLoggedAndSurvived) {
  test::LogCapture log;
  Image a = MakeTexture(40, 20, 1), b;
  b.CopyFrom(a);
  Image before;
  before.CopyFrom(b);
  EngineRun run;
  // Method 9 and type 7 are both unknown. One run has to log both messages and still leave b byte
  // for byte as it was.
  Prepare(run, a, b, 9, 7);
  RunDepthEngine(run.request, run.engine, true);
  EXPECT_TRUE(log.Contains("*** warning. Unsupported algorithm type 7 in CreateDepthMapFromStereoStripWork().\n"));
  EXPECT_TRUE(log.Contains("*** Invalid depthmap method. CreateDepthMapFromStereoStripWork().\n"));
  EXPECT_TRUE(test::SameBytes(before, b));
}

TEST(DepthEngine, ErrorImageCarriesTheErrorMap) {
  Image a = MakeTexture(50, 30, 3), b = ShiftedLeft(a, 3), err;
  EngineRun run;
  // With kMapsOnly the engine's maps are the result; the error picture is an extra output,
  // starting empty and sized by the run.
  Prepare(run, a, b, kMapsOnly, 0);
  run.request.errorImage = &err;
  RunDepthEngine(run.request, run.engine, true);
  ASSERT_EQ(err.Width(), 50);
  ASSERT_EQ(err.BytesPerPixel(), 3);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 50; ++x) ASSERT_EQ(Px(err, x, y, 2), run.engine.errorMap[y * 50 + x]);
}

// The vectorised row-parallel search against the plain one, on awkward
// sizes, both channel counts and every search pattern.
TEST(DepthEngine, FastSearchGivesTheReferenceMapsAndScores) {
  std::mt19937 rng(17);
  struct Case {
    int w, h, channels, type, shift;
  } cases[] = {{97, 41, 3, 0, 4}, {131, 67, 4, 1, 9}, {83, 59, 3, 2, 6}, {77, 53, 3, 3, 3}, {300, 20, 3, 1, 12}};
  for (const Case& k : cases) {
    Image a = MakeTexture(k.w, k.h, rng(), k.channels), b = ShiftedLeft(a, k.shift, rng());
    // Noise growing from left to right puts the scores of matching blocks on
    // both sides of the negligible level.
    std::vector<int> noise(static_cast<size_t>(k.w) * k.h * k.channels);
    // The noise is drawn before the picture is made, so it does not depend on the order in which
    // MakeImage visits the pixels.
    for (auto& n : noise) n = static_cast<int>(rng() % 1000);
    b = MakeImage(k.w, k.h, k.channels, [&](int x, int y, int c) {
      const int amplitude = x * 24 / k.w;
      // The remainder spreads the noise over -amplitude to +amplitude. For amplitude 10, a draw of
      // 500 gives 500 % 21 - 10 = 7; at the left edge the amplitude is 0 and the pixel stays as it
      // is.
      const int n = noise[(static_cast<size_t>(y) * k.w + x) * k.channels + c] % (2 * amplitude + 1) - amplitude;
      return std::clamp(Px(b, x, y, c) + n, 0, 255);
    });
    // 2: almost every block is searched; 7 (the default): many blocks of the
    // later passes already match and are left alone.
    for (float negligible : {2.0f, 7.0f}) {
      Functions engines[2];
      // Engine 1 takes the plain search and engine 0 the fast one; everything else about the two
      // runs is equal.
      engines[1].useReference = true;
      CDMS req[2];
      for (int i = 0; i < 2; ++i) {
        // a1 and b1 live only for this turn of the loop, so afterwards req[i] may be read for its
        // score but not followed to its pictures.
        Image a1, b1;
        a1.CopyFrom(a);
        b1.CopyFrom(b);
        req[i].imageA = &a1;
        req[i].imageB = &b1;
        req[i].method = kMapsOnly;
        req[i].algorithmType = k.type;
        engines[i].negligibleLevel = negligible;
        RunDepthEngine(req[i], engines[i], true);
      }
      EXPECT_EQ(engines[0].xMap, engines[1].xMap) << k.w << " " << negligible;
      EXPECT_EQ(engines[0].yMap, engines[1].yMap) << k.w << " " << negligible;
      EXPECT_EQ(engines[0].errorMap, engines[1].errorMap) << k.w << " " << negligible;
      // Compared without tolerance, as the maps are: a fast search that picks another equally good
      // match also fails.
      EXPECT_EQ(req[0].averageScore, req[1].averageScore) << k.w << " " << negligible;
    }
  }
}

TEST(CreateDepthmap, EmptyLeftShowsMessageUnlessQuiet) {
  test::FakeHost host;
  Image left, right = MakeTexture(10, 10, 1, 4);
  EXPECT_FALSE(CreateDepthmap(left, right, false, false));
  // Asserted rather than expected, because messages[0] is read next and must exist.
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0], "You must have two valid images loaded first, one in each pane.");
  EXPECT_EQ(right.BytesPerPixel(), 3);  // alpha removed in any case
  EXPECT_FALSE(CreateDepthmap(left, right, true, false));
  // Still one message: the quiet call fails silently, with the return value as the only sign.
  EXPECT_EQ(host.messages.size(), 1u);
}

TEST(CreateDepthmap, RightBecomesTheDepthMapOfTheLeft) {
  Image left = MakeTexture(240, 100, 21, 4), right = ShiftedLeft(left, 6);
  ASSERT_TRUE(CreateDepthmap(left, right, true, false));
  ASSERT_EQ(right.Width(), 240);
  ASSERT_EQ(right.BytesPerPixel(), 3);
  // The search distance is 24, a tenth of 240, so the full scale is 48 pixels: (6 / 48 + 0.5) *
  // 255 is cut to 159.
  const int expected = static_cast<int>((6.0 / 48 + 0.5) * 255);
  int near = 0, total = 0;
  for (int y = 10; y < 90; ++y)
    for (int x = 30; x < 200; ++x, ++total) near += std::abs(Px(right, x, y, 0) - expected) <= 2;
  // Of 80 * 170 = 13600 pixels, more than 12920 must lie within two grey levels, which is about
  // 0.4 pixels of disparity.
  EXPECT_GT(near, total * 95 / 100);
}

}  // namespace
}  // namespace vist
