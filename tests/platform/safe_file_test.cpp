// Files are replaced whole or not at all, and two names of one file are
// known to be one.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/safe_file.h"
#include "support/fixtures.h"

namespace vist {
namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

int FilesIn(const std::string& dir) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

// A writer that writes part of the file and then fails as a full disk does.
bool PartThenFull(const std::string& temporary) {
  Write(temporary, "partial");
  errno = ENOSPC;
  return false;
}

TEST(ReplaceFile, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  const std::string dir = test::TempDir(), target = dir + "/o.png";
  Write(target, "old contents");
  const Status s = ReplaceFile(target, PartThenFull);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.reason().find("No space left on device"), std::string::npos) << s.reason();
  EXPECT_EQ(Read(target), "old contents");
  EXPECT_EQ(FilesIn(dir), 1);

  // A fresh name: nothing at all is left behind.
  EXPECT_FALSE(ReplaceFile(dir + "/new.png", PartThenFull).ok());
  EXPECT_FALSE(fs::exists(dir + "/new.png"));
  EXPECT_EQ(FilesIn(dir), 1);

  // A folder that does not exist is a failure with its reason.
  const Status missing = ReplaceFile(dir + "/none/o.png", [](const std::string& path) {
    return std::ofstream(path, std::ios::binary).is_open();
  });
  EXPECT_NE(missing.reason().find("No such file or directory"), std::string::npos) << missing.reason();
}

TEST(ReplaceFile, ASuccessReplacesTheFileKeepingItsPermissionsAndLinks) {
  const std::string dir = test::TempDir(), target = dir + "/o.flt";
  Write(target, "old");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  std::string written;
  ASSERT_TRUE(ReplaceFile(target, [&](const std::string& temporary) {
                written = temporary;
                Write(temporary, "new");
                return true;
              }).ok());
  EXPECT_EQ(Read(target), "new");
  // Beside the target, under the same extension (writers that go by the name
  // pick the same format).
  EXPECT_EQ(fs::path(written).parent_path(), fs::path(target).parent_path());
  EXPECT_EQ(fs::path(written).extension(), ".flt");
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(FilesIn(dir), 1);

  // Through a symbolic link the file it names is replaced; the link stays.
  fs::create_symlink("o.flt", dir + "/link.flt");
  ASSERT_TRUE(ReplaceFile(dir + "/link.flt", [](const std::string& t) {
                Write(t, "via link");
                return true;
              }).ok());
  EXPECT_TRUE(fs::is_symlink(dir + "/link.flt"));
  EXPECT_EQ(Read(target), "via link");
}

// A pipe (or a device such as /dev/null) cannot be replaced by a file: it is
// written as it stands and stays what it was.
TEST(ReplaceFile, APipeIsWrittenThroughNotReplaced) {
  const std::string dir = test::TempDir(), fifo = dir + "/out.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string got;
  std::thread drain([&] {
    // Whatever arrives within a few seconds.
    char buffer[64];
    for (int waited = 0; waited < 50 && got.size() < 3; ++waited) {
      pollfd p{reader, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = read(reader, buffer, sizeof buffer);
      if (n > 0) got.append(buffer, static_cast<size_t>(n));
    }
  });
  const Status s = ReplaceFileWithBytes(fifo, "abc", 3);
  drain.join();
  close(reader);
  EXPECT_TRUE(s.ok()) << s.reason();
  EXPECT_EQ(got, "abc");
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(FilesIn(dir), 1);
}

TEST(SameFile, HardLinksSymbolicLinksAndOtherSpellingsAreOneFile) {
  const std::string dir = test::TempDir();
  Write(dir + "/a.png", "a");
  Write(dir + "/b.png", "a");
  fs::create_hard_link(dir + "/a.png", dir + "/hard.png");
  fs::create_symlink(dir + "/a.png", dir + "/sym.png");
  EXPECT_TRUE(SameFile(dir + "/a.png", dir + "/hard.png"));
  EXPECT_TRUE(SameFile(dir + "/a.png", dir + "/sym.png"));
  EXPECT_TRUE(SameFile(dir + "/a.png", dir + "/./a.png"));
  EXPECT_FALSE(SameFile(dir + "/a.png", dir + "/b.png"));  // equal contents, two files
  EXPECT_FALSE(SameFile(dir + "/a.png", dir + "/missing.png"));
}

}  // namespace
}  // namespace vist
