// The depth functions behind filterProcess.
#include <gtest/gtest.h>

#include "depth/match_depth.h"
#include "workflows/filter_dispatch.h"
#include "processing/filter_list.h"
#include "support/fake_host.h"
#include "support/fixtures.h"
#include "support/session.h"

namespace vist {
namespace {

using test::MakeImage;
using test::Px;

TEST(DepthDispatch, EveryDepthIdIsPluggedIn) {
  // The id is streamed into the failure text because the loop would otherwise not tell which one
  // is missing.
  for (int id : {3, 7, 12, 13, 15, 20, 21, 22, 26, 32, 40, 41, 44, 46}) EXPECT_TRUE(FilterIsImplemented(id)) << id;
}

TEST(DepthDispatch, SharpenActsOnTheRightImageOnly) {
  test::FakeHost host;
  const int row[] = {10, 20, 30, 25, 20, 35};
  Image l = test::MakeTexture(6, 4, 1);
  Image r = MakeImage(6, 4, 3, [&](int x, int, int) { return static_cast<uint8_t>(row[x]); });
  Image r2, l0;
  r2.CopyFrom(r);
  // The filter works in place, so both copies are taken before it runs: r2 gets the direct
  // SharpenDepthmap call for comparison, l0 proves the left untouched.
  l0.CopyFrom(l);
  test::RunFilter(l, r, 44, true, false, 0);
  SharpenDepthmap(r2);
  EXPECT_TRUE(test::SameBytes(r, r2));
  EXPECT_TRUE(test::SameBytes(l, l0));
  EXPECT_EQ(host.undoSaves, 0);  // undo points are the face's
}

TEST(DepthDispatch, CueConversionsLeaveTheirSettingsInTheSlot) {
  test::FakeHost host;
  const int slot = 3;
  // Values other than the expected 0.2 and 255 are put in the slot first, so the checks below pass
  // only if the filter itself wrote there.
  test::TestSession().pool.At(slot)[0] = 0.7f;
  test::TestSession().pool.At(slot)[1] = 12.0f;
  // r starts empty, so its width of 60 afterwards can only come from the filter.
  Image l = MakeImage(60, 40, 3, [](int, int y, int) { return static_cast<uint8_t>(y < 15 ? 220 : 40); }), r;
  test::RunFilter(l, r, 20, true, false, slot);
  EXPECT_FLOAT_EQ(test::TestSession().pool.At(slot)[0], 0.2f);
  EXPECT_FLOAT_EQ(test::TestSession().pool.At(slot)[1], 255.0f);
  EXPECT_EQ(r.Width(), 60);  // the rendered right view
  EXPECT_EQ(l.Width(), 60);
}

TEST(DepthDispatch, CreateDepthmapOfIdenticalViewsIsMidGrey) {
  test::FakeHost host;
  Image l = test::MakeTexture(90, 50, 4), r = test::MakeTexture(90, 50, 4);
  test::RunFilter(l, r, 3, true, false, 0);
  // Zero disparity lies at 0.5 * 255 = 127.5, which is cut to 127; one grey level either way is
  // accepted.
  EXPECT_NEAR(Px(r, 45, 25, 0), 127, 1);
}

}  // namespace
}  // namespace vist
