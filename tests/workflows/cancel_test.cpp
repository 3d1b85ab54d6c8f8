// Long operations stop on a cancel token handed to them, and what they give
// when stopped is nothing the caller could mistake for a result.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "depth/depth_engine.h"
#include "depth/render.h"
#include "image/image.h"
#include "image/imagefile.h"
#include "platform/parallel.h"
#include "processing/filter_catalogue.h"
#include "processing/filter_list.h"
#include "processing/geometric.h"
#include "support/fake_host.h"
#include "support/fixtures.h"
#include "workflows/filter_dispatch.h"

namespace vist {
namespace {

// Bands not begun when the flag is set are never begun.
TEST(Cancel, ParallelRowsSkipsTheBandsAfterTheFlag) {
  CancelFlag stop;
  std::atomic<int> bands{0};
  const int rows = kCancelBandRows * 2000;
  EXPECT_FALSE(ParallelRows(rows, stop.Token(), [&](int y0, int y1) {
    EXPECT_LE(y1 - y0, kCancelBandRows);
    ++bands;
    stop.Request();
  }));
  EXPECT_GE(bands.load(), 1);
  EXPECT_LT(bands.load(), 2000);
  // Without a request every row is handed over once.
  std::vector<std::atomic<int>> seen(1000);
  EXPECT_TRUE(ParallelRows(1000, CancelToken(), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) ++seen[y];
  }));
  for (auto& s : seen) EXPECT_EQ(s.load(), 1);
}

// Each slow operation of the catalogue, run with a token already set or set
// from another thread while it runs: the pair is no finished result, and the
// same call without the token gives one.
TEST(Cancel, SlowFiltersStopOnTheToken) {
  test::FakeHost host;
  // The right view: another picture, the left one 6 rows lower, or the left
  // one turned by 4 degrees (what the alignment searches undo).
  enum Pair { Other, Lower, Turned };
  struct Case {
    int id;
    FilterParams params;
    Pair pair;
  } cases[] = {{kFilterScaleImage, {{300}}, Other},        {kFilterSmooth, {}, Other},
               {kFilterCreateDepthmap, {}, Other},           {kFilterMake3D, {{0.2f, 255}}, Other},
               {kFilterMake3DNineTiles, {{1, 255}}, Other},  {kFilterInterpolateNineTiles, {}, Other},
               {kFilterAutoVerticalAlign, {}, Lower},        {kFilterAutoRotate, {}, Turned}};
  for (const Case& c : cases) {
    SCOPED_TRACE(FilterName(c.id));
    const Image l0 = test::MakeTexture(96, 64, 3);
    Image r0 = test::MakeTexture(96, 64, 4);
    if (c.pair == Lower) {
      ASSERT_TRUE(Image::CopyArea(l0, 0, 0, 96, 58, r0, 0, 6));
    }
    if (c.pair == Turned) {
      ASSERT_TRUE(r0.CopyFrom(l0));
      RotateImage(r0, 4.0f);
    }
    Image l, r;
    ASSERT_TRUE(l.CopyFrom(l0) && r.CopyFrom(r0));
    FilterRunState run;
    FilterParams p = c.params;
    filterProcess(l, r, c.id, true, false, p, run);
    ASSERT_FALSE(test::SameBytes(r, r0)) << "the case shows nothing";

    CancelFlag stop;
    stop.Request();
    Image sl, sr;
    ASSERT_TRUE(sl.CopyFrom(l0) && sr.CopyFrom(r0));
    p = c.params;
    filterProcess(sl, sr, c.id, true, false, p, run, stop.Token());
    EXPECT_TRUE(test::SameBytes(sr, r0));
    EXPECT_TRUE(test::SameBytes(sl, l0));
  }
}

