/*
 * Checks the interactive adjustments of a stereo pair: starting one, steering it by keys, then
 * applying or cancelling it. Each test loads two textures into the panes of a shared session,
 * presses keys and compares the panes byte for byte with results worked out from untouched copies.
 * It then looks at the filter entries, the messages caught by the fake host and the calls recorded
 * by the view. As the session outlives each test, the fixture puts its adjustment state, filters
 * and panes back around every one.
 */
#include "workflows/adjustments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workflows/session.h"
#include "processing/filter_list.h"
#include "processing/geometric.h"
#include "support/fake_host.h"
#include "support/fixtures.h"

namespace vist {
namespace {

using test::FakeHost;
using test::LogCapture;
using test::MakeTexture;
using test::SameBytes;

// Records what the adjustments ask of their window.
class RecordingView : public AdjustmentView {
 public:
  // The labels are stored as strings, so a later comparison does not depend on the struct passed
  // in.
  void SetKeyLabels(const KeyLabels& l) override { labels.push_back({l.left, l.right, l.up, l.down}); }
  void ShowAdjustmentWindow() override { ++shown; }
  void RefreshPanes() override { ++refreshes; }
  std::vector<std::vector<std::string>> labels;
  int shown = 0, refreshes = 0;
};

// The tests' own session.
Session& S() {
  // One session serves all tests in this program, so whatever a test leaves behind is seen by the
  // next unless the fixture clears it.
  static Session session;
  return session;
}

// Takes the size first and the offset second: Part(src, 620, 120, 20, 0) is a 620 by 120 piece
// starting at column 20.
Image Part(const Image& src, int w, int h, int x, int y) {
  Image out;
  EXPECT_TRUE(Image::CopyFromImagePart(src, out, w, h, x, y));
  return out;
}

class Adjustments : public ::testing::Test {
 protected:
  // cropDirection has to be set here because it survives an adjustment by design. The step of 10
  // is what the expected numbers in the tests are built on.
  void SetUp() override {
    S().adjustment.view = &view;
    S().adjustment.active = -1;
    S().adjustment.cropDirection = 1;
    S().adjustment.step = 10;
    S().filters.Clear();
    S().pool.Reset();
  }
  void TearDown() override {
    // The view is a member of the fixture and dies with the test, while the session lives on and
    // would keep a dangling pointer.
    S().adjustment.view = nullptr;
    S().adjustment.active = -1;
    S().panes.left.Release();
    S().panes.right.Release();
  }
  // Loads a pair into the panes and keeps copies of it.
  void Load(int w, int h, int rw = 0, int rh = 0) {
    // The two panes get different textures, so a mix-up of left and right shows in the byte
    // comparisons. A right size of 0 means the same as the left.
    S().panes.left = MakeTexture(w, h, 1);
    S().panes.right = MakeTexture(rw ? rw : w, rh ? rh : h, 2);
    left0.CopyFrom(S().panes.left);
    right0.CopyFrom(S().panes.right);
  }
  // Drops the result of AdjustmentProcess; tests that care whether a key was handled call it
  // directly.
  void Press(unsigned key, int times = 1) {
    for (int i = 0; i < times; ++i) AdjustmentProcess(S(), key);
  }
  const FilterEntry& OnlyEntry() {
    // A failed EXPECT does not stop the test, so at(0) is used to throw on an empty list instead
    // of reading past it.
    EXPECT_EQ(S().filters.Size(), 1);
    return S().filters.Entries().at(0);
  }
  float P(const FilterEntry& e, int i) { return S().pool.At(e.slot)[i]; }

