// vistereon-cli never passes damage off as success: a cut picture it reads
// anyway is named with what it lacks (--strict refuses it), a broken JPEG is
// no "video", and a damaged filter set or a folder is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image/fileformats.h"
#include "image/file_helpers.h"
#include "image/image.h"
#include "image/imagefile.h"
#include "support/fixtures.h"

namespace vist {
namespace {

int Cli(const std::string& args, std::string* out = nullptr) {
  return test::RunCommand(std::string(VIST_BUILD_DIR) + "/vistereon-cli " + args, out);
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The whole pictures serve as controls: the cut copies are made from the same files, so a
// different result can only come from the missing bytes.
class CliDamage : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::TempDir();
    const Image sbs = test::MakeTexture(96, 48, 7);
    ASSERT_TRUE(SaveImage(dir_ + "/sbs.jpg", sbs, kFormatJpeg).ok());
    ASSERT_TRUE(SaveImage(dir_ + "/sbs.bmp", sbs, kFormatBmp).ok());
    for (const char* ext : {"jpg", "bmp"}) {
      const std::vector<uint8_t> whole = test::FileBytes(dir_ + "/sbs." + ext);
      // Keeps the first three fifths, so the start of the file survives and the end is lost. The
      // product is taken before the division: 1000 bytes leave 600, whereas 3 / 5 worked out first
      // would be 0.
      test::WriteBytes(dir_ + "/cut." + ext, std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() * 3 / 5));
    }
  }
  std::string dir_;
};

TEST_F(CliDamage, CutPicturesAreNamedAndStrictRefusesThem) {
  for (const char* ext : {"jpg", "bmp"}) {
    SCOPED_TRACE(ext);
    const std::string cut = dir_ + "/cut." + std::string(ext), out = dir_ + "/out_" + ext + ".png";
    std::string text;
    // Without --strict a cut picture is still converted and the status is 0, so the warning is the
    // only sign of the damage.
    EXPECT_EQ(Cli("convert " + cut + " " + out + " --from 0 --to 4", &text), 0) << text;
    EXPECT_TRUE(Has(text, "warning: " + cut + " is damaged: ")) << text;
    EXPECT_TRUE(std::filesystem::exists(out));

    const std::string strictOut = dir_ + "/strict_" + ext + ".png";
    EXPECT_EQ(Cli("convert " + cut + " " + strictOut + " --from 0 --to 4 --strict", &text), 1) << text;
    EXPECT_TRUE(Has(text, "error: damaged picture " + cut + ": ")) << text;
    // This check has to come before the next run, which writes the whole picture to the same
    // strictOut name.
    EXPECT_FALSE(std::filesystem::exists(strictOut));

    // Whole pictures say nothing, strict or not.
    EXPECT_EQ(Cli("convert " + dir_ + "/sbs." + ext + " " + strictOut + " --from 0 --to 4 --strict", &text), 0) << text;
    EXPECT_FALSE(Has(text, "damaged")) << text;
  }
  std::string text;
  // info reports damage as data: the status stays 0, the kind is still "image", and the file is
  // listed with its problem under "damaged".
  ASSERT_EQ(Cli("info " + dir_ + "/cut.bmp --json", &text), 0) << text;
  EXPECT_TRUE(Has(text, "\"damaged\": [{\"file\": \"" + dir_ + "/cut.bmp\", \"problem\": \"only ")) << text;
  EXPECT_TRUE(Has(text, "\"kind\": \"image\"")) << text;
}

// A JPEG too broken for the picture reader is reported as a picture that
// cannot be read, not described as a one-frame "mjpeg" video.
TEST_F(CliDamage, BrokenJpegIsNoVideo) {
  std::vector<uint8_t> bytes = test::FileBytes(dir_ + "/sbs.jpg");
  bytes.resize(200);
  // The first 20 bytes stay, so the file still begins like a JPEG, while the rest becomes a fixed
  // pattern wrapped to one byte: i = 20 gives 740, stored as 228. The same bytes come out on each
  // run.
  for (size_t i = 20; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37);
  test::WriteBytes(dir_ + "/broken.jpg", bytes);
  std::string text;
  EXPECT_EQ(Cli("info " + dir_ + "/broken.jpg", &text), 1) << text;
  EXPECT_TRUE(Has(text, "error: cannot open " + dir_ + "/broken.jpg")) << text;
  EXPECT_FALSE(Has(text, "video")) << text;
  EXPECT_FALSE(Has(text, "mjpeg")) << text;
  // The cut JPEG can still be read, so it fails only because of --strict and with a different
  // message from the broken one, which fails without the option.
  EXPECT_EQ(Cli("info " + dir_ + "/cut.jpg --strict", &text), 1) << text;
  EXPECT_TRUE(Has(text, "error: damaged picture")) << text;
}

TEST_F(CliDamage, DamagedFilterSetsAreRefused) {
  test::WriteBytes(dir_ + "/empty.flt", {});
  test::WriteBytes(dir_ + "/cut.flt", {6, 0, 0, 0, 'M', 'i', 'r'});
  // The folder also ends in .flt, so its name alone cannot give it away; the command has to look
  // at what the path is.
  std::filesystem::create_directory(dir_ + "/folder.flt");
  struct Case {
    std::string set, reason;
  } cases[] = {
      {dir_ + "/empty.flt", "damaged filter set " + dir_ + "/empty.flt: the file is empty"},
      {dir_ + "/cut.flt", "damaged filter set " + dir_ + "/cut.flt: record 1 is cut short"},
      {dir_ + "/folder.flt", dir_ + "/folder.flt is a folder, not a filter set"},
  };
  for (const Case& c : cases) {
    std::string text;
    const std::string out = dir_ + "/filtered.png";
    // The picture is whole, so the filter set alone causes the failure. The cases share one output
    // name, which works because no run may create it; a file left by one case would also fail
    // those after it.
    EXPECT_EQ(Cli("convert " + dir_ + "/sbs.jpg " + out + " --from 0 --to 4 --filters " + c.set, &text), 1) << text;
    EXPECT_TRUE(Has(text, "error: " + c.reason)) << text;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

}  // namespace
}  // namespace vist
