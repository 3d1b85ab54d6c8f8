// vistereon-cli never destroys a file it cannot replace, and never writes
// over its input under another name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <system_error>

#include "cli/cli.h"
#include "cli/command.h"
#include "image/fileformats.h"
#include "image/imagefile.h"
#include "support/fixtures.h"

namespace vist {
namespace {

namespace fs = std::filesystem;

int Cli(const std::string& args, std::string* out = nullptr) {
  return test::RunCommand(std::string(VIST_BUILD_DIR) + "/vistereon-cli " + args, out);
}

// The tool with every file it writes limited to one block: each save fails
// as on a full disk (the signal the limit sends is ignored, so the write
// fails with "File too large").
int CliOnAFullDisk(const std::string& args, std::string* out) {
  return test::RunCommand("trap '' XFSZ; ulimit -f 1; " + std::string(VIST_BUILD_DIR) + "/vistereon-cli " + args,
                          out);
}

std::string Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(CliSafety, AFailedSaveKeepsTheOldFileAndLeavesNothingBehind) {
  const std::string dir = test::TempDir();
  const Image left = test::MakeTexture(120, 90, 3), right = test::MakeTexture(120, 90, 4);
  ASSERT_TRUE(SaveImage(dir + "/l.png", left, kFormatPng).ok() && SaveImage(dir + "/r.png", right, kFormatPng).ok());
  const std::string pair = dir + "/l.png " + dir + "/r.png ";
  for (const char* ext : {"png", "jpg", "jps", "bmp", "psd", "mpo", "raw"}) {
    SCOPED_TRACE(ext);
    const std::string out = dir + "/o." + ext, fresh = dir + "/fresh." + ext;
    ASSERT_EQ(Cli("combine " + pair + out + " --to 1"), 0);
    const std::string before = Read(out);
    std::string text;
    EXPECT_EQ(CliOnAFullDisk("combine " + pair + out + " --to 2", &text), 1);
    EXPECT_NE(text.find("error: cannot save " + out), std::string::npos) << text;
    EXPECT_NE(text.find("File too large"), std::string::npos) << text;
    EXPECT_EQ(Read(out), before);
    EXPECT_EQ(CliOnAFullDisk("combine " + pair + fresh + " --to 2", &text), 1);
    EXPECT_FALSE(fs::exists(fresh));
  }
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 2 + 7);  // the inputs and the first outputs: no temporaries
}

// A video that cannot be written whole is not kept: the old file stays,
// a fresh name stays absent, and the run fails.
TEST(CliSafety, AFailedVideoConvertKeepsTheOldFile) {
  const std::string dir = test::TempDir();
  ASSERT_EQ(test::RunCommand("ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=64x32:rate=10 -t 1 -c:v mjpeg " +
                             dir + "/src.avi"),
            0);
  const std::string out = dir + "/o.avi", fresh = dir + "/fresh.avi";
  std::string text;
  ASSERT_EQ(Cli("video convert " + dir + "/src.avi " + out + " --from 0 --to 1 --no-progress", &text), 0) << text;
  const std::string before = Read(out);
  ASSERT_GT(before.size(), 1024u);
  EXPECT_EQ(CliOnAFullDisk("video convert " + dir + "/src.avi " + out + " --from 0 --to 2 --no-progress", &text), 1);
  EXPECT_NE(text.find("error: "), std::string::npos) << text;
  EXPECT_EQ(Read(out), before);
  EXPECT_EQ(CliOnAFullDisk("video convert " + dir + "/src.avi " + fresh + " --from 0 --to 2 --no-progress", &text), 1);
  EXPECT_FALSE(fs::exists(fresh));
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 2);  // the source and the first output: no temporaries
}

TEST(CliSafety, AnInputUnderAnotherNameIsNotAnOutput) {
  const std::string dir = test::TempDir();
  ASSERT_TRUE(SaveImage(dir + "/in.png", test::MakeTexture(64, 32, 3), kFormatPng).ok());
  fs::create_hard_link(dir + "/in.png", dir + "/hard.png");
  fs::create_symlink(dir + "/in.png", dir + "/sym.png");
  const std::string before = Read(dir + "/in.png");
  for (const char* name : {"hard.png", "sym.png", "./in.png"}) {
    std::string out;
    EXPECT_EQ(Cli("convert " + dir + "/in.png " + dir + "/" + name + " --from 0 --to 2", &out), 2) << name;
    EXPECT_NE(out.find("is one of the inputs"), std::string::npos) << out;
  }
  EXPECT_EQ(Read(dir + "/in.png"), before);
}

// Whether the process has a handler of its own for the signal (it is then
// inside the command, past start-up).
bool Catches(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
  return false;
}

// Ctrl-C or SIGTERM during a picture command: it ends with 130, says so, and
// writes none of its outputs.
TEST(CliSafety, AnInterruptedPictureCommandWritesNothing) {
  const std::string dir = test::TempDir();
  ASSERT_TRUE(SaveImage(dir + "/l.png", test::MakeTexture(1600, 1200, 5), kFormatPng).ok());
  ASSERT_TRUE(SaveImage(dir + "/r.png", test::MakeTexture(1600, 1200, 6), kFormatPng).ok());
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const std::string out = dir + "/d" + std::to_string(signal) + ".png", log = dir + "/log.txt";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 2);
      const std::string tool = std::string(VIST_BUILD_DIR) + "/vistereon-cli";
      execl(tool.c_str(), tool.c_str(), "depth", (dir + "/l.png").c_str(), (dir + "/r.png").c_str(), out.c_str(),
            "--no-progress", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    while (!Catches(pid, signal)) {
      if (waitpid(pid, &status, WNOHANG) == pid) FAIL() << "finished before it could be interrupted";
      usleep(500);
    }
    kill(pid, signal);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_NE(Read(log).find("error: interrupted"), std::string::npos) << Read(log);
  }
}