  FakeHost host;
  RecordingView view;
  Image left0, right0;
};

TEST_F(Adjustments, AlignmentByTwoLeftPressesRecordsOneEntry) {
  Load(640, 120);
  StartAdjustment(S(), kAdjustAlignment);
  EXPECT_TRUE(AdjustmentActive(S().adjustment));
  EXPECT_EQ(host.undoSaves, 1);
  EXPECT_EQ(view.shown, 1);
  Press(kKeyLeft, 2);
  EXPECT_EQ(S().panes.left.Width(), 620);
  EXPECT_EQ(S().panes.right.Width(), 620);
  // Two presses of 10 shift the views by 20. The left keeps columns 0 to 619 and the right 20 to
  // 639, so both end 620 wide.
  EXPECT_TRUE(SameBytes(S().panes.left, Part(left0, 620, 120, 0, 0)));
  EXPECT_TRUE(SameBytes(S().panes.right, Part(right0, 620, 120, 20, 0)));
  EXPECT_EQ(view.refreshes, 2);
  ApplyAdjustment(S());
  EXPECT_FALSE(AdjustmentActive(S().adjustment));
  const FilterEntry& e = OnlyEntry();
  EXPECT_EQ(e.name, "Align Horizontally");
  EXPECT_EQ(e.id, 17);
  EXPECT_EQ(P(e, 0), 20);
  EXPECT_EQ(e.start, 0);
  EXPECT_EQ(e.end, -1);
  EXPECT_EQ(host.messages, std::vector<std::string>{"Images were 20 pixels out horizontally and 0 pixels out "
                                                    "vertically. This has been added to the filter list."});
  EXPECT_EQ(S().panes.left.Width(), 620);  // the panes keep what was drawn
  EXPECT_TRUE(S().adjustment.startLeft.IsEmpty());
}

TEST_F(Adjustments, AlignmentBothWaysRecordsHorizontalThenVertical) {
  Load(200, 100);
  StartAdjustment(S(), kAdjustAlignment);
  // One press right gives -10 across. Three down and one up give 30 - 10 = 20 down. The panes lose
  // the size of each shift: 200 - 10 = 190 and 100 - 20 = 80.
  Press(kKeyRight);
  Press(kKeyPadDown, 3);
  Press(kKeyUp);
  ApplyAdjustment(S());
  ASSERT_EQ(S().filters.Size(), 2);
  EXPECT_EQ(S().filters.Entries()[0].id, 17);
  EXPECT_EQ(P(S().filters.Entries()[0], 0), -10);
  EXPECT_EQ(S().filters.Entries()[1].id, 33);
  EXPECT_EQ(P(S().filters.Entries()[1], 0), 20);
  // Separate slots, or the second entry's parameter would overwrite the first's.
  EXPECT_NE(S().filters.Entries()[0].slot, S().filters.Entries()[1].slot);
  EXPECT_EQ(S().panes.left.Width(), 190);
  EXPECT_EQ(S().panes.left.Height(), 80);
}

TEST_F(Adjustments, RotateTurnsTheViewsOppositeWaysFromTheStartCopies) {
  Load(160, 120);
  StartAdjustment(S(), kAdjustRotate);
  Press(kKeyRight, 2);
  Image expectLeft, expectRight;
  expectLeft.CopyFrom(left0);
  expectRight.CopyFrom(right0);
  // One turn of 20 on a fresh copy must match two presses of 10. Turning the already turned
  // picture again would resample it twice and differ.
  RotateImage(expectLeft, 20);
  RotateImage(expectRight, -20);
  EXPECT_TRUE(SameBytes(S().panes.left, expectLeft));
  EXPECT_TRUE(SameBytes(S().panes.right, expectRight));
  ApplyAdjustment(S());
  const FilterEntry& e = OnlyEntry();
  EXPECT_EQ(e.id, 18);
  EXPECT_EQ(e.name, "Rotate Left Image");
  EXPECT_EQ(P(e, 0), 20);
  // The entry holds the 20 of one view, while the message gives the angle between the views, 20 +
  // 20 = 40.
  EXPECT_EQ(host.messages.back(), "Images were 40 degrees out. This has been added to the filter list.");
}

TEST_F(Adjustments, CropWithShiftGrowsAndNeverGoesBelowZero) {
  Load(200, 100);
  StartAdjustment(S(), kAdjustCrop);
  ASSERT_EQ(view.labels.size(), 1u);
  EXPECT_EQ(view.labels[0], (std::vector<std::string>{"Crop left", "Crop right", "Crop top", "Crop bottom"}));
  EXPECT_TRUE(AdjustmentProcess(S(), kKeyShiftLeft));  // now growing
  EXPECT_EQ(view.labels.back(), (std::vector<std::string>{"Grow left", "Grow right", "Grow top", "Grow bottom"}));
  Press(kKeyLeft);  // -10, raised to 0
  EXPECT_EQ(S().adjustment.cropLeft, 0);
  EXPECT_TRUE(SameBytes(S().panes.left, left0));
  Press(kKeyShiftRight);  // back to cropping
  EXPECT_EQ(view.labels.back()[0], "Crop left");
  Press(kKeyLeft);
  Press(kKeyUp, 2);
  Press(kKeyRight, 3);
  // The borders are now left 10, top 20 and right 30, which leaves 200 - 40 = 160 by 100 - 20 =
  // 80, starting at 10, 20.
  EXPECT_TRUE(SameBytes(S().panes.left, Part(left0, 160, 80, 10, 20)));
  EXPECT_TRUE(SameBytes(S().panes.right, Part(right0, 160, 80, 10, 20)));
  ApplyAdjustment(S());
  const FilterEntry& e = OnlyEntry();
  EXPECT_EQ(e.id, 34);
  // The parameters run left, right, top, bottom; the message names the same borders in another
  // order.
  EXPECT_EQ(P(e, 0), 10);
  EXPECT_EQ(P(e, 1), 30);
  EXPECT_EQ(P(e, 2), 20);
  EXPECT_EQ(P(e, 3), 0);
  EXPECT_EQ(host.messages.back(), "Borders are: Top 20, Left 10, Bottom 0, Right 30.");
}

TEST_F(Adjustments, CropDirectionPersistsIntoTheNextAdjustment) {
  Load(100, 50);
  StartAdjustment(S(), kAdjustCrop);
  // No border is changed, only the direction, so the label after the second start shows that
  // applying does not reset it.
  Press(kKeyShiftLeft);
  ApplyAdjustment(S());
  StartAdjustment(S(), kAdjustCrop);
  EXPECT_EQ(view.labels.back()[0], "Grow left");
  CancelAdjustment(S());
}

TEST_F(Adjustments, BordersWiderThanThePictureKeepOneColumn) {
  Load(40, 30);
  // A border of 50 on a picture 40 wide would leave nothing. The cut stops at the last column, 39,
  // at full height.
  S().adjustment.step = 50;
  StartAdjustment(S(), kAdjustCrop);
  Press(kKeyLeft);
  EXPECT_EQ(S().panes.left.Width(), 1);
  EXPECT_TRUE(SameBytes(S().panes.left, Part(left0, 1, 30, 39, 0)));
  CancelAdjustment(S());
}

TEST_F(Adjustments, ScaleRightRecordsTheScaledSizeOfTheStartRight) {
  Load(1000, 500);
  StartAdjustment(S(), kAdjustScaleRight);
  Press(kKeyLeft);
  EXPECT_EQ(S().panes.right.Width(), 900);
  EXPECT_EQ(S().panes.right.Height(), 500);
  EXPECT_TRUE(SameBytes(S().panes.left, left0));
  ApplyAdjustment(S());
  const FilterEntry& e = OnlyEntry();
  EXPECT_EQ(e.id, 38);
  // The entry stores pixels, 90 percent of 1000, not the percentage. The untouched height is
  // recorded as well.
  EXPECT_EQ(P(e, 0), 900);
  EXPECT_EQ(P(e, 1), 500);
  EXPECT_EQ(host.messages.back(),
            "Horizontal scaling is 90 percent. Vertical Scaling is 100 percent. This has been added to the filter "
            "list.");
}

TEST_F(Adjustments, ScaleNeverFallsBelowOnePercent) {
  Load(300, 200);
  // From 100 percent one press would lead to -50, which is raised to 1; one percent of 200 rows is
  // 2.
  S().adjustment.step = 150;
  StartAdjustment(S(), kAdjustScaleRight);
  Press(kKeyDown);
  EXPECT_EQ(S().adjustment.scaleY, 1);
  EXPECT_EQ(S().panes.right.Height(), 2);
  CancelAdjustment(S());
}

TEST_F(Adjustments, ConvergenceBackToZeroShowsTheStartAndAddsNothing) {
  Load(200, 80);
  StartAdjustment(S(), kAdjustConvergence);
  Press(kKeyUp);
  // A step of 10 moves convergence by 1.0, not by 10.
  EXPECT_EQ(S().adjustment.convergence, -1.0f);
  EXPECT_FALSE(SameBytes(S().panes.left, left0));
  EXPECT_FALSE(SameBytes(S().panes.right, right0));
  Press(kKeyDown);
  EXPECT_EQ(S().adjustment.convergence, 0.0f);
  EXPECT_TRUE(SameBytes(S().panes.left, left0));
  EXPECT_TRUE(SameBytes(S().panes.right, right0));
  ApplyAdjustment(S());
  // What counts for the list is the net value at the end, not whether keys were pressed.
  EXPECT_EQ(S().filters.Size(), 0);
  EXPECT_EQ(host.messages.back(), "Images adjusted by a factor of 0. This has been added to the filter list.");
}

TEST_F(Adjustments, ApplyWithoutKeysAddsNothing) {
  for (int type = 0; type < kAdjustmentCount; ++type) {
    // Names the type in a failure message, since the same checks run for each one.
    SCOPED_TRACE(type);
    Load(120, 90);
    StartAdjustment(S(), type);
    ApplyAdjustment(S());
    EXPECT_EQ(S().filters.Size(), 0);
    EXPECT_EQ(host.messages.back(), "Adjustment complete.");
    EXPECT_TRUE(SameBytes(S().panes.left, left0));
    EXPECT_TRUE(SameBytes(S().panes.right, right0));
  }
}

TEST_F(Adjustments, ValuesOfTheLastAdjustmentAreClearedByTheFirstKey) {
  Load(200, 100);
  StartAdjustment(S(), kAdjustAlignment);
  // Leaves a horizontal shift of 30 behind. If it survived into the second adjustment, an entry
  // with id 17 would appear beside the vertical one and OnlyEntry would fail.
  Press(kKeyLeft, 3);
  ApplyAdjustment(S());
  S().filters.Clear();
  StartAdjustment(S(), kAdjustAlignment);
  Press(kKeyDown);
  ApplyAdjustment(S());
  const FilterEntry& e = OnlyEntry();
  EXPECT_EQ(e.id, 33);
  EXPECT_EQ(P(e, 0), 10);
}

TEST_F(Adjustments, CancelRestoresBothPanesExactly) {
  // Panes of different sizes show that each gets its own start copy back.
  Load(300, 200, 280, 190);
  StartAdjustment(S(), kAdjustRotate);
  Press(kKeyLeft, 3);
  // Makes sure the keys changed the picture; otherwise the comparison after the cancel would prove
  // nothing.
  ASSERT_FALSE(SameBytes(S().panes.left, left0));
  const int refreshes = view.refreshes;
  CancelAdjustment(S());
  EXPECT_FALSE(AdjustmentActive(S().adjustment));
  EXPECT_TRUE(SameBytes(S().panes.left, left0));
  EXPECT_TRUE(SameBytes(S().panes.right, right0));
  EXPECT_EQ(view.refreshes, refreshes + 1);
  EXPECT_EQ(S().filters.Size(), 0);
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(Adjustments, RefusalsWhileActiveOrWithoutPictures) {
  // No picture in the left pane.
  StartAdjustment(S(), kAdjustRotate);
  // The panes are still empty here, so the start is refused and later keys are reported as not
  // handled. This part has to come before Load.
  EXPECT_FALSE(AdjustmentActive(S().adjustment));
  EXPECT_EQ(host.messages.back(), "You must have two valid images loaded first, one in each pane.");
  EXPECT_FALSE(AdjustmentProcess(S(), kKeyLeft));

  Load(100, 60);
  LogCapture log;
  StartAdjustment(S(), kAdjustAlignment);
  EXPECT_TRUE(log.Contains("Adjustment 0 active.\n"));
  StartAdjustment(S(), kAdjustCrop);
  EXPECT_EQ(host.messages.back(),
            "Another adjustment is already active. Apply or Cancel that adjustment before applying another.");
  EXPECT_EQ(S().adjustment.active, kAdjustAlignment);
  // Keys the handler does not know still redraw from the start copies.
  Press(kKeyLeft);
  EXPECT_FALSE(AdjustmentProcess(S(), 'a'));
  // The unknown key returns false, yet the one press before it still counts: 100 - 10 = 90.
  EXPECT_EQ(S().panes.left.Width(), 90);
  EXPECT_FALSE(AdjustmentProcess(S(), kKeyShiftLeft));  // shift means something to Crop only
  CancelAdjustment(S());
  CancelAdjustment(S());  // nothing active: nothing happens
  EXPECT_TRUE(SameBytes(S().panes.left, left0));
}

TEST_F(Adjustments, KeyLabelsFollowTheType) {
  Load(64, 48);
  // The rows are in the order of the type numbers and are indexed by them in the loop, so a new
  // type needs a row here.
  const std::vector<std::vector<std::string>> expected = {
      {"Shift [left image] right", "Shift [left image] left", "Shift [left image] up", "Shift [left image] down"},
      {"Rotate [left image] anti-clockwise", "Rotate [left image] clockwise", "No function", "No function"},
      {"Crop left", "Crop right", "Crop top", "Crop bottom"},
      {"Decrease horizontal", "Increase horizontal", "Increase vertical", "Decrease vertical"},
      {"No function", "No function", "Move into screen", "Move out of screen"},
  };
  for (int type = 0; type < kAdjustmentCount; ++type) {
    StartAdjustment(S(), type);
    EXPECT_EQ(view.labels.back(), expected[type]);
    EXPECT_EQ(AdjustmentCatalogue()[type].type, type);
    CancelAdjustment(S());
  }
  // A type without labels of its own gets general ones instead of an error.
  const KeyLabels other = AdjustmentKeyLabels(7, 1);
  EXPECT_STREQ(other.left, "Adjust left");
  EXPECT_STREQ(other.down, "Adjust down");
}

}  // namespace
}  // namespace vist
