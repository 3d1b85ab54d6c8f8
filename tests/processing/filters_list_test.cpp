// The catalogue, parameter requests, the filter list, filter set files,
// replay over video frames and the dispatcher's contract.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <set>
#include <vector>

#include "support/session.h"
#include "processing/filter_catalogue.h"
#include "workflows/filter_dispatch.h"
#include "processing/filter_list.h"
#include "support/fake_host.h"
#include "support/fixtures.h"

namespace vist {
namespace {

using test::FakeHost;
using test::LogCapture;
using test::MakeImage;
using test::MakeTexture;
using test::SameBytes;

// Answers the input box from a script: each answer is OK with a text, or Cancel.
class ScriptedAsker : public ParamAsker {
 public:
  // Registering in the constructor and clearing in the destructor ties the asker to a test's
  // scope: declared as a local, it answers each request made before the test ends and leaves no
  // dangling pointer behind.
  ScriptedAsker() { SetParamAsker(this); }
  ~ScriptedAsker() override { SetParamAsker(nullptr); }
  // The text counts only when ok is true; a Cancel leaves the caller's string as it was, so
  // cancelled answers are scripted with an empty text.
  struct Answer {
    bool ok;
    std::string text;
  };
  // The prompt and its initial text are recorded before the answer is chosen, so cancelled and
  // repeated questions are counted too. Once the script has run out, the initial text is accepted,
  // as if the person pressed OK at once.
  bool AskValue(const std::string& prompt, const std::string& initial, std::string& text) override {
    asked.push_back(prompt);
    initials.push_back(initial);
    // The front answer is copied before pop_front destroys it.
    Answer a = answers.empty() ? Answer{true, initial} : answers.front();
    if (!answers.empty()) answers.pop_front();
    if (a.ok) text = a.text;
    return a.ok;
  }
  void AskChannels(FilterParams& flags) override { flags = channels; }
  void AskLevels(float& mn, float& mx, float& g) override {
    mn = levels[0];
    mx = levels[1];
    g = levels[2];
  }
  std::deque<Answer> answers;
  // Both grow by one per AskValue call, so index i in each belongs to the same question. A test
  // that counts from a later point has to clear both.
  std::vector<std::string> asked, initials;
  FilterParams channels;
  float levels[3] = {0, 255, 1};
};

// Works on the one session that tests share, so pool and list are put back before each test.
// Several tests name slots by number and rely on the pool handing them out from 0.
class FilterListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::TestSession().pool.Reset();
    test::TestSession().filters.Clear();
  }
  void TearDown() override { test::TestSession().filters.Clear(); }
  // An entry with its own slot holding the given parameters.
  static void Add(int id, std::array<float, 6> p, int start = 0, int end = -1) {
    // Each entry takes a slot of its own, so entries with the same ID keep separate values. The
    // values are written straight into the pool, past the corrections that typed values go
    // through.
    int slot = test::TestSession().pool.Take();
    test::TestSession().pool.At(slot).p = p;
    // An ID without a catalogue row, such as 99, has no name to look up and gets a stand-by name,
    // so unknown entries can be built as well.
    AddFilterEntry(test::TestSession().filters, FilterById(id) ? FilterName(id) : "Old filter", id, slot);
    // The new entry is the last one, hence Size() - 1. By default it starts at frame 0 and ends at
    // -1, which means the end of the clip.
    test::TestSession().filters.SetStart(test::TestSession().filters.Size() - 1, start);
    test::TestSession().filters.SetEnd(test::TestSession().filters.Size() - 1, end);
  }
  static std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // The empty braces are the end-of-stream iterator. A file that cannot be opened gives an empty
    // vector, not an error.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
  }
  static void WriteBytes(const std::string& path, const std::vector<uint8_t>& b) {
    // Opening truncates, so one path can be reused for contents of different lengths. The stream
    // is closed on return, so the bytes are on file before the caller loads them.
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  // gtest builds a new fixture for each test, so the recorded messages start out empty every time.
  FakeHost host_;
};

// --- catalogue ------------------------------------------------------------------------