// Ctrl-C while a long filter list runs on an enlarged pair: it stops soon
// (well before the list could finish), exits 130, writes neither output and
// leaves an older file of an output's name as it was.
TEST(CliSafety, AnInterruptedFilterRunStopsAndKeepsTheOlderFile) {
  const std::string dir = test::TempDir();
  ASSERT_TRUE(SaveImage(dir + "/l.png", test::MakeTexture(1200, 800, 5), kFormatPng).ok());
  ASSERT_TRUE(SaveImage(dir + "/r.png", test::MakeTexture(1200, 800, 6), kFormatPng).ok());
  const std::string older = "an older picture";
  { std::ofstream(dir + "/lo.png", std::ios::binary) << older; }
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int fd = open((dir + "/log.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    const std::string tool = std::string(VIST_BUILD_DIR) + "/vistereon-cli";
    execl(tool.c_str(), tool.c_str(), "filter", (dir + "/l.png").c_str(), (dir + "/r.png").c_str(),
          (dir + "/lo.png").c_str(), (dir + "/ro.png").c_str(), "--apply", "45:2000", "--apply", "42", "--apply",
          "42", "--no-progress", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  // Inside the work: the enlarged pictures (over a gigabyte each) are being made.
  const auto residentKb = [&] {
    std::ifstream st("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(st, line))
      if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0L;
  };
  while (!Catches(pid, SIGINT) || residentKb() < 400000) {
    if (waitpid(pid, &status, WNOHANG) == pid) FAIL() << "finished before it could be interrupted";
    usleep(1000);
  }
  kill(pid, SIGINT);
  // The whole list takes far longer than this; a run that ignores the stop
  // is still working when the wait ends.
  bool ended = false;
  for (int i = 0; i < 500 && !ended; ++i) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) usleep(10000);
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "still running 5 s after Ctrl-C";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_FALSE(fs::exists(dir + "/ro.png"));
  EXPECT_EQ(Read(dir + "/lo.png"), older);
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos) << e.path();
}

// Commands that fail the way a machine out of memory or threads makes them.
int ThrowsBadAlloc(const cli::ParsedArgs&) { throw std::bad_alloc(); }
int ThrowsSystemError(const cli::ParsedArgs&) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread");
}
const cli::CommandRegistrar kOutOfMemory({"test-out-of-memory", "", "throws bad_alloc", {}, 0, 0, ThrowsBadAlloc});
const cli::CommandRegistrar kNoThread({"test-no-thread", "", "throws system_error", {}, 0, 0, ThrowsSystemError});

TEST(CliSafety, WhatACommandCannotGetEndsItWithItsReason) {
  struct Case {
    const char* command;
    const char* message;
  } cases[] = {{"test-out-of-memory", "error: out of memory\n"},
               {"test-no-thread", "error: the system refused: Resource temporarily unavailable\n"}};
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(cli::Run({c.command}), 1) << c.command;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
  }
}

// Numbers, names and sizes at the edges.
TEST(CliSafety, EdgesOfNumbersNamesAndSizes) {
  const std::string dir = test::TempDir();
  std::string out;
  // A code beyond int does not wrap round to a valid one (4294967297 is 1 in 32 bits).
  EXPECT_EQ(Cli("linecode 4294967297 " + dir + "/l.png", &out), 2) << out;
  EXPECT_FALSE(fs::exists(dir + "/l.png"));
  EXPECT_EQ(Cli("video frames a.avi f%d.png --count 99999999999999999999", &out), 2) << out;

  // "--" ends the options: a file may be named like one.
  ASSERT_TRUE(SaveImage(dir + "/--odd.png", test::MakeTexture(8, 6), kFormatPng).ok());
  ASSERT_EQ(test::RunCommand("cd " + dir + " && " + std::string(VIST_BUILD_DIR) + "/vistereon-cli info -- --odd.png",
                             &out),
            0)
      << out;
  EXPECT_NE(out.find("Width: 8"), std::string::npos) << out;

  // --json stays UTF-8 for a name in another encoding (Latin-1 "café").
  const std::string latin1 = dir + "/caf\xe9.png";
  ASSERT_TRUE(SaveImage(latin1, test::MakeTexture(8, 6), kFormatPng).ok());
  ASSERT_EQ(Cli("info --json '" + latin1 + "'", &out), 0) << out;
  EXPECT_NE(out.find("caf\xef\xbf\xbd.png"), std::string::npos) << out;  // U+FFFD in UTF-8
  EXPECT_EQ(out.find("\xe9"), std::string::npos);

  // A panorama one row high still gets its MPO thumbnails.
  const Image wide = test::MakeTexture(10000, 1);
  ASSERT_TRUE(SaveImage(dir + "/wide.png", wide, kFormatPng).ok());
  EXPECT_EQ(Cli("combine " + dir + "/wide.png " + dir + "/wide.png " + dir + "/pano.mpo --to 0", &out), 0) << out;
}

}  // namespace
}  // namespace vist