// The same operations on pictures large enough that they are still at work
// when another thread sets the token a moment after the start: they stop
// inside (between bands, block rows, candidates or tiles) and give no
// result. Only the outcome is checked, never how long it took.
TEST(Cancel, SlowOperationsStopWhileAtWork) {
  test::FakeHost host;
  const Image big = test::MakeTexture(1920, 1080, 11), other = test::MakeTexture(1920, 1080, 12);
  Image turned;
  ASSERT_TRUE(turned.CopyFrom(big));
  RotateImage(turned, 4.0f);
  struct Case {
    const char* name;
    // Runs the operation with the token; true when it gave its result.
    std::function<bool(CancelToken)> run;
  } cases[] = {
      {"Scale Image",
       [&](CancelToken t) {
         Image l, r;
         l.CopyFrom(big);
         r.CopyFrom(other);
         FilterRunState run;
         FilterParams p{{1000}};
         filterProcess(l, r, kFilterScaleImage, true, false, p, run, t);
         return l.Width() != big.Width() || r.Width() != other.Width();
       }},
      {"Create Depthmap",
       [&](CancelToken t) {
         Image l, r;
         l.CopyFrom(big);
         r.CopyFrom(other);
         return CreateDepthmap(l, r, true, false, DepthmapSettings{}, nullptr, t);
       }},
      {"Make 3D nine tiles",
       [&](CancelToken t) {
         Make3DSettings s;
         s.mode = kNineTileMode;
         s.magnitude = 1;
         s.cancel = t;
         Image out;
         return Make3D_Wrapper(big, out, other, s, false, true) || !out.IsEmpty();
       }},
      {"Auto Rotate",
       [&](CancelToken t) {
         Image l, r;
         l.CopyFrom(big);
         r.CopyFrom(turned);
         FilterRunState run;
         FilterParams p;
         filterProcess(l, r, kFilterAutoRotate, true, false, p, run, t);
         return !test::SameBytes(l, big) || !test::SameBytes(r, turned);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CancelFlag stop;
    bool gave = true;
    std::thread worker([&] { gave = c.run(stop.Token()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop.Request();
    worker.join();
    EXPECT_FALSE(gave);
  }
}

// A list stops between entries: nothing after the stop runs.
TEST(Cancel, FilterListRunsNoEntryOnceStopped) {
  test::FakeHost host;
  FilterList list;
  ParamPool pool;
  const int slot = pool.Take();
  AddFilterEntry(list, FilterName(kFilterInvert), kFilterInvert, slot);
  const Image l0 = test::MakeTexture(16, 8, 1), r0 = test::MakeTexture(16, 8, 2);
  Image l, r;
  ASSERT_TRUE(l.CopyFrom(l0) && r.CopyFrom(r0));
  FilterRunState run;
  CancelFlag stop;
  stop.Request();
  ApplyFilterList(list, pool, run, l, r, false, 0, 0, stop.Token());
  EXPECT_TRUE(test::SameBytes(l, l0) && test::SameBytes(r, r0));
  ApplyFilterList(list, pool, run, l, r, false, 0, 0);
  EXPECT_FALSE(test::SameBytes(l, l0));
}

// Create Depthmap with the stop set from another thread before the engine
// starts: false; with a token nobody sets it is true.
TEST(Cancel, DepthEngineStopsFromAnotherThread) {
  test::FakeHost host;
  const Image l0 = test::MakeTexture(640, 480, 5), r0 = test::MakeTexture(640, 480, 6);
  for (bool stopIt : {false, true}) {
    Image l, r;
    ASSERT_TRUE(l.CopyFrom(l0) && r.CopyFrom(r0));
    CancelFlag stop;
    std::thread stopper([&] {
      if (stopIt) stop.Request();
    });
    if (stopIt) stopper.join();
    const bool made = CreateDepthmap(l, r, true, false, DepthmapSettings{}, nullptr, stop.Token());
    if (!stopIt) stopper.join();
    EXPECT_EQ(made, !stopIt);
  }
}

// The tiles stop between views and give no picture.
TEST(Cancel, TilesGiveNoPictureWhenStopped) {
  test::FakeHost host;
  const Image image = test::MakeTexture(60, 40, 7), depth = test::MakeTexture(60, 40, 8);
  Make3DSettings s;
  s.mode = kNineTileMode;
  CancelFlag stop;
  stop.Request();
  s.cancel = stop.Token();
  Image out;
  EXPECT_FALSE(Make3D_Wrapper(image, out, depth, s, false, true));
  EXPECT_TRUE(out.IsEmpty());
}

// A PNG being written when the stop comes is not kept, and an older file of
// that name stays; a live token that is never set writes the same bytes as
// no token.
TEST(Cancel, StoppedPngKeepsTheOlderFile) {
  const std::string dir = test::TempDir();
  const Image img = test::MakeTexture(300, 200, 9);
  ASSERT_TRUE(SaveImage(dir + "/plain.png", img, kFormatPng).ok());
  CancelFlag never;
  ASSERT_TRUE(SaveImage(dir + "/token.png", img, kFormatPng, never.Token()).ok());
  ASSERT_EQ(test::RunCommand("cmp " + dir + "/plain.png " + dir + "/token.png"), 0);
  CancelFlag stop;
  stop.Request();
  const Status saved = SaveImage(dir + "/plain.png", test::MakeTexture(300, 200, 10), kFormatPng, stop.Token());
  EXPECT_TRUE(saved.cancelled());
  EXPECT_FALSE(saved.ok());
  Image back;
  ASSERT_TRUE(LoadImage(dir + "/plain.png", back).ok());
  EXPECT_TRUE(test::SameBytes(back, img));
  EXPECT_EQ(test::RunCommand("ls -a " + dir + " | grep -q part-"), 1) << "a temporary is left behind";
}

}  // namespace
}  // namespace vist
