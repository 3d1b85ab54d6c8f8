// Project files: the name a project is saved under, the seven lines and the
// filter set beside them, and files that lack lines or hold odd ones.
#include "workflows/project.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "processing/filter_list.h"
#include "support/fake_host.h"
#include "support/fixtures.h"

namespace vist {
namespace {

// Opened in binary so the bytes come back unchanged: a "\r\n" or a missing last line break would
// show up in a comparison. A file that cannot be opened yields an empty string, not an error.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ProjectName, OnlyTheFileNamesOwnDotIsAnExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/v/clip", "/v/clip.prj"},
      {"/v/clip.avi", "/v/clip.prj"},
      {"/v/clip.PRJ", "/v/clip.PRJ"},
      {"/v/my.takes/clip", "/v/my.takes/clip.prj"},  // the dot of a folder stays
      {"/v/my.takes/clip.old.mp4", "/v/my.takes/clip.old.prj"},
      {"/v/.hidden", "/v/.hidden.prj"},  // a leading dot is no extension
      {"clip.", "clip.prj"},
      {"clip", "clip.prj"},
  };
  for (const auto& [chosen, saved] : cases) EXPECT_EQ(ProjectFileName(chosen), saved) << chosen;
  EXPECT_EQ(ProjectFilterFile("/v/clip.prj"), "/v/clip.prj.flt");
  // The dot is not required: "prj" alone passes, in any mix of cases. "pr" and "" are shorter than
  // the three letters and must still answer false, and "a.prj.flt" fails because only the end of
  // the name counts.
  for (const char* yes : {"a.prj", "A.PRJ", "x.Prj", "prj"}) EXPECT_TRUE(IsProjectFileName(yes)) << yes;
  for (const char* no : {"a.prx", "pr", "", "a.prj.flt"}) EXPECT_FALSE(IsProjectFileName(no)) << no;
}

// Gives the tests a folder and a two-entry filter list to save. The order of the entries matters:
// the tests look them up by index, so one added by a test itself lands at index 2.
class ProjectFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = test::TempDir();
    AddEntry("Horizontal Offset", 17, {4.5f, 0, 0, 0, 0, 0}, 3, 40);
    AddEntry("Swap", 9, {}, 0, -1);
  }
  // The list entry carries only a slot number; the six values live in the pool under that slot.
  // The list therefore means something only together with its pool, which is why both are handed
  // to WriteProject.
  void AddEntry(const std::string& name, int id, std::array<float, 6> p, int start, int end) {
    const int slot = pool.Take();
    pool.At(slot).p = p;
    filters.Append(FilterEntry{name, id, slot, start, end});
  }

  std::string dir;
  FilterList filters;
  ParamPool pool;
  test::LogCapture log;
};

// The text on disk is checked before it is read back, so a writer and a reader that share the same
// mistake cannot pass.
TEST_F(ProjectFiles, RoundTripsTwoVideosAndA3DVideoWithTheirFilterSets) {
  ProjectData two;
  two.leftPath = dir + "/left eye.avi";
  two.rightPath = dir + "/right eye.avi";
  two.format = kProjectTwoVideos;
  two.outputFolder = dir + "/out/";
  two.sliderOffset = 12;
  two.locked = true;
  ProjectData three;
  three.leftPath = dir + "/sbs.mp4";
  three.rightPath = dir + "/sbs.mp4";
  three.format = 4;
  three.outputFolder = "";
  three.sliderOffset = -3;
  three.locked = false;

  for (const ProjectData* p : {&two, &three}) {
    const std::string path = dir + (p == &two ? "/two.prj" : "/three.prj");
    ASSERT_TRUE(WriteProject(path, *p, filters, pool));
    // For the second project this gives the sbs.mp4 path twice, then "4", a blank line, the path
    // of three.prj with ".flt" added, "-3" and "0", each ended by a line break.
    const std::string expected = p->leftPath + "\n" + p->rightPath + "\n" + std::to_string(p->format) + "\n" +
                                 p->outputFolder + "\n" + path + ".flt\n" + std::to_string(p->sliderOffset) + "\n" +
                                 (p->locked ? "1" : "0") + "\n";
    EXPECT_EQ(ReadText(path), expected);

    ProjectData back;
    int lines = 0;
    ASSERT_TRUE(ReadProject(path, back, &lines));
    EXPECT_EQ(lines, 7);
    EXPECT_EQ(back.leftPath, p->leftPath);
    EXPECT_EQ(back.rightPath, p->rightPath);
    EXPECT_EQ(back.format, p->format);
    EXPECT_EQ(back.outputFolder, p->outputFolder);
    EXPECT_EQ(back.filterFile, path + ".flt");
    EXPECT_EQ(back.sliderOffset, p->sliderOffset);
    EXPECT_EQ(back.locked, p->locked);

    // The filter set beside it holds the list with its values and frames.
    FilterList list;
    // A pool of its own, so the 4.5 found below can only have come from the file. The slot is
    // taken from the loaded entry, as it need not equal the one used when saving.
    ParamPool otherPool;
    ASSERT_TRUE(LoadFilterSet(back.filterFile, list, otherPool));
    ASSERT_EQ(list.Size(), 2);
    EXPECT_EQ(list.Entries()[0].name, "Horizontal Offset");
    EXPECT_EQ(list.Entries()[0].start, 3);
    EXPECT_EQ(list.Entries()[0].end, 40);
    EXPECT_FLOAT_EQ(otherPool.At(list.Entries()[0].slot)[0], 4.5f);
    EXPECT_EQ(list.Entries()[1].id, 9);
  }
}

