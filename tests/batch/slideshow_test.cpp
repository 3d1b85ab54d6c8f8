// Slideshow files byte for byte, and slideshow runs over the recording
// display driven by injected viewer events.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "batch/slideshow.h"
#include "display/dispatcher.h"
#include "display/backend.h"
#include "display/recording.h"
#include "image/fileformats.h"
#include "image/imagefile.h"
#include "platform/safe_file.h"
#include "stereo/catalogue.h"
#include "stereo/stereo.h"
#include "support/fake_host.h"
#include "support/fixtures.h"

namespace vist {
namespace {

using test::SameBytes;

// Checks the slideshow file format against bytes written by hand and against damaged copies, then
// plays whole slideshows on a recording display. In a run, RunSlideshow draws through a
// DisplayDispatcher into ScriptedViewer, which injects the next scripted input into the
// RecordingDisplay before passing the picture on. The tests then compare the rows shown, the last
// event and the recorded calls and frames. A script therefore needs one input for each picture
// that should be answered.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  int c;
  while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  return bytes;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // A failed ASSERT leaves only this helper, not the test that called it; the test is still marked
  // as failed.
  ASSERT_TRUE(ReplaceFileWithBytes(path, bytes.data(), bytes.size()).ok());
}

// Rows must match in order and in all three fields; a display name and format number that disagree
// are not reconciled here.
bool SameRows(const std::vector<SlideRow>& a, const std::vector<SlideRow>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].path != b[i].path || a[i].formatName != b[i].formatName || a[i].format != b[i].format) return false;
  return true;
}

TEST(SlideshowFile, TwoRowsAreFiftySixLittleEndianBytesEndingInMinusOne) {
  // The first record takes 4 + 5 + 4 + 10 + 4 = 27 bytes, the second 4 + 5 + 4 + 8 + 4 = 25. With
  // the four bytes of the closing -1 that makes 56.
  const std::vector<SlideRow> rows = {{"a.jps", "Cross Eyed", 1}, {"b.jpg", "Parallel", 0}};
  const std::string path = test::TempDir() + "/show";
  ASSERT_TRUE(WriteSlideshowFile(path, rows).ok());
  const std::vector<uint8_t> expected = {
      5, 0, 0, 0, 'a', '.', 'j', 'p', 's', 10, 0, 0, 0, 'C', 'r', 'o', 's', 's', ' ', 'E', 'y', 'e', 'd', 1, 0, 0, 0,
      5, 0, 0, 0, 'b', '.', 'j', 'p', 'g', 8, 0, 0, 0, 'P', 'a', 'r', 'a', 'l', 'l', 'e', 'l', 0, 0, 0, 0,
      0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(ReadAll(path), expected);
  EXPECT_EQ(expected.size(), 56u);
  // Reading the file back shows that the reader and the writer agree, not only that the writer
  // matches the bytes above.
  std::vector<SlideRow> back;
  ASSERT_TRUE(ReadSlideshowFile(path, back).ok());
  EXPECT_TRUE(SameRows(back, rows));
}

TEST(SlideshowFile, ReadingKeepsTheRowsBeforeAFault) {
  const std::vector<SlideRow> two = {{"a.jps", "Cross Eyed", 1}, {"b.jpg", "Parallel", 0}};
  const std::vector<uint8_t> whole = SlideshowBytes(two);
  // Offset 27, where the second record starts with its path length. The length changes work on low
  // bytes first: 0xE9 and 3 make 0x03E9, which is 1001. Offset 9 is the first record's name
  // length, after 4 length bytes and 5 path bytes.
  const size_t firstRecord = 4 + 5 + 4 + 10 + 4;
  const std::string dir = test::TempDir();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    // How many leading rows must survive. A record counts only when it is complete: taking 6 bytes
    // off the end removes the terminator and half of the second format, so one row is left. Taking
    // off just the terminator keeps both.
    size_t rows;
  } cases[] = {
      {"empty list", SlideshowBytes({}), 0},
      {"second path length 0", [&] { auto b = whole; b[firstRecord] = 0; return b; }(), 1},
      {"second path length 1001", [&] { auto b = whole; b[firstRecord] = 0xE9; b[firstRecord + 1] = 3; return b; }(), 1},
      {"first name length 0", [&] { auto b = whole; b[9] = 0; return b; }(), 0},
      {"cut inside the second name", std::vector<uint8_t>(whole.begin(), whole.begin() + firstRecord + 12), 1},
      {"cut before the second format", std::vector<uint8_t>(whole.begin(), whole.end() - 6), 1},
      {"no terminator", std::vector<uint8_t>(whole.begin(), whole.end() - 4), 2},
      {"nothing", {}, 0},
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/case";
    WriteBytes(path, c.bytes);
    std::vector<SlideRow> rows;
    // A damaged or even empty file still reads as ok and gives the rows before the fault; only a
    // file that cannot be opened is an error.
    ASSERT_TRUE(ReadSlideshowFile(path, rows).ok()) << c.what;
    ASSERT_EQ(rows.size(), c.rows) << c.what;
    if (!rows.empty()) {
      // The count was asserted just before, so c.rows is at most 2 here and the slice stays inside
      // two.
      EXPECT_TRUE(SameRows(rows, std::vector<SlideRow>(two.begin(), two.begin() + c.rows))) << c.what;
    }
  }
  std::vector<SlideRow> rows;
  EXPECT_FALSE(ReadSlideshowFile(dir + "/absent", rows).ok());
}