TEST(FilterCatalogueTest, RowsAreTheirPositionsAndGroupsPlaceThem) {
  const auto& cat = FilterCatalogue();
  ASSERT_EQ(cat.size(), 47u);
  std::set<std::string> names;
  for (const FilterInfo& f : cat) {
    // Addresses are compared, not contents: the lookup has to return this very row, which ties a
    // row's ID to its place in the catalogue.
    EXPECT_EQ(FilterById(f.id), &f);
    // The reserved row has an empty name and no availability, so it leaves the loop before the
    // checks on icon, tooltip and unique name.
    if (f.id == kReservedFilterId) {
      EXPECT_EQ(f.group, kGroupReserved);
      EXPECT_STREQ(f.name, "");
      EXPECT_FALSE(FilterIsAvailable(f.id));
      continue;
    }
    EXPECT_NE(f.group, kGroupReserved) << f.id;
    EXPECT_TRUE(std::string(f.icon).starts_with("./graphics/")) << f.id;
    EXPECT_GT(std::strlen(f.tooltip), 0u) << f.id;
    // The second member of insert's result is false when the name was already in the set.
    EXPECT_TRUE(names.insert(f.name).second) << "duplicate name " << f.name;
  }
  // With 47 rows the valid IDs are 0 to 46, so 47 and -1 are the nearest ones outside on either
  // side.
  EXPECT_EQ(FilterById(47), nullptr);
  EXPECT_EQ(FilterById(-1), nullptr);
  EXPECT_EQ(FilterGroupOf(36), kGroupListOnly);
  EXPECT_EQ(FilterGroupOf(38), kGroupListOnly);
  EXPECT_EQ(FilterName(12), "Repair Colour Analgyphs");
  EXPECT_EQ(FilterIcon(9), "./graphics/switch.png");
}

TEST_F(FilterListTest, PromptsShowDefaultsFormattedAndLeftSize) {
  // Width and height differ, so a mix-up of the two would show in the size prompts.
  test::TestSession().panes.left = MakeImage(123, 45, 3, [](int, int, int) { return 0; });
  FilterPromptSet p19 = FilterPrompts(19, test::TestSession().panes.left);
  ASSERT_EQ(p19.count, 2);
  EXPECT_EQ(p19.prompts[0], "Enter new width in pixels:");
  // Written as a person writes them.
  EXPECT_EQ(p19.initial[0], "123");
  EXPECT_EQ(p19.initial[1], "45");
  FilterPromptSet p7 = FilterPrompts(7, test::TestSession().panes.left);
  // The shortest form is expected, "0.2" and not "0.200000".
  EXPECT_EQ(p7.initial[0], "0.2");
  EXPECT_EQ(p7.initial[1], "255");
  FilterPromptSet p21 = FilterPrompts(21, test::TestSession().panes.left);
  ASSERT_EQ(p21.count, 3);
  EXPECT_EQ(p21.initial[0], "1");
  EXPECT_EQ(p21.initial[2], "0");
  EXPECT_EQ(FilterPrompts(33, test::TestSession().panes.left).prompts[0], "Enter vertical offset: ");
  EXPECT_EQ(FilterPrompts(34, test::TestSession().panes.left).count, 4);
  EXPECT_EQ(FilterPrompts(2, test::TestSession().panes.left).count, 0);
  test::TestSession().panes.left.Release();
  // With the left picture released there is no size to offer, and the prompt falls back to 0.
  EXPECT_EQ(FilterPrompts(35, test::TestSession().panes.left).initial[0], "0");
}

// --- parameter requests -----------------------------------------------------------------

