// End-to-end tests of vistereon-cli batch convert, batch combine and batch
// video: the same pictures as the one-file commands, shards that cover every
// input once, failed inputs listed with exit status 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "image/fileformats.h"
#include "image/image.h"
#include "image/imagefile.h"
#include "stereo/stereo.h"
#include "support/fixtures.h"

namespace vist {
namespace {

namespace fs = std::filesystem;

// Runs the built command line tool through a shell and judges it by exit status, printed text and
// the files it leaves. The fixture makes seven side-by-side pictures in a temporary folder and
// spoils the fifth, so a batch over all of them must report one failure and still deliver the
// other six. Batch outputs are compared with those of the one-file commands, shards with the whole
// run, and videos through ffprobe.
int Cli(const std::string& args, std::string* out = nullptr) {
  return test::RunCommand(std::string(VIST_BUILD_DIR) + "/vistereon-cli " + args, out);
}

// Compares the decoded pictures, not the files, so a BMP can match a PNG. A file that does not
// load makes the result false, so a missing output fails the check too.
bool SameFileBytes(const std::string& a, const std::string& b) {
  Image x, y;
  return LoadImage(a, x).ok() && LoadImage(b, y).ok() && test::SameBytes(x, y);
}

class CliBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 7; ++i) {
      // The last argument differs for every picture, 1 to 7 on the left and 21 to 27 on the right,
      // so that a mix-up of inputs or sides can show in the comparisons.
      Image l = test::MakeTexture(24, 16, i + 1), r = test::MakeTexture(24, 16, i + 21), sbs;
      float aspect = 0;
      ASSERT_TRUE(Encode3DImage(aspect, l, sbs, nullptr, r, 0, false).ok());
      const std::string p = P("in" + std::to_string(i) + ".png");
      ASSERT_TRUE(SaveImage(p, sbs, kFormatPng).ok());
      files.push_back(p);
    }
    // The fifth input is no picture.
    fs::remove(files[4]);
    // Without an overwrite option copy_file throws when the target exists, so the saved picture
    // has to be removed first. The path keeps its .png name; only the content is wrong.
    fs::copy_file(std::string(VIST_BUILD_DIR) + "/graphics/vistereon.builder", files[4]);
  }
  std::string P(const std::string& n) const { return dir + "/" + n; }
  // Each path brings its own leading blank, so the result goes straight after a command name.
  // Nothing is quoted, so the paths must not contain blanks.
  std::string All() const {
    std::string s;
    for (const std::string& f : files) s += " " + f;
    return s;
  }
  // Set while the fixture is constructed, before SetUp builds paths with P. GoogleTest constructs
  // a new fixture for each test.
  std::string dir = test::TempDir();
  std::vector<std::string> files;
};

TEST_F(CliBatch, ShardsCoverEveryInputOnceAndFailedInputsAreListed) {
  // A whole run: each output as the one-file command makes it.
  std::string out;
  EXPECT_EQ(Cli("batch convert" + All() + " --from parallel --to colour-anaglyph --type png --prefix all_", &out), 1)
      << out;
  EXPECT_NE(out.find("failed: " + files[4] + ":"), std::string::npos) << out;
  EXPECT_NE(out.find("1 of 7 inputs failed"), std::string::npos) << out;
  ASSERT_EQ(Cli("convert " + files[0] + " " + P("one.png") + " --from 0 --to colour-anaglyph", &out), 0) << out;
  EXPECT_TRUE(SameFileBytes(P("all_in0.png"), P("one.png")));

  // Three shards: every readable input written by exactly one of them.
  std::map<std::string, int> writtenBy;
  for (int k = 0; k < 3; ++k) {
    // A prefix per shard keeps the outputs apart in the one folder, so a file's name tells which
    // shard wrote it.
    const std::string prefix = "s" + std::to_string(k) + "_";
    const int rc = Cli("batch convert" + All() + " --from 0 --to colour-anaglyph --type png --prefix " + prefix +
                           " --shard " + std::to_string(k) + "/3",
                       &out);
    // Input 4 belongs to shard 1 (4 = 1 + 3).
    EXPECT_EQ(rc, k == 1 ? 1 : 0) << out;
    for (int i = 0; i < 7; ++i)
      if (fs::exists(P(prefix + "in" + std::to_string(i) + ".png"))) {
        ++writtenBy["in" + std::to_string(i)];
        // Shards go by position in the list: 0 takes inputs 0, 3 and 6, 1 takes 1 and 4, 2 takes 2
        // and 5. The unreadable input keeps its place.
        EXPECT_EQ(i % 3, k);
        EXPECT_TRUE(SameFileBytes(P(prefix + "in" + std::to_string(i) + ".png"), P("all_in" + std::to_string(i) + ".png")));
      }
  }
  // Seven inputs less the unreadable one. A skipped input would lower this size, while one written
  // twice shows only in the counts below.
  EXPECT_EQ(writtenBy.size(), 6u);
  for (const auto& [name, count] : writtenBy) EXPECT_EQ(count, 1) << name;
}

