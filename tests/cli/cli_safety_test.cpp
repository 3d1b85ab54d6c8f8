// vistereon-cli never destroys a file it cannot replace, and never writes
// over its input under another name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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

}  // namespace
}  // namespace vist