TEST_F(FilterListTest, CancelledPromptTakesTheEarlierTextAndTheLastAnswerDecides) {
  ScriptedAsker asker;
  // Crop: the second and third prompts are cancelled; the last one is OK.
  asker.answers = {{true, "7"}, {false, ""}, {false, ""}, {true, "3.5"}};
  GatherResult r = GatherFilterParams(34, test::TestSession().pool, test::TestSession().panes.left);
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(r.slot, 0);
  EXPECT_EQ(asker.asked.size(), 4u);
  // The answers were 7, Cancel, Cancel, 3.5. Each cancelled prompt repeats the text before it,
  // giving 7, 7, 7, 3.5, and the two values that Crop has no prompt for stay 0.
  EXPECT_EQ(test::TestSession().pool.At(0).p, (std::array<float, 6>{7, 7, 7, 3.5f, 0, 0}));
  // Acceptance is what moves the cursor on, here from 0 to 1.
  EXPECT_EQ(test::TestSession().pool.Cursor(), 1);

  // The last prompt cancelled: refused, the cursor stays so the slot is reused.
  asker.answers = {{true, "5"}, {false, ""}};
  r = GatherFilterParams(36, test::TestSession().pool, test::TestSession().panes.left);
  EXPECT_FALSE(r.accepted);
  EXPECT_EQ(r.slot, 1);
  EXPECT_EQ(test::TestSession().pool.Cursor(), 1);

  // A first prompt cancelled stores 0. Text that is no number is never
  // taken: the person is told and asked the same again with it to mend,
  // and a decimal comma reads as a point.
  asker.asked.clear();
  asker.initials.clear();
  // ID 36 has two prompts. The first takes the Cancel; the second uses up the other three answers,
  // since "abc" and "2.5x" are refused and only "-0,3" reads as a number.
  asker.answers = {{false, ""}, {true, "abc"}, {true, "2.5x"}, {true, "-0,3"}};
  r = GatherFilterParams(36, test::TestSession().pool, test::TestSession().panes.left);
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(test::TestSession().pool.At(1)[0], 0.0f);
  EXPECT_EQ(test::TestSession().pool.At(1)[1], -0.3f);
  ASSERT_EQ(asker.asked.size(), 4u);
  EXPECT_EQ(asker.asked[1], asker.asked[2]);
  EXPECT_EQ(asker.asked[2], asker.asked[3]);
  // The first two are the prompts' own defaults. After a refusal the refused text becomes the next
  // initial text, so it can be mended instead of typed again.
  EXPECT_EQ(asker.initials, (std::vector<std::string>{"0", "0", "abc", "2.5x"}));
  // One message per refused text; a Cancel adds none.
  ASSERT_EQ(host_.messages.size(), 2u);
  EXPECT_EQ(host_.messages[0].rfind("\"abc\" is not a number.", 0), 0u) << host_.messages[0];
  EXPECT_EQ(host_.messages[1].rfind("\"2.5x\" is not a number.", 0), 0u) << host_.messages[1];
  // Cancel after a refusal still cancels.
  asker.answers = {{true, "1"}, {true, "nan"}, {false, ""}};
  // "nan" is refused although common float parsers accept it, so it is asked again. The Cancel
  // that follows is then the last answer, and that refuses the whole request.
  r = GatherFilterParams(36, test::TestSession().pool, test::TestSession().panes.left);
  EXPECT_FALSE(r.accepted);
}

