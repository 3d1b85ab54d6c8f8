#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/dynload.h"
#include "platform/memory.h"
#include "platform/parallel.h"
#include "platform/paths.h"
#include "platform/uihost.h"

namespace vist {
namespace {

// A block the size of a large picture comes from the heap, not from a
// mapping of its own that would be handed back (and faulted in anew) on
// every use.
TEST(Platform, FreedPictureBlocksStayInTheHeap) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the C library's own allocator is not in use";
#else
  KeepFreedPicturesForReuse();
  const size_t before = mallinfo2().hblks;
  const size_t size = 96u << 20;
  void* block = std::malloc(size);
  ASSERT_NE(block, nullptr);
  std::memset(block, 1, 4096);
  EXPECT_EQ(mallinfo2().hblks, before);  // no mapping of its own
  std::free(block);
  EXPECT_GE(mallinfo2().fordblks, size);  // kept for the next picture
#endif
}

TEST(Platform, LibraryNamesMapToSharedObjects) {
  EXPECT_EQ(DynLib::LinuxName("Ravelin.dll"), "libravelin.so");
  EXPECT_EQ(DynLib::LinuxName("Steadyview.dll"), "libsteadyview.so");
  EXPECT_EQ(DynLib::LinuxName("libm.so.6"), "libm.so.6");
  DynLib lib;
  EXPECT_FALSE(lib.Load("NoSuchLibrary.dll"));
  EXPECT_FALSE(lib.Error().empty());
  ASSERT_TRUE(lib.Load("libm.so.6"));
  EXPECT_NE(lib.Symbol("cos"), nullptr);
}

TEST(Platform, PathsAndFolders) {
  EXPECT_EQ(FolderOf("/a/b/c.jpg"), "/a/b/");
  EXPECT_EQ(FolderOf("c.jpg"), "");
  EXPECT_TRUE(std::filesystem::path(AbsolutePath("x/y.png")).is_absolute());
  EXPECT_FALSE(DocumentsFolder().empty());
  EXPECT_FALSE(FindDataFolder().empty());  // the test binaries sit beside graphics/
}

TEST(Platform, ParallelRowsCoversEveryRowOnceAndSums) {
  std::vector<std::atomic<int>> hits(1000);
  ParallelRows(1000, [&](int a, int b) {
    for (int y = a; y < b; ++y) hits[y]++;
  });
  for (auto& h : hits) EXPECT_EQ(h.load(), 1);
  long long total = ParallelRowsSum<long long>(1000, [](int a, int b, long long& s) {
    for (int y = a; y < b; ++y) s += y;
  });
  EXPECT_EQ(total, 999LL * 1000 / 2);
  EXPECT_EQ(ParallelRowsSum<long long>(0, [](int, int, long long& s) { s = 5; }), 0);
}

TEST(Platform, RemainingTimeUsesWholeSeconds) {
  EXPECT_EQ(RemainingSeconds(0, 40, 30), 0);
  EXPECT_EQ(RemainingSeconds(10, 40, 30), 90);
  EXPECT_EQ(RemainingSeconds(10, 40, 0), 0);
}

}  // namespace
}  // namespace vist