TEST_F(ProjectFiles, LinesThatAreMissingOrOddReadAsEmptyOrZero) {
  struct Case {
    const char* what;
    std::string text;
    // How many lines the reader reports, at most seven: the text ending in "more" and "lines" has
    // nine and still expects 7. A last line without a line break counts too.
    int lines;
    std::string left, right;
    int format;
    std::string folder, filters;
    int offset;
    bool locked;
  } cases[] = {
      {"absolute names", "/v/l.avi\n/v/r.avi\n2\n/o/\n/v/f.flt\n1\n1\n", 7, "/v/l.avi", "/v/r.avi", 2, "/o/",
       "/v/f.flt", 1, true},
      {"carriage returns", "l.avi\r\nr.avi\r\n-1\r\n/o/\r\nf.flt\r\n7\r\n1\r\n", 7, "l.avi", "r.avi", -1, "/o/",
       "f.flt", 7, true},
      {"no last line break", "l\nr\n3\no\nf\n-2\n0", 7, "l", "r", 3, "o", "f", -2, false},
      {"three lines", "l\nr\n-1\n", 3, "l", "r", -1, "", "", 0, false},
      {"empty file", "", 0, "", "", 0, "", "", 0, false},
      {"numbers with blanks and signs", "l\nr\n  12 \no\nf\n+9\n 2\nmore\nlines\n", 7, "l", "r", 12, "o", "f", 9,
       true},
      {"a line of 5000 characters", std::string(5000, 'a') + "\nr\n-1\n", 3, std::string(5000, 'a'), "r", -1, "", "",
       0, false},
  };
  // The expected names are completed here because the folder is known only at run time. "l.avi"
  // becomes a path inside it, "/v/l.avi" stays as it is, and an empty name stays empty instead of
  // turning into the folder.
  const std::string here = dir + "/";
  for (Case& c : cases)
    for (std::string* name : {&c.left, &c.right, &c.folder, &c.filters})
      if (!name->empty() && (*name)[0] != '/') *name = here + *name;  // relative to the project
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir + "/odd.prj";
    // The unnamed stream is closed at the end of this statement, so the text is on disk before
    // ReadProject opens it. Opening also empties the file left by the previous case.
    std::ofstream(path, std::ios::binary) << c.text;
    ProjectData p;
    // Old values that must not survive: the empty file expects "" and 0 here, so the reader has to
    // reset fields whose lines are missing.
    p.leftPath = "stale";
    p.sliderOffset = 99;
    int lines = -1;
    ASSERT_TRUE(ReadProject(path, p, &lines));
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(p.leftPath, c.left);
    EXPECT_EQ(p.rightPath, c.right);
    EXPECT_EQ(p.format, c.format);
    EXPECT_EQ(p.outputFolder, c.folder);
    EXPECT_EQ(p.filterFile, c.filters);
    EXPECT_EQ(p.sliderOffset, c.offset);
    EXPECT_EQ(p.locked, c.locked);
  }
  ProjectData p;
  // Far larger than any project: refused instead of read.
  std::ofstream(dir + "/huge.prj", std::ios::binary) << std::string((1 << 20) + 1, 'x');
  const Status huge = ReadProject(dir + "/huge.prj", p);
  EXPECT_FALSE(huge);
  EXPECT_NE(huge.reason().find("larger than 1 MiB"), std::string::npos) << huge.reason();
  std::ofstream(dir + "/huge.prj", std::ios::binary) << std::string(1 << 20, 'x');
  EXPECT_TRUE(ReadProject(dir + "/huge.prj", p));  // 1 MiB itself is read
  const Status missing = ReadProject(dir + "/none.prj", p);
  EXPECT_FALSE(missing);
  EXPECT_NE(missing.reason().find("none.prj"), std::string::npos);
}