TEST_F(FilterListTest, CorrectionsAfterInput) {
  ScriptedAsker asker;
  struct Case {
    int id;
    std::vector<std::string> texts;
    std::array<float, 3> expect;
  };
  // Texts are given one per prompt of the filter, and expect holds the first three stored values.
  // For ID 26, 7 is brought down to 3 and -2 up to 1.
  const Case cases[] = {
      {7, {"0", "0"}, {1.0f, 255, 0}},    // render: 0 means the defaults
      {32, {"0.5", "0"}, {0.5f, 255, 0}},
      {46, {"0", "0"}, {0, 0, 0}},        // Rotate 3D has no correction
      {21, {"0", "9", "1"}, {1.0f, 9, 1}},
      {19, {"0", "-4"}, {1, 1, 0}},       // sizes at least 1
      {35, {"0.5", "20"}, {1, 20, 0}},
      {37, {"0", "0"}, {0, 0, 0}},        // Smart Pad is not corrected
      {26, {"7"}, {3, 0, 0}},             // search region 1..3
      {26, {"-2"}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    // The queue has to match the number of prompts: with too few texts the asker would accept the
    // defaults, and leftovers would answer the next case.
    for (const auto& t : c.texts) asker.answers.push_back({true, t});
    GatherResult r = GatherFilterParams(c.id, test::TestSession().pool, test::TestSession().panes.left);
    ASSERT_TRUE(r.accepted);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(test::TestSession().pool.At(r.slot)[i], c.expect[i]) << "ID " << c.id << " P" << i;
  }
}

// The one place where values are filled in and corrected: what it does to
// values not given and to values given, per row.
TEST_F(FilterListTest, ResolveFillsDefaultsThenCorrects) {
  // Sizes not given come from this picture, so 80 and 60 in the table below are its width and
  // height.
  const Image left = MakeImage(80, 60, 3, [](int, int, int) { return 0; });
  struct Case {
    int id;
    std::array<float, 6> in;
    int given;
    std::array<float, 3> out;
    bool refused;
  };
  // given tells how many leading values count as typed, which keeps a typed 0 apart from a value
  // left out. For ID 7, nothing given yields the default 0.2, while a typed 0 is corrected to 1.
  // For ID 43, 10.7 and 200.2 lose their fractions and 9 is capped at 5.
  const Case cases[] = {
      {7, {}, 0, {0.2f, 255, 0}, false},           // nothing given: the prompts' defaults
      {7, {0}, 1, {1.0f, 255, 0}, false},          // 0 typed: corrected, P1 from its default
      {7, {0, 0}, 2, {1.0f, 255, 0}, false},
      {32, {0.5f, 9}, 2, {0.5f, 9, 0}, false},
      {46, {0, 0}, 2, {0, 0, 0}, false},           // Rotate 3D: no correction
      {46, {}, 0, {0.2f, 255, 0}, false},
      {21, {}, 0, {1.0f, 255, 0}, false},
      {22, {2, 7, 1}, 3, {2, 7, 1}, false},
      {43, {}, 0, {0, 255, 1.0f}, false},          // Gamma: the dialog's start
      {43, {-3, 999, 0}, 3, {0, 255, 0.1f}, false},  // ... and its ranges
      {43, {10.7f, 200.2f, 9}, 3, {10, 200, 5}, false},
      {19, {}, 0, {80, 60, 0}, false},             // sizes: the left picture's
      {19, {0, -4}, 2, {1, 1, 0}, false},
      {35, {30}, 1, {30, 60, 0}, false},
      {26, {0}, 1, {1, 0, 0}, false},
      {37, {0, 0}, 2, {0, 0, 0}, true},            // refused, not changed
      {38, {5, 0}, 2, {5, 0, 0}, true},
      {38, {}, 0, {80, 60, 0}, false},
      {45, {0}, 1, {0, 0, 0}, true},
      {45, {50}, 1, {50, 0, 0}, false},
      {17, {}, 0, {0, 0, 0}, false},
      {36, {3, 9}, 2, {3, 9, 0}, false},
  };
  for (const Case& c : cases) {
    FilterParams p;
    p.p = c.in;
    // The parameters are changed in place, and the result carries the list of changes and the
    // refusal text, which is empty when the values can be used.
    const ParamResolution r = ResolveFilterParams(c.id, p, c.given, &left);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p[i], c.out[i]) << "ID " << c.id << " P" << i;
    EXPECT_EQ(!r.refusal.empty(), c.refused) << "ID " << c.id << " " << r.refusal;
    // Every value that changed is told.
    int changed = 0;
    // A default counts as a change only if it differs from what was there. ID 7 with one typed 0
    // goes from 0, 0 to 1, 255 and reports two; ID 43 with nothing given keeps its first 0 and
    // also reports two.
    for (int i = 0; i < 3; ++i) changed += p[i] != c.in[i];
    EXPECT_EQ(static_cast<int>(r.changes.size()), changed) << "ID " << c.id;
  }
  // Corrected values stay as they are: a second pass changes nothing.
  FilterParams p;
  p.p = {0, 0, 0, 0, 0, 0};
  (void)ResolveFilterParams(7, p);
  // This matters because values are corrected when typed and again when a set is loaded; an
  // unstable rule would shift them with each save and load.
  EXPECT_TRUE(ResolveFilterParams(7, p).changes.empty());
}

// A set written elsewhere with values the prompts would correct is loaded
// corrected, so the list shows (and saves) what runs.
TEST_F(FilterListTest, LoadedSetsAreCorrected) {
  // Add bypasses the corrections, so the raw 0, 0 and the 9 really reach the file. Loading then
  // has to turn them into 1, 255 and 3.
  Add(7, {0, 0, 0, 0, 0, 0});
  Add(26, {9, 0, 0, 0, 0, 0});
  const std::string path = test::TempDir() + "/raw.flt";
  ASSERT_TRUE(SaveFilterSet(path, test::TestSession().filters, test::TestSession().pool));
  ASSERT_TRUE(LoadFilterSet(path, test::TestSession().filters, test::TestSession().pool));
  const auto& e = test::TestSession().filters.Entries();
  // An ASSERT, because the lines below index both entries.
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(test::TestSession().pool.At(e[0].slot)[0], 1.0f);
  EXPECT_EQ(test::TestSession().pool.At(e[0].slot)[1], 255.0f);
  EXPECT_EQ(test::TestSession().pool.At(e[1].slot)[0], 3.0f);
}