TEST(SlideshowFile, ANameNoReaderWouldTakeIsRefusedAndTheOldFileStays) {
  const std::string path = test::TempDir() + "/show";
  ASSERT_TRUE(WriteSlideshowFile(path, {{"a.jpg", "Parallel", 0}}).ok());
  const std::vector<uint8_t> before = ReadAll(path);
  // The writer refuses the same lengths at which the reader stops, a path of 1001 bytes and an
  // empty name. Otherwise it could produce a file that loses rows when read.
  EXPECT_FALSE(WriteSlideshowFile(path, {{std::string(1001, 'x'), "Parallel", 0}}).ok());
  EXPECT_FALSE(WriteSlideshowFile(path, {{"b.jpg", "", 0}}).ok());
  // The refusal must come before the existing file is replaced, so its bytes are compared and not
  // just its presence.
  EXPECT_EQ(ReadAll(path), before);
}

// Searches the ids from 0 to kLastDisplayType and gives -1 for an unknown name, so callers assert
// on the result before starting a run.
int IdOf(const std::string& name) {
  for (int id = 0; id <= kLastDisplayType; ++id)
    if (NameOfID(id) == name) return id;
  return -1;
}

// The viewer: each picture put on the display gets the next scripted input,
// delivered while it is drawn.
class ScriptedViewer final : public DisplayBackend {
 public:
  // Keeps a reference only, so the screen must outlive the viewer.
  explicit ScriptedViewer(RecordingDisplay& screen) : screen_(screen) {}
  void ScreenSize(int& width, int& height) override { screen_.ScreenSize(width, height); }
  Status Open(const DisplayOpenRequest& request) override { return screen_.Open(request); }
  int Show(const Image& first, const Image& second, int fitMode, float aspect) override {
    // One input is used up per picture shown, and it is injected before the picture is passed on,
    // so it is already waiting when events are next polled. An empty script injects nothing.
    if (!script.empty()) {
      screen_.Inject(script.front(), 0);
      script.erase(script.begin());
    }
    return screen_.Show(first, second, fitMode, aspect);
  }
  int Query() override { return screen_.Query(); }
  void Close(int lineCode) override { screen_.Close(lineCode); }

  std::vector<DisplayInput> script;

 private:
  RecordingDisplay& screen_;
};

