// `vistereon-cli video to3d`, run as the built tool.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/fixtures.h"
#include "workflows/texture_clips.h"
#include "workflows/wclips.h"

namespace vist {
namespace {

// Runs the built command-line tool on a generated clip and checks what a user would see: exit
// status, printed text and the file left behind. One good conversion comes first, its output
// measured by probing and by decoding a picture. The same clip then goes through a table of bad
// options, so a refusal there comes from the option and not from the input.
int Cli(const std::string& args, std::string* out = nullptr) {
  return test::RunCommand(std::string(VIST_BUILD_DIR) + "/vistereon-cli " + args, out);
}

TEST(CliTo3D, ConvertsWithSoundAndRefusesWhatItCannotUse) {
  const std::string clip =
      test::TextureClip("to3d_100.avi", 128, 72, 100, [](int n) { return test::Shot{0, 200 + n}; }, 60);
  ASSERT_FALSE(clip.empty());
  const std::string dir = test::TempDir();
  std::string out;
  ASSERT_EQ(Cli("video to3d '" + clip + "' " + dir + "/a.avi --to above/below --mode 1 --audio --json", &out), 0)
      << out;
  EXPECT_NE(out.find("\"frames\": 100"), std::string::npos) << out;
  EXPECT_EQ(test::ProbeFrames(dir + "/a.avi"), 100);
  EXPECT_EQ(test::ProbeStreams(dir + "/a.avi", "audio"), 1);
  EXPECT_EQ(test::ProbeCodec(dir + "/a.avi", "v:0"), "mpeg4");
  // One decoded picture is enough to check the size.
  const std::vector<Image> frames = test::ReadFrames(dir + "/a.avi", "-frames:v 1");
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames[0].Width(), 128);
  EXPECT_EQ(frames[0].Height(), 72);  // the two views stacked and squeezed to one's height

  // Status 2 goes with an option value that is refused, status 1 with a well-formed option whose
  // file does not exist.
  struct Case {
    const char* args;
    int status;
    const char* says;
  } cases[] = {
      {" --to 0 --mode 6", 2, "--mode needs a whole number from 0 to 5"},
      {" --to 0 --depth -1", 2, "--depth needs a number from 0 to 10"},
      {" --to 0 --decoder vlc", 2, "unknown decoder 'vlc'"},
      {" --to 0 --colour-map /no/such/map.txt", 1, "no such colour map: /no/such/map.txt"},
      {" --to nosuchlayout", 2, "Valid formats"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(Cli("video to3d '" + clip + "' " + dir + "/b.avi" + c.args, &out), c.status) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    // The cases share this output name, so a file left by one would fail the later ones too.
    EXPECT_FALSE(std::filesystem::exists(dir + "/b.avi"));
  }
}

}  // namespace
}  // namespace vist