// A number line that holds no whole number refuses the file, naming the
// line: "12abc" once opened as layout 12 and "x9" as an offset of 0.
TEST_F(ProjectFiles, ANumberLineThatHoldsNoWholeNumberRefusesTheFile) {
  const struct {
    std::string text;
    const char* reason;
  } cases[] = {
      {"l\nr\n12abc\no\nf\n0\n0\n", "line 3 (the stereo layout) should be a whole number, not \"12abc\""},
      {"l\nr\n2.5\no\nf\n0\n0\n", "line 3 (the stereo layout) should be a whole number, not \"2.5\""},
      {"l\nr\n-1\no\nf\nx9\n0\n", "line 6 (the slider offset) should be a whole number, not \"x9\""},
      {"l\nr\n-1\no\nf\n1,000\n0\n", "line 6 (the slider offset) should be a whole number, not \"1,000\""},
      {"l\nr\n-1\no\nf\n3\nyes\n", "line 7 (the lock) should be a whole number, not \"yes\""},
      {"l\nr\n-1\no\nf\n3\n\n", "line 7 (the lock) should be a whole number, not \"\""},
      {"l\nr\n99999999999\n", "line 3 (the stereo layout) should be a whole number, not \"99999999999\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = dir + "/bad.prj";
    std::ofstream(path, std::ios::binary) << c.text;
    ProjectData p;
    const Status read = ReadProject(path, p);
    EXPECT_FALSE(read);
    EXPECT_NE(read.reason().find(path), std::string::npos) << read.reason();
    EXPECT_NE(read.reason().find(c.reason), std::string::npos) << read.reason();
    EXPECT_EQ(p.leftPath, "");  // nothing half read
  }
}

// A project and its filter set written under a German locale (a decimal
// comma for printf and strtod) read back the same there and in the C locale,
// and what is said about them is in one form.
TEST_F(ProjectFiles, FilesWrittenUnderAGermanLocaleReadBackAnywhere) {
  AddEntry("Make 3D", 7, {0.3f, 255, 0, 0, 0, 0}, 0, -1);
  ProjectData p;
  p.leftPath = dir + "/l.avi";
  p.rightPath = dir + "/r.avi";
  p.format = 2;
  p.sliderOffset = -12;
  p.locked = true;
  const std::string path = dir + "/de.prj";
  {
    // The locale belongs to the whole process, so this object lives in a block of its own: it is
    // gone before the loop below chooses the locale for reading.
    test::GermanLocale german(LC_ALL);
    // Without a working German locale the test would pass without ever meeting a decimal comma, so
    // it stops here.
    ASSERT_TRUE(german.Active()) << german.Problem();
    ASSERT_TRUE(WriteProject(path, p, filters, pool));
  }
  for (const bool inGerman : {true, false}) {
    SCOPED_TRACE(inGerman ? "read under de_DE" : "read under C");
    // Filled only in the first pass; when set, it lasts to the end of that pass, so loading and
    // logging both run under it.
    std::optional<test::GermanLocale> german;
    if (inGerman) german.emplace(LC_ALL);
    ProjectData back;
    ASSERT_TRUE(ReadProject(path, back));
    EXPECT_EQ(back.format, 2);
    EXPECT_EQ(back.sliderOffset, -12);
    EXPECT_TRUE(back.locked);
    FilterList list;
    ParamPool otherPool;
    // Emptied so that the message searched for below comes from this pass and not from the one
    // before.
    log.text.clear();
    ASSERT_TRUE(LoadFilterSet(back.filterFile, list, otherPool));
    ASSERT_EQ(list.Size(), 3);
    EXPECT_FLOAT_EQ(otherPool.At(list.Entries()[0].slot)[0], 4.5f);
    EXPECT_FLOAT_EQ(otherPool.At(list.Entries()[2].slot)[0], 0.3f);
    EXPECT_TRUE(log.Contains("Loaded filter Make 3D [7] - 2 (0.300000, 255.000000)")) << log.text;
  }
}

// A break inside a name would shift the lines after it: "lines.avi" would be read as the right
// video and the right path as the stereo layout.
TEST_F(ProjectFiles, ANameWithALineBreakIsRefusedAndNothingIsWritten) {
  ProjectData p;
  p.leftPath = dir + "/two\nlines.avi";
  p.rightPath = dir + "/r.avi";
  const std::string path = dir + "/broken.prj";
  const Status s = WriteProject(path, p, filters, pool);
  EXPECT_FALSE(s);
  EXPECT_NE(s.reason().find("line break"), std::string::npos) << s.reason();
  // Neither file may exist, so the name has to be refused before the project or its filter set is
  // created.
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(path + ".flt"));

  // A folder that cannot be written names the file and the cause.
  p.leftPath = "l.avi";
  // The left name is now a plain one, which leaves the folder that does not exist as the reason
  // for failing.
  const Status unwritable = WriteProject(dir + "/no/such/folder/p.prj", p, filters, pool);
  EXPECT_FALSE(unwritable);
  EXPECT_NE(unwritable.reason().find("p.prj"), std::string::npos) << unwritable.reason();
}

}  // namespace
}  // namespace vist