TEST_F(FilterListTest, DialogsFillTheirParameters) {
  ScriptedAsker asker;
  // The flags come in left and right pairs for red, green and blue: here red for the left view,
  // green and blue for the right.
  asker.channels.p = {1, 0, 0, 1, 0, 1};
  GatherResult r = GatherFilterParams(16, test::TestSession().pool, test::TestSession().panes.left);
  EXPECT_TRUE(r.accepted);
  // The channel dialog replaces the text prompts, so no question is recorded.
  EXPECT_TRUE(asker.asked.empty());
  EXPECT_EQ(test::TestSession().pool.At(r.slot).p, asker.channels.p);
  asker.levels[0] = 10;
  asker.levels[1] = 200;
  asker.levels[2] = 2.5f;
  r = GatherFilterParams(43, test::TestSession().pool, test::TestSession().panes.left);
  // 10, 200 and 2.5 lie within the ranges for ID 43, so they arrive uncorrected; the values the
  // dialog does not set stay 0.
  EXPECT_EQ(test::TestSession().pool.At(r.slot).p, (std::array<float, 6>{10, 200, 2.5f, 0, 0, 0}));
}

TEST_F(FilterListTest, RingWrapsAfter1001AcceptedRequests) {
  ScriptedAsker asker;
  // The ring holds slots 0 to 1000. Every request is accepted and moves the cursor by one, so
  // request i gets slot i until the cursor returns to 0.
  for (int i = 0; i < 1001; ++i) {
    GatherResult r = GatherFilterParams(2, test::TestSession().pool, test::TestSession().panes.left);  // no prompts: always accepted
    ASSERT_EQ(r.slot, i);
  }
  EXPECT_EQ(test::TestSession().pool.Cursor(), 0);
  EXPECT_EQ(GatherFilterParams(2, test::TestSession().pool, test::TestSession().panes.left).slot, 0);
  // A slot outside the ring never reaches memory outside it.
  LogCapture log;
  // The write goes through the returned reference but does not last: asking for the same slot
  // again gives 0.
  test::TestSession().pool.At(5000)[0] = 42;
  EXPECT_EQ(test::TestSession().pool.At(5000)[0], 0.0f);
}

// --- filter set files -------------------------------------------------------------------

TEST_F(FilterListTest, NewListSavesAsTheTerminatorAlone) {
  const std::string path = test::TempDir() + "/empty.flt";
  ASSERT_TRUE(SaveFilterSet(path, test::TestSession().filters, test::TestSession().pool));
  // Four 0xff bytes are the 32-bit number -1, standing where the next record's name length would
  // be.
  EXPECT_EQ(FileBytes(path), (std::vector<uint8_t>{0xff, 0xff, 0xff, 0xff}));
  EXPECT_TRUE(host_.messages.empty());  // the face tells the person
}

TEST_F(FilterListTest, SaveThenLoadRestoresEntriesWithNewSlots) {
  Add(17, {-12, 0, 0, 0, 0, 0});
  Add(34, {1.5f, 2, 3, 4, 0, 0}, 10, 20);
  Add(36, {0, 10, 3, 0, 0, 0}, 5, -1);
  Add(99, {1, 2, 3, 4, 5, 6}, 0, 7);  // unknown IDs are kept as they are
  // A copy, not a reference, because loading empties the list before it fills it.
  const std::vector<FilterEntry> before = test::TestSession().filters.Entries();
  const std::string path = test::TempDir() + "/set.flt";
  ASSERT_TRUE(SaveFilterSet(path, test::TestSession().filters, test::TestSession().pool));
  // Exact layout of the first record: length, name, ID, six floats, frames.
  const std::vector<uint8_t> bytes = FileBytes(path);
  int32_t len;
  std::memcpy(&len, bytes.data(), 4);
  // The name is stored without a closing zero: a 4-byte length, 18 letters up to offset 21, the ID
  // at 22 and the first float at 26.
  ASSERT_EQ(len, 18);
  EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 22), "Align Horizontally");
  int32_t id;
  float p0;
  // Copied with memcpy because offset 22 is not aligned for a 4-byte read through a pointer.
  std::memcpy(&id, bytes.data() + 22, 4);
  std::memcpy(&p0, bytes.data() + 26, 4);
  EXPECT_EQ(id, 17);
  EXPECT_EQ(p0, -12.0f);

  LogCapture log;
  ASSERT_TRUE(LoadFilterSet(path, test::TestSession().filters, test::TestSession().pool));
  const auto& after = test::TestSession().filters.Entries();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].name, before[i].name);
    EXPECT_EQ(after[i].id, before[i].id);
    EXPECT_EQ(after[i].start, before[i].start);
    EXPECT_EQ(after[i].end, before[i].end);
    // Loading takes new slots, so the old ones still hold their values and can be compared below.
    EXPECT_NE(after[i].slot, before[i].slot);
    EXPECT_EQ(test::TestSession().pool.At(after[i].slot).p, test::TestSession().pool.At(before[i].slot).p);
  }
  // The 5 after the ID is the slot. The four added entries took 0 to 3 and the loaded ones take 4
  // to 7, so Crop, the second, gets 5. Only its first two parameters are logged.
  EXPECT_TRUE(log.Contains("Loaded filter Crop [34] - 5 (1.500000, 2.000000). Valid 10 to 20.\n")) << log.text;
}

