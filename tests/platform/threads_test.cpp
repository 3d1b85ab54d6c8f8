// The worker-thread setting: what counts as a thread count, the limit taking
// effect on the row loops, and results that do not depend on it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "depth/render.h"
#include "platform/parallel.h"
#include "platform/threads.h"
#include "support/fixtures.h"

namespace vist {
namespace {

TEST(ThreadCount, OnlyWholeCountsFromOneTo1024) {
  struct Case {
    const char* text;
    bool ok;
    int count;
  } const cases[] = {{"1", true, 1}, {"2", true, 2}, {"1024", true, 1024}, {"0", false, 0}, {"-2", false, 0},
                     {"1025", false, 0}, {"", false, 0}, {"2x", false, 0}, {" 2", true, 2}, {"+3", true, 3}, {"1.5", false, 0},
                     {"99999999999999999999", false, 0}};
  for (const Case& c : cases) {
    int count = -7;
    const Status s = ParseThreadCount(c.text, count);
    EXPECT_EQ(s.ok(), c.ok) << c.text;
    if (c.ok) EXPECT_EQ(count, c.count) << c.text;
    else EXPECT_NE(s.reason().find(c.text), std::string::npos) << s.reason();
  }
}

// The threads a row loop of many small rows ran on.
size_t ThreadsUsed() {
  std::mutex m;
  std::set<std::thread::id> ids;
  ParallelRows(4000, [&](int a, int b) {
    volatile double x = 0;
    for (int i = a * 200; i < b * 200; ++i) x = x + i;  // enough work to be shared out
    std::lock_guard<std::mutex> lock(m);
    ids.insert(std::this_thread::get_id());
  });
  return ids.size();
}

TEST(ThreadLimit, OneThreadRunsEverythingOnTheCaller) {
  LimitThreads(0);
  const int all = ActiveThreads();  // every core this process may use
  EXPECT_GE(all, 1);
  LimitThreads(1);
  EXPECT_EQ(ActiveThreads(), 1);
  EXPECT_EQ(ThreadsUsed(), 1u);
  LimitThreads(2);
  EXPECT_EQ(ActiveThreads(), 2);
  EXPECT_LE(ThreadsUsed(), 2u);
  LimitThreads(0);
  EXPECT_EQ(ActiveThreads(), all);
}

TEST(ThreadLimit, EnvironmentValueIsCheckedBeforeUse) {
  LimitThreads(0);
  const int all = ActiveThreads();
  setenv(kThreadsVariable, "many", 1);
  const Status bad = LimitThreadsFromEnvironment();
  EXPECT_FALSE(bad.ok());
  EXPECT_NE(bad.reason().find(kThreadsVariable), std::string::npos) << bad.reason();
  EXPECT_EQ(ActiveThreads(), all);  // unchanged
  setenv(kThreadsVariable, "1", 1);
  EXPECT_TRUE(LimitThreadsFromEnvironment().ok());
  EXPECT_EQ(ActiveThreads(), 1);
  unsetenv(kThreadsVariable);
  EXPECT_TRUE(LimitThreadsFromEnvironment().ok());  // unset: nothing to do
  EXPECT_EQ(ActiveThreads(), 1);
  LimitThreads(0);
}

// A render with wide holes (its rows shared out unevenly) gives the same
// bytes on one thread as on every core.
TEST(ThreadLimit, RenderDoesNotDependOnTheThreadCount) {
  const Image img = test::MakeTexture(300, 90, 4);
  const Image depth = test::MakeImage(300, 90, 3, [](int x, int y, int) -> uint8_t {
    return ((x / 40 + y / 30) % 3 == 0) ? 250 : 20;
  });
  Make3DSettings s;
  s.magnitude = 2.0f;
  Image one, all;
  LimitThreads(1);
  Make3D(img, one, depth, s, false, true);
  LimitThreads(0);
  Make3D(img, all, depth, s, false, true);
  ASSERT_EQ(one.Width(), all.Width());
  for (int y = 0; y < one.Height(); ++y)
    ASSERT_EQ(0, std::memcmp(one.Row(y), all.Row(y), static_cast<size_t>(one.Width()) * one.BytesPerPixel())) << y;
}

}  // namespace
}  // namespace vist
