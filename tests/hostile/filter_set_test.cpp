// Hostile filter set files: name lengths that are not lengths, records cut
// short anywhere, and parameters no dialog would ever produce.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "hostile/hostile_files.h"
#include "image/image.h"
#include "processing/filter_catalogue.h"
#include "processing/filter_list.h"
#include "support/fake_host.h"
#include "support/fixtures.h"
#include "support/session.h"

namespace vist {
namespace {

Status LoadSet(const std::string& path) {
  return LoadFilterSet(path, test::TestSession().filters, test::TestSession().pool);
}

using hostile::Bytes;
using hostile::FilterRecord;

const std::vector<FilterRecord> kThree = {{"Swap", 9, {}, 0, -1},
                                          {"Horizontal Offset", 17, {4.5f}, 10, 20},
                                          {"Crop", 34, {1, 2, 3, 4}, 0, -1}};

std::string Save(const Bytes& bytes) {
  static const std::string path = test::TempDir() + "/set.flt";
  EXPECT_TRUE(hostile::WriteFile(path, bytes));
  return path;
}

// Loaded entries must be a prefix of the records written, field for field.
void ExpectPrefixOf(const std::vector<FilterRecord>& written) {
  const auto& got = test::TestSession().filters.Entries();
  ASSERT_LE(got.size(), written.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].name, written[i].name);
    EXPECT_EQ(got[i].id, written[i].id);
    EXPECT_EQ(test::TestSession().pool.At(got[i].slot)[0], written[i].p[0]);
  }
}

TEST(HostileFilterSet, NameLengthsOutsideTheRangeRefuseTheSet) {
  test::FakeHost host;
  for (uint32_t length : {0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFEu, 1001u, 0u}) {
    SCOPED_TRACE(length);
    Bytes b = hostile::FilterSetFile(kThree);
    // Overwrite the last record's length: the whole set is refused.
    const size_t third = b.size() - 4 - (4 + kThree[2].name.size() + 4 + 24 + 8);
    hostile::PutLE32(b, third, length);
    const Status loaded = LoadSet(Save(b));
    EXPECT_FALSE(loaded);
    EXPECT_NE(loaded.reason().find("record 3 gives a name length of " +
                                   std::to_string(static_cast<int32_t>(length))),
              std::string::npos)
        << loaded.reason();
    EXPECT_TRUE(test::TestSession().filters.Empty());
  }
}

// 2^31 as the very first length, with nothing after it.
TEST(HostileFilterSet, HugeFirstLengthRefusesTheSet) {
  test::FakeHost host;
  Bytes b(4);
  hostile::PutLE32(b, 0, 0x80000000u);
  test::TestSession().filters.Append({"left over", 9, 0, 0, -1});
  EXPECT_FALSE(LoadSet(Save(b)));
  EXPECT_TRUE(test::TestSession().filters.Empty());
}

// A 1000-byte name is the longest allowed and loads whole.
TEST(HostileFilterSet, LongestNameLoads) {
  test::FakeHost host;
  const std::vector<FilterRecord> one = {{std::string(1000, 'n'), 9, {}, 0, -1}};
  ASSERT_TRUE(LoadSet(Save(hostile::FilterSetFile(one))));
  ASSERT_EQ(test::TestSession().filters.Size(), 1);
  EXPECT_EQ(test::TestSession().filters.Entries()[0].name.size(), 1000u);
  test::TestSession().filters.Clear();
}

// Cut anywhere, a set is refused, but where the cut leaves the older form of
// a one-record set (no frames, no end mark).
TEST(HostileFilterSet, EveryTruncationIsRefusedOrWhole) {
  test::FakeHost host;
  const Bytes whole = hostile::FilterSetFile(kThree);
  const size_t olderForm = 4 + kThree[0].name.size() + 4 + 24;
  for (size_t len = 0; len <= whole.size(); ++len) {
    SCOPED_TRACE(len);
    const Status loaded = LoadSet(Save(Bytes(whole.begin(), whole.begin() + len)));
    if (len == whole.size() || len == olderForm) {
      ASSERT_TRUE(loaded) << loaded.reason();
      EXPECT_EQ(test::TestSession().filters.Size(), len == olderForm ? 1 : 3);
      ExpectPrefixOf(kThree);
    } else {
      EXPECT_FALSE(loaded);
      EXPECT_TRUE(test::TestSession().filters.Empty());
    }
  }
  test::TestSession().filters.Clear();
}

// Regressions from the sanitizer run and the filter set fuzzer: a horizontal
// offset (17), a convergence factor (24), a 3D magnitude and background level
// (7) and a scale percentage (45) that are NaN, infinite or beyond int were
// converted to int or used as a tap index unchecked. They
// must now run without undefined behaviour and leave both panes with pixels.
TEST(HostileFilterSet, WildParametersForOffsetConvergenceAndMagnitude) {
  test::FakeHost host;
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int id : {17, 24, 7, 45})
    for (float v : {nan, inf, -inf, 1e30f, -1e30f}) {
      SCOPED_TRACE(testing::Message() << "id " << id << " value " << v);
      ASSERT_TRUE(LoadSet(Save(hostile::FilterSetFile({{"wild", id, {v, v, v, v, v, v}, 0, -1}}))));
      Image left = test::MakeTexture(12, 8, 1), right = test::MakeTexture(12, 8, 2);
      ApplyFilterList(test::TestSession().filters, test::TestSession().pool, test::TestSession().running, left, right, false, 0, 0);
      EXPECT_FALSE(left.IsEmpty());
      EXPECT_FALSE(right.IsEmpty());
    }
  test::TestSession().filters.Clear();
}

// Parameters a file can carry but no prompt would accept, replayed through
// every function ID of the catalogue and the IDs either side of it: each
// filter must refuse or clamp them and leave two pictures behind. The
// sanitizer run judges the rest (a stray access, an overflowing conversion or
// an unchecked allocation fails it).
TEST(HostileFilterSet, WildParametersThroughEveryFilter) {
  test::FakeHost host;
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::vector<float>> wild = {
      {nan, nan, nan, nan, nan, nan}, {inf, inf, inf, inf, inf, inf}, {-inf, -inf, -inf, -inf, -inf, -inf},
      {1e30f, 1e30f, 1e30f, 1e30f, 1e30f, 1e30f}, {-1e9f, -1e9f, -1e9f, -1e9f, -1e9f, -1e9f},
      {0, 0, 0, 0, 0, 0}, {-1, -1, -1, -1, -1, -1}, {100000, 1, 5000, 5000, 99, 1}};
  for (int id = -1; id <= kFilterCount; ++id)
    for (size_t k = 0; k < wild.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "id " << id << " case " << k);
      FilterRecord r{"wild", id, {}, 0, -1};
      std::copy(wild[k].begin(), wild[k].end(), r.p);
      ASSERT_TRUE(LoadSet(Save(hostile::FilterSetFile({r}))));
      Image left = test::MakeTexture(12, 8, 1), right = test::MakeTexture(12, 8, 2);
      ApplyFilterList(test::TestSession().filters, test::TestSession().pool, test::TestSession().running, left, right, false, 0, 0);
      ApplyFilterList(test::TestSession().filters, test::TestSession().pool, test::TestSession().running, left, right, true, 5, 10);
      EXPECT_FALSE(left.IsEmpty());
      EXPECT_FALSE(right.IsEmpty());
    }
  test::TestSession().filters.Clear();
}

}  // namespace
}  // namespace vist
