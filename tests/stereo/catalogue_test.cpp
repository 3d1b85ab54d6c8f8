/*
 * Checks the catalogue of stereo layouts and display types, and the mapping between ids and combo
 * box positions. Enabled layouts take the first positions in id order and the display types, from
 * id 28 on, follow without a gap, so enabling a layout moves what comes after it. The enabled set
 * outlives a single call, so the fixture resets it before and after each test.
 */
#include "stereo/catalogue.h"

#include <gtest/gtest.h>

#include "support/fake_host.h"

namespace vist {
namespace {

class Catalogue : public ::testing::Test {
 protected:
  void SetUp() override { SetDefaultFormats(); }
  void TearDown() override { SetDefaultFormats(); }
};

TEST_F(Catalogue, DefaultsEnableFifteenFormats) {
  EXPECT_EQ(EnabledFormatCount(), 15);
  for (int id = 0; id < kNumStereoFormats; ++id) {
    // Ids 0 to 11 are twelve layouts, and the three single ids bring the count to 15.
    bool expected = id <= 11 || id == 13 || id == 14 || id == 17;
    EXPECT_EQ(FormatEnabled(id), expected) << id;
  }
  EXPECT_EQ(ComboPosOfID(28), 15);
  EXPECT_EQ(ComboPosOfID(37), 24);
  EXPECT_EQ(ComboPosOfID(17), 14);
  EXPECT_EQ(ComboPosOfID(12), -1);
  // Takes a position and returns the id there, the inverse of ComboPosOfID.
  EXPECT_EQ(IDToComboPos(15), 28);
  EXPECT_EQ(NameOfID(28), "eDimensional Interlaced");
  EXPECT_EQ(NameOfID(22), "Vuzix (Yellow Anagylph)");
}

TEST_F(Catalogue, EnablingShiftsLaterPositions) {
  SetFormatEnabled(kEightTile, true);
  EXPECT_EQ(ComboPosOfID(kVuzix), 15);
  EXPECT_EQ(ComboPosOfID(28), 16);
  EXPECT_EQ(IDToComboPos(15), 17);
  EXPECT_EQ(IDToComboPos(14), kEightTile);
  std::vector<int> ids = ComboIDs(true);
  // 16 enabled layouts plus the 10 display types, ids 28 to 37.
  ASSERT_EQ(ids.size(), 26u);
  for (size_t pos = 0; pos < ids.size(); ++pos) EXPECT_EQ(ComboPosOfID(ids[pos]), int(pos));
}

TEST_F(Catalogue, IZ3DNeverListed) {
  SetFormatEnabled(kIZ3D, true);
  EXPECT_FALSE(FormatEnabled(kIZ3D));
  EXPECT_EQ(ComboPosOfID(kIZ3D), -1);
  EXPECT_EQ(EnabledFormatCount(), 15);
  for (auto& [name, id] : FormatListForConfig(true)) EXPECT_NE(id, kIZ3D) << name;
  EXPECT_EQ(FormatListForConfig(true).size(), 27u);
  EXPECT_EQ(FormatListForConfig(false).size(), 15u);
}

TEST_F(Catalogue, MissesAndBadIDsLogTheirMessages) {
  test::LogCapture log;
  // The last default position is 24, so 25 misses and gives the fallback 10.
  EXPECT_EQ(IDToComboPos(25), 10);
  EXPECT_TRUE(log.Contains("Unable to find pos posted to IDToComboPos (25).\n"));
  const DisplayTypeEntry& e = GetDisplayfromID(5);
  EXPECT_TRUE(log.Contains("Unknown display type 5. - GetDisplayfromID.\n"));
  EXPECT_EQ(e.name, "eDimensional Interlaced");
  std::string name;
  EXPECT_FALSE(StereoFormatName(30, name));
  EXPECT_TRUE(log.Contains("Unknown 3D image type. - PopulateCombo.\n"));
  // Cleared so that the last check sees only the two lookups below.
  log.text.clear();
  EXPECT_EQ(DisplayMethod(3), 1);
  EXPECT_EQ(DisplayLineCode(3), 0);
  EXPECT_TRUE(log.text.empty());
}

TEST_F(Catalogue, DisplayTypeFields) {
  bool swap = false;
  EXPECT_EQ(DisplayImageFormat(35, &swap), kIZ3D);
  EXPECT_TRUE(swap);
  EXPECT_EQ(DisplayImageFormat(34, &swap), kInterlaced);
  EXPECT_TRUE(swap);
  // swap is still true from the call before, so this shows that false is written too.
  EXPECT_EQ(DisplayImageFormat(33, &swap), kAboveBelow);
  EXPECT_FALSE(swap);
  EXPECT_EQ(DisplayLineCode(37), 3);
  EXPECT_EQ(DisplayMethod(36), 4);
  EXPECT_FALSE(DisplayFullScreen(31));
  EXPECT_FALSE(DisplayFullScreen(32));
  EXPECT_TRUE(DisplayFullScreen(30));
}

}  // namespace
}  // namespace vist
