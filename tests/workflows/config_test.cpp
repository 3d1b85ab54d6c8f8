// The configuration file: its byte layout (held against a layout written
// here by hand), files cut short, grown or damaged read as far as they are
// sound, folders that do not fit their fields, and the page-flip resolution.
#include "workflows/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/fake_host.h"
#include "support/fixtures.h"

namespace vist {
namespace {

using Bytes = std::vector<uint8_t>;

// The layout as a reader of the file format would write it, field by field.
struct Layout {
  // The bytes so far. The tests also read it and append to it directly.
  Bytes b;
  // Least significant byte first. The cast to unsigned gives negative values their two's
  // complement bytes, so -7 becomes f9 ff ff ff. The writers return the object so that a whole
  // file can be chained in one expression.
  Layout& I32(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    b.push_back(u & 0xff);
    b.push_back((u >> 8) & 0xff);
    b.push_back((u >> 16) & 0xff);
    b.push_back(u >> 24);
    return *this;
  }
  Layout& Text(const std::string& s) {  // length with the zero, then the text and the zero
    // The stored length counts the closing zero: "/in/" gives 5 and then five bytes, and an empty
    // string gives 1 and a single zero.
    I32(static_cast<int32_t>(s.size() + 1));
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
    return *this;
  }
  // Adds bytes with no length before them, for the format flags and for contents that are damaged
  // on purpose.
  Layout& Raw(const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
};

// The numbers are chosen to show mistakes: width and height differ, -7 tests the sign and
// 0x12345678 the byte order. The flags are 1 for ids 0, 3, 6 and so on, so a shift by one place
// changes them.
ConfigData Sample() {
  ConfigData c;
  c.windowWidth = 1180;
  c.windowHeight = 777;
  c.settings = {1, 1024, 768, -7, 0x12345678, 1};
  c.inputFolder = "/home/ann/Pictures/";
  c.outputFolder = "/home/ann/Dokumente/3D Ausgabe/";
  for (int id = 0; id < kNumStereoFormats; ++id) c.formats[id] = (id % 3 == 0) ? 1 : 0;
  return c;
}

// The same values as in Sample, written out again and not taken from it or from EncodeConfig, so
// that the code under test is held against something independent. A change in one of the two
// functions needs the same change in the other.
Bytes SampleLayout() {
  Layout l;
  l.I32(1180).I32(777).I32(1).I32(1024).I32(768).I32(-7).I32(0x12345678).I32(1);
  l.Text("/home/ann/Pictures/").Text("/home/ann/Dokumente/3D Ausgabe/");
  for (int id = 0; id < kNumStereoFormats; ++id) l.b.push_back(id % 3 == 0 ? 1 : 0);
  return l.b;
}

// A file that cannot be opened comes back as an empty list.
Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read at once.
void WriteAll(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

// Compares field by field so that a failure names the field that differs.
void ExpectSame(const ConfigData& a, const ConfigData& b) {
  EXPECT_EQ(a.windowWidth, b.windowWidth);
  EXPECT_EQ(a.windowHeight, b.windowHeight);
  EXPECT_EQ(a.settings, b.settings);
  EXPECT_EQ(a.inputFolder, b.inputFolder);
  EXPECT_EQ(a.outputFolder, b.outputFolder);
  EXPECT_EQ(a.formats, b.formats);
}

TEST(ConfigFile, WritesTheLayoutByteForByteAndReadsItBack) {
  const std::string path = ConfigFilePath(test::TempDir());
  EXPECT_TRUE(path.ends_with("/config.dat"));
  // A folder that already ends in a slash does not get a second one.
  EXPECT_EQ(ConfigFilePath("/docs/"), "/docs/config.dat");
  // An old, longer file is replaced whole.
  WriteAll(path, Bytes(5000, 0xee));
  ASSERT_TRUE(WriteConfigFile(path, Sample()));
  const Bytes written = ReadAll(path);
  EXPECT_EQ(written, SampleLayout());
  // Eight numbers make 32 bytes; the folders take 19 and 31 characters, each with a zero and a
  // 4-byte length; then comes one byte for each of the 28 formats. That is 120 bytes in all, so a
  // remainder of the 5000 old ones would show.
  EXPECT_EQ(written.size(), 4u * 8 + 4 + 20 + 4 + 32 + 28);

  ConfigData back;
  ConfigFields got;
  ASSERT_TRUE(ReadConfigFile(path, back, got));
  EXPECT_TRUE(got.complete);
  EXPECT_TRUE(got.problems.empty());
  EXPECT_TRUE(got.size && got.inputFolder && got.outputFolder);
  EXPECT_EQ(got.settings, kConfigSettings);
  EXPECT_EQ(got.formats, kNumStereoFormats);
  ExpectSame(back, Sample());

  // A missing file says so; the values stay as they were.
  bool missing = false;
  // Starts from filled values, not defaults, so that a read which cleared them would be noticed.
  ConfigData untouched = Sample();
  EXPECT_FALSE(ReadConfigFile(path + ".none", untouched, got, &missing));
  EXPECT_TRUE(missing);
  ExpectSame(untouched, Sample());
}

// Every cut of the whole file delivers exactly the fields before the cut;
// the others keep the values they held (the caller's defaults).
TEST(ConfigFile, AShortFileDeliversTheFieldsItHolds) {
  const Bytes whole = SampleLayout();
  // Offsets just past each folder: 56 for the input folder and 92 for the output folder. The 28
  // flags run from there to 120.
  const size_t inputEnd = 32 + 4 + 20, outputEnd = inputEnd + 4 + 32;
  // A cut length and what must be read from it. Width and height count as one field, so 6 bytes
  // deliver neither. Settings count singly: 19 bytes are 8 for the size, two whole settings and 3
  // bytes of a third, which is dropped. Flags count singly too, so 11 bytes after the folders give
  // 11 formats.
  struct Case {
    size_t length;
    bool size;
    int settings;
    bool input, output;
    int formats;
  } cases[] = {
      {0, false, 0, false, false, 0},          {6, false, 0, false, false, 0},
      {8, true, 0, false, false, 0},           {19, true, 2, false, false, 0},
      {32, true, 6, false, false, 0},          {34, true, 6, false, false, 0},
      {inputEnd - 1, true, 6, false, false, 0}, {inputEnd, true, 6, true, false, 0},
      {outputEnd - 3, true, 6, true, false, 0}, {outputEnd, true, 6, true, true, 0},
      {outputEnd + 11, true, 6, true, true, 11}, {whole.size(), true, 6, true, true, 28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    ConfigData d;  // the defaults: all zero, folders empty
    d.inputFolder = "keep-in";
    d.outputFolder = "keep-out";
    // 7 is no valid flag, so an entry that still holds it was not touched.
    d.formats.fill(7);
    const ConfigFields got = DecodeConfig(Bytes(whole.begin(), whole.begin() + c.length), d);
    EXPECT_EQ(got.size, c.size);
    EXPECT_EQ(got.settings, c.settings);
    EXPECT_EQ(got.inputFolder, c.input);
    EXPECT_EQ(got.outputFolder, c.output);
    EXPECT_EQ(got.formats, c.formats);
    EXPECT_EQ(got.complete, c.length == whole.size());
    // Every cut is reported as a problem, even one that falls exactly between two fields or leaves
    // nothing at all.
    EXPECT_EQ(got.problems.empty(), c.length == whole.size());
    const ConfigData s = Sample();
    EXPECT_EQ(d.windowWidth, c.size ? s.windowWidth : 0);
    for (int i = 0; i < kConfigSettings; ++i) EXPECT_EQ(d.settings[i], i < c.settings ? s.settings[i] : 0);
    EXPECT_EQ(d.inputFolder, c.input ? s.inputFolder : "keep-in");
    EXPECT_EQ(d.outputFolder, c.output ? s.outputFolder : "keep-out");
    for (int id = 0; id < kNumStereoFormats; ++id) EXPECT_EQ(d.formats[id], id < c.formats ? s.formats[id] : 7);
  }
}

TEST(ConfigFile, DamagedFieldsStopTheReadAndOversizedFoldersAreLeftOut) {
  // A sound start of 32 bytes shared by all cases, so that what differs comes from the folders and
  // flags after it.
  Layout head;
  head.I32(800).I32(600).I32(0).I32(640).I32(480).I32(0).I32(0).I32(0);
  Bytes flags(kNumStereoFormats, 1);
  // complete and problem are separate results. An oversized folder or extra bytes at the end give
  // a complete read that still has something to report, while a zero length leaves the folder
  // unread with no complaint. A bad flag stops the read where it stands: of 1, 0, 1, 2, 1 only the
  // first three count.
  struct Case {
    const char* what;
    Bytes file;
    bool input, output;
    int formats;
    bool complete, problem;
  } cases[] = {
      {"negative input length", Layout(head).I32(-5).Text("/out/").Raw(flags).b, false, false, 0, false, true},
      {"input length beyond the file", Layout(head).I32(9000).Raw(Bytes(40, 'a')).b, false, false, 0, false, true},
      // 600 bytes do not fit the 512-byte field: skipped whole, the fields
      // after it still read.
      {"input folder too long", Layout(head).Text(std::string(599, 'i')).Text("/out/").Raw(flags).b, false, true,
       28, true, true},
      {"output folder too long", Layout(head).Text("/in/").Text(std::string(1000, 'o')).Raw(flags).b, true, false,
       28, true, true},
      {"folders exactly filling their fields",
       Layout(head).Text(std::string(511, 'i')).Text(std::string(999, 'o')).Raw(flags).b, true, true, 28, true, false},
      {"a flag that is neither 0 nor 1",
       Layout(head).Text("/in/").Text("/out/").Raw(Bytes{1, 0, 1, 2, 1}).Raw(Bytes(23, 1)).b, true, true, 3, false, true},
      {"bytes after the flags", Layout(head).Text("/in/").Text("/out/").Raw(flags).Raw(Bytes(9, 0x55)).b, true, true,
       28, true, true},
      {"zero input length", Layout(head).I32(0).Text("/out/").Raw(flags).b, false, true, 28, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConfigData d;
    // Shows whether a folder that was not accepted leaves the caller's value alone.
    d.inputFolder = "before";
    const ConfigFields got = DecodeConfig(c.file, d);
    EXPECT_TRUE(got.size);
    EXPECT_EQ(got.settings, kConfigSettings);
    EXPECT_EQ(d.settings[1], 640);
    EXPECT_EQ(got.inputFolder, c.input);
    EXPECT_EQ(got.outputFolder, c.output);
    EXPECT_EQ(got.formats, c.formats);
    EXPECT_EQ(got.complete, c.complete);
    EXPECT_EQ(!got.problems.empty(), c.problem);
    if (!c.input) {
      EXPECT_EQ(d.inputFolder, "before");
    }
    // The fields hold 512 and 1000 bytes with the closing zero, which leaves 511 and 999
    // characters for the text.
    EXPECT_LE(d.inputFolder.size(), 511u);
    EXPECT_LE(d.outputFolder.size(), 999u);
  }
  // A folder without its terminating zero ends with its field; one with an
  // early zero ends there.
  ConfigData d;
  Layout noZero(head);
  // The first folder claims 3 bytes and has no zero, so all three belong to it. The second claims
  // 6 with a zero in third place: the text ends there, but reading goes on after all six bytes, or
  // the flags would be out of step.
  noZero.I32(3).Raw(Bytes{'/', 'a', 'b'}).I32(6).Raw(Bytes{'/', 'o', 0, 'x', 'y', 0}).Raw(flags);
  EXPECT_TRUE(DecodeConfig(noZero.b, d).complete);
  EXPECT_EQ(d.inputFolder, "/ab");
  EXPECT_EQ(d.outputFolder, "/o");
}

TEST(ConfigFile, AFolderTooLongForItsFieldIsWrittenEmptyAndSaid) {
  ConfigData c = Sample();
  c.inputFolder = "/" + std::string(511, 'x');  // 512 bytes and the zero: one too many
  c.outputFolder = std::string(999, 'y');       // fills its field exactly
  std::vector<std::string> problems;
  const Bytes b = EncodeConfig(c, &problems);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("input folder"), std::string::npos);
  const Bytes sample = SampleLayout();
  // The folder that does not fit is written as an empty text, a length of 1 and a zero, and not
  // cut down or left out. The fields after it therefore stay readable.
  const Bytes expected = Layout()
                             .I32(1180).I32(777).I32(1).I32(1024).I32(768).I32(-7).I32(0x12345678).I32(1)
                             .Text("").Text(std::string(999, 'y'))
                             .Raw(Bytes(sample.end() - kNumStereoFormats, sample.end()))
                             .b;
  EXPECT_EQ(b, expected);
}

// A save that cannot finish (the disk fills up) says so and leaves the old
// file as it was; so does one into a folder where no new file may be made,
// rather than writing the old file in place.
TEST(ConfigFile, AFailedWriteKeepsTheOldFile) {
  const std::string dir = test::TempDir();
  const std::string path = ConfigFilePath(dir);
  WriteAll(path, SampleLayout());
  ConfigData other = Sample();
  other.windowWidth = 5;
  {
    const test::FileSizeLimit full(16);
    const Status s = WriteConfigFile(path, other);
    EXPECT_FALSE(s);
    EXPECT_NE(s.reason().find(path), std::string::npos) << s.reason();
    EXPECT_NE(s.reason().find(std::strerror(EFBIG)), std::string::npos) << s.reason();
  }
  EXPECT_EQ(ReadAll(path), SampleLayout());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "a temporary was left behind";

  // A read-only folder: refused for a user; root may make the new file
  // there, and then the save is whole.
  ASSERT_EQ(chmod(dir.c_str(), 0500), 0);
  const Status s = WriteConfigFile(path, other);
  chmod(dir.c_str(), 0700);
  if (geteuid() != 0) {
    EXPECT_FALSE(s);
    EXPECT_NE(s.reason().find(path + ": " + std::strerror(EACCES)), std::string::npos) << s.reason();
    EXPECT_EQ(ReadAll(path), SampleLayout());
  } else {
    ASSERT_TRUE(s) << s.reason();
    ConfigData back;
    ConfigFields fields;
    ASSERT_TRUE(ReadConfigFile(path, back, fields));
    EXPECT_EQ(back.windowWidth, 5);
  }
}

TEST(ConfigValues, NumbersAndThePageFlipResolution) {
  const std::pair<const char*, int32_t> numbers[] = {
      {"1024", 1024}, {" 768 ", 768}, {"768px", 0}, {"7.5", 0}, {"-3", -3}, {"abc", 0}, {"", 0},
      {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}, {"+12", 12},
  };
  for (const auto& [text, value] : numbers) EXPECT_EQ(DecimalValue(text), value) << text;

  test::LogCapture log;
  struct Case {
    bool use;
    const char *w, *h;
    int width, height;
    bool typed;
  } cases[] = {
      {true, "1024", "768", 1024, 768, true},  {false, "1024", "768", 1920, 1080, false},
      {true, "0", "768", 1920, 1080, false},   {true, "", "", 1920, 1080, false},
      {true, "-800", "600", 1920, 1080, false},
  };
  for (const Case& c : cases) {
    const Resolution r = ChooseResolution(c.use, c.w, c.h, 1920, 1080);
    EXPECT_EQ(r.width, c.width) << c.w;
    EXPECT_EQ(r.height, c.height) << c.h;
    EXPECT_EQ(r.typed, c.typed);
  }
}

}  // namespace
}  // namespace vist