// A damaged set is refused whole, with what is wrong: nothing of it runs.
TEST_F(FilterListTest, DamagedFilesAreRefusedWhole) {
  Add(2, {});
  Add(31, {});
  const std::string dir = test::TempDir();
  const std::string good = dir + "/good.flt";
  ASSERT_TRUE(SaveFilterSet(good, test::TestSession().filters, test::TestSession().pool));
  const std::vector<uint8_t> bytes = FileBytes(good);
  // Length, name, ID, six floats and two frames make 46 bytes, which is also the offset where the
  // second record starts.
  const size_t first = 4 + 6 + 4 + 24 + 8;  // "Mirror"

  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    std::string reason;
  };
  // Keeps the first record whole and puts the given length where record 2 begins. The 2000 filler
  // bytes make sure that a length of 1001 is refused for its value and not because the file ran
  // out.
  auto withLength = [&](int32_t len) {
    std::vector<uint8_t> b(bytes.begin(), bytes.begin() + first);
    b.resize(b.size() + 4);
    std::memcpy(b.data() + first, &len, 4);
    b.insert(b.end(), 2000, 'x');
    return b;
  };
  const Case cases[] = {
      {"name length 0 after one record", withLength(0), "record 2 gives a name length of 0 (1 to 1000 allowed)"},
      {"name length 1001", withLength(1001), "record 2 gives a name length of 1001"},
      {"huge name length", withLength(0x7fffffff), "record 2 gives a name length of 2147483647"},
      {"negative name length", withLength(-5), "record 2 gives a name length of -5"},
      {"no terminator", std::vector<uint8_t>(bytes.begin(), bytes.end() - 4),
       "it ends without its end mark (records after record 3 may be lost)"},
      {"cut inside the second name", std::vector<uint8_t>(bytes.begin(), bytes.begin() + first + 6),
       "record 2 is cut short"},
      {"cut inside the parameters", std::vector<uint8_t>(bytes.begin(), bytes.begin() + first + 4 + 4 + 4 + 10),
       "record 2 is cut short"},
      {"cut inside the end frame", std::vector<uint8_t>(bytes.begin(), bytes.begin() + first - 2),
       "record 1 is cut short"},
      {"empty file", {}, "the file is empty"},
  };
  const std::string path = dir + "/bad.flt";
  for (const Case& c : cases) {
    WriteBytes(path, c.file);
    // An entry is put in before each load, so the empty list afterwards shows that a failed load
    // clears what was there.
    Add(2, {});
    const Status loaded = LoadFilterSet(path, test::TestSession().filters, test::TestSession().pool);
    EXPECT_FALSE(loaded) << c.what;
    // rfind with position 0 finds the text only at the very start, so this checks a prefix and
    // leaves the rest of the message open.
    EXPECT_EQ(loaded.reason().rfind("damaged filter set " + path + ": " + c.reason, 0), 0u)
        << c.what << ": " << loaded.reason();
    EXPECT_TRUE(test::TestSession().filters.Empty()) << c.what;
  }
  // A folder is no filter set.
  const Status folder = LoadFilterSet(dir, test::TestSession().filters, test::TestSession().pool);
  EXPECT_FALSE(folder);
  // The reason is compared whole here, and it comes without the words for a damaged set.
  EXPECT_EQ(folder.reason(), dir + " is a folder, not a filter set");
  // A set holding only the end mark is an empty list, and that is whole.
  WriteBytes(path, {0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_TRUE(LoadFilterSet(path, test::TestSession().filters, test::TestSession().pool));
  EXPECT_TRUE(test::TestSession().filters.Empty());
  // The older form: a last record missing only its frames (and the end
  // mark) runs over the whole clip.
  std::vector<uint8_t> noFrames(bytes.begin(), bytes.begin() + first - 8);
  // Without its last 8 bytes the record stops right after the sixth float, at byte 38. That is
  // accepted, while the case above that stops 2 bytes short, inside the end frame, is refused.
  WriteBytes(dir + "/noframes.flt", noFrames);
  ASSERT_TRUE(LoadFilterSet(dir + "/noframes.flt", test::TestSession().filters, test::TestSession().pool));
  ASSERT_EQ(test::TestSession().filters.Size(), 1);
  EXPECT_EQ(test::TestSession().filters.Entries()[0].start, 0);
  EXPECT_EQ(test::TestSession().filters.Entries()[0].end, -1);
}

TEST_F(FilterListTest, UnopenableFilesFailWithTheirMessages) {
  Add(2, {});
  LogCapture log;
  const Status loaded = LoadFilterSet("/nonexistent/dir/set.flt", test::TestSession().filters, test::TestSession().pool);
  EXPECT_FALSE(loaded);
  // The part after the colon is the system's own text for a path that does not exist.
  EXPECT_EQ(loaded.reason(), "cannot open /nonexistent/dir/set.flt: No such file or directory");
  EXPECT_TRUE(log.Contains("Unable to open filter file.\n"));
  EXPECT_TRUE(test::TestSession().filters.Empty());  // emptied before opening
  const Status saved = SaveFilterSet("/nonexistent/dir/set.flt", test::TestSession().filters, test::TestSession().pool);
  EXPECT_FALSE(saved);
  EXPECT_EQ(saved.reason(), "cannot write /nonexistent/dir/set.flt: No such file or directory");
  // Neither call shows a message itself; the reason travels back in the Status for the caller to
  // show.
  EXPECT_TRUE(host_.messages.empty());
}

// --- replay --------------------------------------------------------------------------------

// Width of a 100-pixel-wide pair after the list ran: Align Horizontally by
// (int)P removes P columns, so the width tells whether and how it ran.
int WidthAfter(bool isVideo, long frame, long frameCount, bool* applied = nullptr) {
  // Both pictures are made anew on each call, so removed columns do not add up over calls. The
  // list, the pool and the running state are the session's and do carry over.
  Image l = MakeImage(100, 4, 3, [](int x, int, int) { return static_cast<uint8_t>(x); });
  Image r = MakeImage(100, 4, 3, [](int x, int, int) { return static_cast<uint8_t>(x); });
  bool a = ApplyFilterList(test::TestSession().filters, test::TestSession().pool, test::TestSession().running, l, r, isVideo, frame, frameCount);
  if (applied) *applied = a;
  return l.Width();
}

TEST_F(FilterListTest, FrameRangesIncludeStartAndExcludeEnd) {
  // Starts as true so that the false expected below has to be written by the call.
  bool applied = true;
  EXPECT_EQ(WidthAfter(true, 0, 10, &applied), 100);
  EXPECT_FALSE(applied);  // empty list
  Add(17, {5, 0, 0, 0, 0, 0}, 10, 20);
  const struct {
    long frame;
    bool runs;
  } cases[] = {{9, false}, {10, true}, {19, true}, {20, false}};
  // The frames lie on both sides of each limit: 10 is the first to run, 19 the last. Where the
  // entry runs, 5 of the 100 columns go.
  for (auto c : cases) {
    EXPECT_EQ(WidthAfter(true, c.frame, 100, &applied), c.runs ? 95 : 100) << c.frame;
    EXPECT_EQ(applied, c.runs);
  }
  // With end -1 the range reaches the clip's last frame, 99 of 100, while the start at 10 still
  // holds frame 9 back.
  test::TestSession().filters.SetEnd(0, -1);
  EXPECT_EQ(WidthAfter(true, 99, 100), 95);
  EXPECT_EQ(WidthAfter(true, 9, 100), 100);
  // Stills ignore ranges.
  EXPECT_EQ(WidthAfter(false, 0, 0, &applied), 95);
  EXPECT_TRUE(applied);
}

TEST_F(FilterListTest, VideoAlignmentInterpolatesBetweenItsSetPoints) {
  Add(36, {0, 10, 0, 0, 0, 0}, 0, 100);
  // Kept because the interpolated shift is written back into the entry's third parameter, where
  // the checks below read it.
  const int slot = test::TestSession().filters.Entries()[0].slot;
  EXPECT_EQ(WidthAfter(true, 50, 200), 95);
  EXPECT_FLOAT_EQ(test::TestSession().pool.At(slot)[2], 5.0f);
  EXPECT_EQ(WidthAfter(true, 150, 200), 100);  // outside the range: skipped
  test::TestSession().filters.SetEnd(0, -1);
  WidthAfter(true, 100, 200);
  EXPECT_FLOAT_EQ(test::TestSession().pool.At(slot)[2], 5.0f);
  // With end -1 the range is the whole clip of 200 frames, so frame 199 gives 10 * 199 / 200 =
  // 9.95. Nine whole columns are removed, but the pool keeps the fraction.
  EXPECT_EQ(WidthAfter(true, 199, 200), 91);  // (int)9.95
  EXPECT_FLOAT_EQ(test::TestSession().pool.At(slot)[2], 9.95f);
  // No length to divide by (a still): the first set point.
  test::TestSession().pool.At(slot)[0] = 3;
  // The frame count is 0, so interpolating would divide by zero; the first set point, 3, is used
  // and 97 columns remain.
  EXPECT_EQ(WidthAfter(false, 0, 0), 97);
  EXPECT_FLOAT_EQ(test::TestSession().pool.At(slot)[2], 3.0f);
}

// --- the dispatcher's contract -----------------------------------------------------------

TEST_F(FilterListTest, UnrecognisedIdsChangeNothing) {
  Image l = MakeTexture(8, 6, 1), r = MakeTexture(8, 6, 2);
  Image l0, r0;
  l0.CopyFrom(l);
  r0.CopyFrom(r);
  // 47 and -1 lie just outside the catalogue and 1000 far outside; 23 is within 0 to 46 and is
  // still answered as unrecognised.
  for (int id : {23, 47, -1, 1000}) {
    // A new capture per ID, so each one has to log its own line.
    LogCapture log;
    test::RunFilter(l, r, id, false, false, 0);
    EXPECT_TRUE(log.Contains("Unrecognised function " + std::to_string(id) + ". filterProcess.\n")) << log.text;
    EXPECT_TRUE(SameBytes(l, l0) && SameBytes(r, r0));
  }
  EXPECT_TRUE(host_.messages.empty());
}

TEST_F(FilterListTest, ChecksGuardTheirFunctions) {
  Image empty, r = MakeTexture(8, 6, 2);
  // The fourth argument is the quiet flag; the same call without it, below, shows the message.
  test::RunFilter(empty, r, 5, true, false, 0);  // Match, quiet: nothing at all
  EXPECT_TRUE(host_.messages.empty());
  test::RunFilter(empty, r, 5, false, false, 0);
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0], "You must have two valid images loaded first, one in each pane.");
  // Three channels on the left against four on the right, the mismatch that IDs 4 and 27 have to
  // refuse.
  Image l = MakeTexture(8, 6, 1, 3), ra = MakeTexture(8, 6, 2, 4);
  Image l0, r0;
  l0.CopyFrom(l);
  r0.CopyFrom(ra);
  for (int id : {4, 27}) {
    host_.messages.clear();
    test::RunFilter(l, ra, id, false, false, 0);
    ASSERT_EQ(host_.messages.size(), 1u) << id;
    EXPECT_EQ(host_.messages[0],
              "The two images must have the same colour depth. Use the Add/Remove alpha function to achieve this.");
  }
  EXPECT_TRUE(SameBytes(l, l0) && SameBytes(ra, r0));
}