const DisplayInput kRight{DisplayInput::Special, kSpecialRightArrow, true};
const DisplayInput kLeft{DisplayInput::Special, kSpecialLeftArrow, true};
const DisplayInput kS{DisplayInput::Key, 's', true};
const DisplayInput kEscape{DisplayInput::Key, 27, true};
const DisplayInput kClick{DisplayInput::Mouse, kMouseLeft, true};
const DisplayInput kRightClick{DisplayInput::Mouse, kMouseRight, true};
const DisplayInput kMiddleClick{DisplayInput::Mouse, kMouseMiddle, true};

// The declaration order matters: display refers to viewer and viewer to screen, so each is built
// after what it uses and destroyed before it.
class SlideshowRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      // The seeds are 1 and 2, 11 and 12, 21 and 22. With no texture shared between eyes or
      // pictures, a wrong row or an exchanged pair shows in the frame bytes.
      Image l = test::MakeTexture(40, 30, 10 * i + 1), r = test::MakeTexture(40, 30, 10 * i + 2), sbs;
      float aspect = 0;
      ASSERT_TRUE(Encode3DImage(aspect, l, sbs, nullptr, r, 0, false).ok());
      const std::string path = dir + "/p" + std::to_string(i) + ".png";
      ASSERT_TRUE(SaveImage(path, sbs, kFormatPng).ok());
      rows.push_back({path, "Parallel", 0});
    }
    // Short polling intervals keep the runs quick; the run and the dispatcher each have their own.
    run.pollMs = 1;
    display.pollMs = 1;
  }
  // One frame per picture shown (the layouts draw no glasses code).
  const Image& Frame(size_t i) { return screen.frames.at(i).left; }

  test::FakeHost host;
  std::string dir = test::TempDir();
  std::vector<SlideRow> rows;
  RecordingDisplay screen{640, 480};
  ScriptedViewer viewer{screen};
  // The same viewer serves as both backends, so the script and the recording work whichever one
  // the dispatcher picks.
  DisplayDispatcher display{viewer, viewer};
  FilterList filters;
  ParamPool pool;
  FilterRunState running;
  SlideshowRun run;
};

TEST_F(SlideshowRunTest, NavigationByViewerEvents) {
  test::LogCapture log;
  run.displayId = IdOf("Colour Anaglyph");
  ASSERT_GE(run.displayId, 0);
  // Back on the first row (itself again), next, S (eyes exchanged), S (as
  // stored again), a click (next), Escape.
  viewer.script = {kLeft, kRight, kS, kS, kClick, kEscape};
  const SlideshowOutcome out = RunSlideshow(display, rows, filters, pool, running, run);
  // Each entry is one picture drawn, so redrawing a row after S, or staying on row 0 after Left,
  // adds that row again.
  EXPECT_EQ(out.rows, (std::vector<int>{0, 0, 1, 1, 1, 2}));
  EXPECT_EQ(out.lastEvent, kEventEscape);
  EXPECT_TRUE(log.Contains("Going backwards."));
  EXPECT_TRUE(log.Contains("Ending slideshow on user request (escape)."));
  // One full-screen display for the whole run.
  int opens = 0, closes = 0;
  for (const std::string& c : screen.calls) {
    // rfind with position 0 tests for a prefix, and the resulting bool adds 0 or 1.
    opens += c.rfind("open", 0) == 0;
    closes += c.rfind("close", 0) == 0;
  }
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(closes, 1);
  // Fatal, because the comparisons below index up to frame 5.
  ASSERT_EQ(screen.frames.size(), 6u);
  EXPECT_TRUE(SameBytes(Frame(0), Frame(1)));
  EXPECT_FALSE(SameBytes(Frame(2), Frame(3)));  // S: the eyes exchanged
  EXPECT_TRUE(SameBytes(Frame(2), Frame(4)));   // S again: as stored
  // Frames 2 and 5 belong to rows 1 and 2, so this proves that the click really changed the
  // picture.
  EXPECT_FALSE(SameBytes(Frame(2), Frame(5)));
  EXPECT_FALSE(display.IsOpen());
}

