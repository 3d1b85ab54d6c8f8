// Hostile inputs: every prefix of small valid files through the load
// dispatch. (Oversized, zero-sized and contradictory files per reader are in
// the other files of this folder.) Each must end in a clean failure
// (a log line, false, an empty target) or a correct picture - never a crash,
// which the sanitizer run (make test ASAN=1) turns any stray access into.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "hostile/hostile_files.h"
#include "image/image.h"
#include "image/imagefile.h"
#include "support/fake_host.h"
#include "support/fixtures.h"

namespace vist {
namespace {

using hostile::Bytes;
using test::LogCapture;

// Loads bytes saved under `name` and checks the dispatch's promise: false
// leaves the target empty and says why in the log; true gives a picture.
// Answers the result so callers can demand more of it.
bool LoadsCleanly(const Bytes& bytes, const std::string& name, Image& img) {
  static const std::string dir = test::TempDir();
  const std::string path = dir + "/" + name;
  EXPECT_TRUE(hostile::WriteFile(path, bytes));
  img.CreateRGB(2, 2);  // must be released whatever happens
  LogCapture log;
  const bool ok = LoadImage(path, img).ok();
  if (ok) {
    EXPECT_FALSE(img.IsEmpty());
    EXPECT_GT(img.Width(), 0);
    EXPECT_GT(img.Height(), 0);
  } else {
    EXPECT_TRUE(img.IsEmpty());
    EXPECT_FALSE(log.text.empty()) << "failed without a word";
  }
  return ok;
}

struct FileCase {
  const char* name;  // also the file name, so its ending picks the reader
  Bytes bytes;
  int width, height;  // of the loaded picture
};

std::vector<FileCase> SmallValidFiles() {
  return {
      {"mm-short.mpo", hostile::SmallMpo({}), 8, 3},
      {"ii-long.mpo", hostile::SmallMpo({.bigEndian = false, .longIndex = true}), 8, 3},
      {"rgb.psd", hostile::SmallPsd({}), 3, 2},
      {"rgba-packbits.psd", hostile::SmallPsd({.channels = 4, .compression = 1, .resources = true}), 3, 2},
      {"grey16.psd", hostile::SmallPsd({.channels = 1, .depth = 16, .mode = 1}), 3, 2},
      {"small.jpg", hostile::SmallJpeg(5, 3), 5, 3},
  };
}

// The builders must make files that a reader other than ours accepts, or the
// truncation table below would prove nothing.
TEST(HostileFixtures, AnIndependentReaderAcceptsThem) {
  const std::string dir = test::TempDir();
  ASSERT_TRUE(hostile::WriteFile(dir + "/a.mpo", hostile::SmallMpo({.bigEndian = false, .longIndex = true})));
  ASSERT_TRUE(hostile::WriteFile(dir + "/b.mpo", hostile::SmallMpo({.iccFirst = true, .strayBytes = 0})));
  ASSERT_TRUE(hostile::WriteFile(dir + "/raw.psd", hostile::SmallPsd({})));
  ASSERT_TRUE(hostile::WriteFile(dir + "/packed.psd", hostile::SmallPsd({.compression = 1, .resources = true})));
  const std::string script =
      "from PIL import Image\n"
      "import sys\n"
      "d = sys.argv[1]\n"
      "for n in ('a.mpo', 'b.mpo'):\n"
      "    im = Image.open(d + '/' + n)\n"
      "    sizes = []\n"
      "    for i in range(im.n_frames):\n"
      "        im.seek(i); im.load(); sizes.append(im.size)\n"
      "    print(n, im.n_frames, sizes)\n"
      "for n in ('raw.psd', 'packed.psd'):\n"
      "    im = Image.open(d + '/' + n).convert('RGB')\n"
      "    ok = all(im.getpixel((x, y)) == tuple((x * 70 + y * 30 + c * 50) & 255 for c in range(3))\n"
      "             for x in range(3) for y in range(2))\n"
      "    print(n, im.size, ok)\n";
  const std::string scriptPath = dir + "/check.py";
  ASSERT_TRUE(hostile::WriteFile(scriptPath, Bytes(script.begin(), script.end())));
  std::string out;
  ASSERT_EQ(test::RunCommand("/usr/bin/python3 " + scriptPath + " " + dir, &out), 0) << out;
  EXPECT_NE(out.find("a.mpo 2 [(4, 3), (4, 3)]"), std::string::npos) << out;
  EXPECT_NE(out.find("b.mpo 2 [(4, 3), (4, 3)]"), std::string::npos) << out;
  EXPECT_NE(out.find("raw.psd (3, 2) True"), std::string::npos) << out;
  EXPECT_NE(out.find("packed.psd (3, 2) True"), std::string::npos) << out;
}

// Every prefix of a small valid file: a reader that trusts a length or an
// offset it has not checked against the end reads past the buffer here. The
// whole file must give the right picture, so the table tests real readers.
class HostileTruncation : public testing::TestWithParam<size_t> {};

TEST_P(HostileTruncation, EveryPrefixFailsCleanlyOrLoads) {
  const auto files = SmallValidFiles();
  ASSERT_EQ(files.size(), 6u);
  const FileCase& f = files[GetParam()];
  SCOPED_TRACE(f.name);
  ASSERT_GT(f.bytes.size(), 50u);
  Image whole;
  ASSERT_TRUE(LoadsCleanly(f.bytes, f.name, whole));
  EXPECT_EQ(whole.Width(), f.width);
  EXPECT_EQ(whole.Height(), f.height);
  for (size_t len = 0; len < f.bytes.size(); ++len) {
    SCOPED_TRACE(len);
    Image img;
    LoadsCleanly(Bytes(f.bytes.begin(), f.bytes.begin() + len), f.name, img);
    if (HasFailure()) return;  // one length's report is enough
  }
}

INSTANTIATE_TEST_SUITE_P(SmallFiles, HostileTruncation, testing::Range<size_t>(0, 6),
                         [](const testing::TestParamInfo<size_t>& info) {
                           std::string name = SmallValidFiles()[info.param].name;
                           std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                           return name;
                         });

}  // namespace
}  // namespace vist