// The undo point is the face's, taken once per command before the filter
// runs; filterProcess itself takes none (a video replays it per frame).
TEST(FilterUndoTest, UndoRestoresThePanesAfterEveryId) {
  // There is no fixture here, so the test brings its own host and resets the pool itself.
  FakeHost host;
  test::TestSession().pool.Reset();
  const int slot = test::TestSession().pool.Take();
  test::TestSession().pool.At(slot).p = {3, 2, 1, 1, 0, 1};
  for (int id = 0; id < kFilterCount; ++id) {
    // New pictures for each ID, since filters may alter size as well as bytes and nothing should
    // carry over to the next.
    test::TestSession().panes.left = MakeTexture(12, 10, 3);
    test::TestSession().panes.right = MakeTexture(12, 10, 4);
    Image l0, r0;
    l0.CopyFrom(test::TestSession().panes.left);
    r0.CopyFrom(test::TestSession().panes.right);
    // Has to come before the filter runs, or the copies would hold the filtered pictures.
    test::TestSession().panes.SaveUndoCopies();
    test::RunFilter(test::TestSession().panes.left, test::TestSession().panes.right, id, true, false, slot);
    // The count is not reset between IDs, so it has to stay 0 through the whole loop.
    EXPECT_EQ(host.undoSaves, 0) << id;
    ASSERT_TRUE(test::TestSession().panes.RestoreUndoCopies());
    EXPECT_TRUE(SameBytes(test::TestSession().panes.left, l0)) << id;
    EXPECT_TRUE(SameBytes(test::TestSession().panes.right, r0)) << id;
  }
}

}  // namespace
}  // namespace vist