TEST_F(SlideshowRunTest, AfterTheLastRowTheRunEnds) {
  run.displayId = 0;
  viewer.script = {kClick, kClick, kRight, kEscape};  // the Escape is never needed
  const SlideshowOutcome out = RunSlideshow(display, rows, filters, pool, running, run);
  EXPECT_EQ(out.rows, (std::vector<int>{0, 1, 2}));
  // Running off the end reports no event, not the Right arrow that caused it.
  EXPECT_EQ(out.lastEvent, kEventNone);
}

TEST_F(SlideshowRunTest, AWindowedDisplayTypeOpensAWindowPerPicture) {
  run.displayId = IdOf("Windowed eDimensional");
  ASSERT_GE(run.displayId, kFirstDisplayType);
  viewer.script = {kClick, kClick, kMiddleClick};
  const SlideshowOutcome out = RunSlideshow(display, rows, filters, pool, running, run);
  EXPECT_EQ(out.rows, (std::vector<int>{0, 1, 2}));
  // The middle click ends the run itself; moving past the last row would have reported kEventNone.
  EXPECT_EQ(out.lastEvent, kEventMiddleButton);
  std::vector<std::string> kinds;
  // Cuts each recorded call at its first space, leaving only the kind of call, so the alternation
  // of open and close can be compared without the arguments.
  for (const std::string& c : screen.calls)
    if (c.rfind("open", 0) == 0 || c.rfind("close", 0) == 0) kinds.push_back(c.substr(0, c.find(' ')));
  EXPECT_EQ(kinds, (std::vector<std::string>{"open", "close", "open", "close", "open", "close"}));
}

TEST_F(SlideshowRunTest, AnUnreadablePictureRepeatsThePreviousEvent) {
  run.displayId = 0;
  // Inserting at position 1 first and at the front second gives the order listed below, with p0 at
  // 1 and p1 at 3.
  rows.insert(rows.begin() + 1, {dir + "/absent.png", "Parallel", 0});
  rows.insert(rows.begin(), {dir + "/absent0.png", "Parallel", 0});
  // rows: absent0, p0, absent, p1, p2. The first moves on; back from p1 skips
  // over the unreadable one to p0; S on an unreadable one would end the run.
  // On p0 a click: next (absent, then p1); on p1 a right click: back
  // (absent, then p0); Escape.
  viewer.script = {kClick, kRightClick, kEscape};
  const SlideshowOutcome out = RunSlideshow(display, rows, filters, pool, running, run);
  // Only pictures that were drawn are listed, so rows 0 and 2 do not appear.
  EXPECT_EQ(out.rows, (std::vector<int>{1, 3, 1}));
  EXPECT_EQ(out.lastEvent, kEventEscape);
  int unableMessages = 0;
  for (const std::string& m : host.messages) unableMessages += m == "Unable to open file.";
  // Row 0 fails once at the start, and row 2 fails twice, once on the way forward and once on the
  // way back.
  EXPECT_EQ(unableMessages, 3);
}

TEST_F(SlideshowRunTest, GoingBackOntoAnUnreadableFirstRowDoesNotLoopForever) {
  run.displayId = 0;
  // The list on the right is built before the assignment, so rows[0] still means p0 here.
  rows = {{dir + "/absent0.png", "Parallel", 0}, {dir + "/absent1.png", "Parallel", 0}, rows[0]};
  viewer.script = {kLeft, kEscape};  // on p0: back through both unreadable rows
  const SlideshowOutcome out = RunSlideshow(display, rows, filters, pool, running, run);
  // Repeating the step back on row 0 would stay there for good. The run has to turn forward again,
  // past both unreadable rows, and reach p0 a second time.
  EXPECT_EQ(out.rows, (std::vector<int>{2, 2}));
  EXPECT_EQ(out.lastEvent, kEventEscape);
}

TEST_F(SlideshowRunTest, AnEmptyListShowsNothing) {
  const SlideshowOutcome out = RunSlideshow(display, {}, filters, pool, running, run);
  EXPECT_EQ(out.shown, 0);
  // The display is not even opened when there is nothing to show.
  EXPECT_TRUE(screen.calls.empty());
}

}  // namespace
}  // namespace vist