TEST_F(CliBatch, UsageErrorsWriteNothing) {
  const std::string base = "batch convert" + All() + " --from 0 --to 1";
  EXPECT_EQ(Cli(base), 2);                                     // no --type
  EXPECT_EQ(Cli(base + " --type png --shard 3/3"), 2);         // K must be below N
  EXPECT_EQ(Cli(base + " --type png --shard x"), 2);
  EXPECT_EQ(Cli(base + " --type png"), 2);                     // the outputs would be the inputs
  EXPECT_EQ(Cli("batch combine --left " + files[0] + " --to 0 --type png"), 2);  // no --right
  EXPECT_EQ(Cli("batch combine --left --right " + files[0] + " --to 0 --type png"), 2);
  EXPECT_EQ(Cli("batch video " + files[0] + " " + P("v.avi") + " --from 0 --to 1"), 2);  // no --fps
  EXPECT_EQ(Cli("batch video " + files[0] + " " + P("v.mkv") + " --from 0 --to 1 --fps 5"), 2);
  // The fixture puts only .png names in the folder, so a video begun by a refused command would
  // show by its extension.
  for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().extension(), ".png") << e.path();
}

TEST_F(CliBatch, CombinePairsByPositionInShards) {
  std::string out;
  const std::string left = " --left " + files[0] + " " + files[1] + " " + files[2];
  // Input 4 is passed over because it cannot be read. Two right pictures against three left ones
  // leave the third without a partner.
  const std::string right = " --right " + files[3] + " " + files[5];
  // Shard 1 of 2 holds only pair 1, in1 with in5, and the output is named after the left picture.
  // The surplus left picture is reported but does not change the exit status.
  ASSERT_EQ(Cli("batch combine" + left + right + " --to parallel --type bmp --prefix c_ --shard 1/2", &out), 0) << out;
  EXPECT_NE(out.find("only 2 pairs"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(P("c_in0.bmp")));
  EXPECT_FALSE(fs::exists(P("c_in2.bmp")));
  ASSERT_EQ(Cli("combine " + files[1] + " " + files[5] + " " + P("pair.png") + " --to parallel", &out), 0) << out;
  EXPECT_TRUE(SameFileBytes(P("c_in1.bmp"), P("pair.png")));
  ASSERT_EQ(Cli("batch combine" + left + right + " --to parallel --type bmp --prefix c_ --shard 0/2", &out), 0) << out;
  EXPECT_TRUE(fs::exists(P("c_in0.bmp")));
  EXPECT_FALSE(fs::exists(P("c_in2.bmp")));  // no right picture for it
}

TEST_F(CliBatch, VideoOfPicturesLeavesOutTheFailedOnes) {
  std::string out;
  EXPECT_EQ(Cli("batch video" + All() + " " + P("v.webm") + " --from 0 --to cross-eyed --fps 12", &out), 1) << out;
  EXPECT_NE(out.find("failed: " + files[4]), std::string::npos) << out;
  ASSERT_EQ(test::RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                             "stream=nb_read_frames,width -of csv=p=0 " + P("v.webm"), &out), 0) << out;
  // Width 48 is two views of 24 pixels side by side, and 6 frames are the seven inputs less the
  // failed one. ffprobe prints the width first, whatever order the entries were asked for.
  EXPECT_EQ(out.substr(0, out.find('\n')), "48,6");
  // The last path is the output, so there are two inputs, and shard 1 of 2 holds just the second:
  // one frame.
  ASSERT_EQ(Cli("batch video " + files[0] + " " + files[1] + " " + P("l.avi") +
                    " --from 0 --to 1 --fps 5 --encoder lossless --shard 1/2", &out), 0) << out;
  ASSERT_EQ(test::RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                             "stream=nb_read_frames -of csv=p=0 " + P("l.avi"), &out), 0) << out;
  EXPECT_EQ(out.substr(0, out.find('\n')), "1");
}

// --fps is read as typed: a decimal point or comma, and text that is no
// number is a usage error (it used to make a 30 frames per second video).
TEST_F(CliBatch, FrameRatesAreReadAsTypedAndTextThatIsNoNumberIsRefused) {
  const std::string base = "batch video " + files[0] + " " + files[1] + " ";
  struct Case {
    // Pasted into a shell command as it stands, so '' arrives as an empty argument and ' 8 ' keeps
    // its blanks.
    const char* fps;
    int rc;
    const char* rate;  // ffprobe's r_frame_rate of the video written
  } cases[] = {
      {"12abc", 2, nullptr}, {"''", 2, nullptr},  {"abc", 2, nullptr},  {"nan", 2, nullptr},
      {"inf", 2, nullptr},   {"1.2.3", 2, nullptr}, {"0", 2, nullptr},  {"-5", 2, nullptr},
      {"12,5", 0, "25/2"},   {"12.5", 0, "25/2"},   {"' 8 '", 0, "8/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fps);
    const std::string video = P("fps.avi");
    // Every case writes to the same name, so a video left by an earlier case could pass for this
    // one's. Removing a file that does not exist is no error.
    fs::remove(video);
    std::string out;
    EXPECT_EQ(Cli(base + video + " --from 0 --to 1 --encoder lossless --fps " + c.fps, &out), c.rc) << out;
    if (c.rc == 2) {
      EXPECT_NE(out.find("--fps"), std::string::npos) << out;
      EXPECT_FALSE(fs::exists(video));
      // Refused cases have a null rate, which must not reach the comparison below.
      continue;
    }
    ASSERT_EQ(test::RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 " +
                                   video, &out), 0) << out;
    EXPECT_EQ(out.substr(0, out.find('\n')), c.rate);
  }
}

}  // namespace
}  // namespace vist
