// The filters' GUI under Xvfb: toolbar menus, the filters window, the input
// box and the two parameter dialogs, driven through their real widgets.
#include <gtest/gtest.h>

#include <clocale>
#include <deque>
#include <functional>

#include "app/filters_window.h"
#include "app/gtkhost.h"
#include "app/mainwindow.h"
#include "app/startup.h"
#include "app/main_state.h"
#include "processing/filter_catalogue.h"
#include "platform/clock.h"
#include "processing/filter_list.h"
#include "support/fake_host.h"
#include "workflows/filter_dispatch.h"
#include "support/fixtures.h"

namespace vist {
namespace {

using test::FakeHost;
using test::MakeImage;
using test::MakeTexture;
using test::Px;
using test::SameBytes;

// Runs fn from the main loop once the next modal dialog is running.
void WhenIdle(std::function<void()> fn) {
  auto* f = new std::function<void()>(std::move(fn));
  g_idle_add(
      [](gpointer p) -> gboolean {
        auto* f = static_cast<std::function<void()>*>(p);
        (*f)();
        delete f;
        return FALSE;
      },
      f);
}

// Buttons and tool buttons alike.
void Click(const char* name) { g_signal_emit_by_name(Widget(name), "clicked"); }

// Answers for the input box, given in order: each is taken as soon as the box
// is showing, so several prompts of one request get one answer each.
struct Answer {
  std::string text;
  bool ok;
};
std::deque<Answer> g_answers;
// What the box showed each time it was answered: its prompt and initial text.
std::vector<std::pair<std::string, std::string>> g_shown;

gboolean AnswerWhenShown(gpointer) {
  if (g_answers.empty()) return FALSE;
  if (gtk_widget_get_visible(Widget("dlgInputBox9"))) {
    g_shown.emplace_back(gtk_label_get_text(GTK_LABEL(Widget("lblDesc9"))),
                         gtk_entry_get_text(GTK_ENTRY(Widget("txtValue9"))));
    Answer a = g_answers.front();
    g_answers.pop_front();
    gtk_entry_set_text(GTK_ENTRY(Widget("txtValue9")), a.text.c_str());
    Click(a.ok ? "cmdOK9" : "cmdCancel9");
  }
  return !g_answers.empty();
}

void AnswerInputBox(const std::string& text, bool ok = true) {
  if (g_answers.empty()) g_timeout_add(5, AnswerWhenShown, nullptr);
  g_answers.push_back({text, ok});
}

GtkWidget* MenuItem(int group, const char* label) {
  GList* items = gtk_container_get_children(GTK_CONTAINER(FilterMenu(group)));
  GtkWidget* found = nullptr;
  for (GList* l = items; l; l = l->next)
    if (std::string(gtk_menu_item_get_label(GTK_MENU_ITEM(l->data))) == label) found = GTK_WIDGET(l->data);
  g_list_free(items);
  return found;
}

// The names shown in "Filters To Apply".
std::vector<std::string> ListedNames() {
  std::vector<std::string> names;
  GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(Widget("tvToApply7")));
  GtkTreeIter it;
  for (bool ok = gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it)) {
    gchar* name = nullptr;
    gtk_tree_model_get(model, &it, 0, &name, -1);
    names.emplace_back(name ? name : "");
    g_free(name);
  }
  return names;
}

void SelectRow(const char* view, int row) {
  GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
  gtk_tree_view_set_cursor(GTK_TREE_VIEW(Widget(view)), path, nullptr, FALSE);
  gtk_tree_path_free(path);
}

// Selects the available entry with this ID.
void SelectAvailable(int id) {
  int row = 0;
  for (const FilterInfo& f : FilterCatalogue()) {
    if (f.id == id) break;
    if (FilterIsAvailable(f.id)) ++row;
  }
  SelectRow("tvAvailable7", row);
}

class FiltersGui : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::EnsureGtk()) << "needs a display (run under xvfb-run)";
    ASSERT_TRUE(LoadBuilder());
    Filters().Clear();
    Pool().Reset();
    AppSession().adjustment.active = -1;
    Main().left = MakeTexture(20, 10, 1);
    Main().right = MakeTexture(20, 10, 2);
  }
  void TearDown() override {
    SetFilterFileChooser(nullptr);
    SetFilterVideoQuery({});
    Filters().Clear();
  }
  FakeHost host_;
};

// Return in the input box's entry confirms what was typed, as OK does.
TEST_F(FiltersGui, ReturnInTheInputBoxConfirms) {
  WhenIdle([] {
    gtk_entry_set_text(GTK_ENTRY(Widget("txtValue9")), "12.5");
    gtk_widget_activate(Widget("txtValue9"));  // what Return does
  });
  // Should Return do nothing, Cancel ends the box instead of the test hanging.
  guint watchdog = g_timeout_add(
      5000,
      [](gpointer) -> gboolean {
        if (gtk_widget_get_visible(Widget("dlgInputBox9"))) Click("cmdCancel9");
        return TRUE;
      },
      nullptr);
  std::string text;
  const bool accepted = AskValue("Enter a value:", "0", text);
  g_source_remove(watchdog);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(text, "12.5");
  EXPECT_FALSE(gtk_widget_get_visible(Widget("dlgInputBox9")));
}

TEST_F(FiltersGui, MenusHoldTheirGroupsInCatalogueOrder) {
  for (const FilterMenuSpec& m : kFilterMenus) {
    GList* items = gtk_container_get_children(GTK_CONTAINER(FilterMenu(m.group)));
    std::vector<std::string> labels;
    for (GList* l = items; l; l = l->next) labels.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)));
    g_list_free(items);
    std::vector<std::string> expected;
    for (const FilterInfo& f : FilterCatalogue())
      if (f.group == m.group) expected.emplace_back(f.name);
    EXPECT_EQ(labels, expected) << m.label;
  }
  EXPECT_EQ(MenuItem(kGroupManual, "Align Horizontally (Video)"), nullptr);  // list only
}

// Every menu entry shows its own picture: the icon file the catalogue names
// is there beside the program and loads (a missing one shows the toolkit's
// broken-image sign).
TEST_F(FiltersGui, EveryMenuIconLoads) {
  int items = 0;
  for (const FilterMenuSpec& m : kFilterMenus) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(FilterMenu(m.group)));
    for (GList* l = children; l; l = l->next, ++items) {
      GtkWidget* image = gtk_image_menu_item_get_image(GTK_IMAGE_MENU_ITEM(l->data));
      ASSERT_NE(image, nullptr);
      EXPECT_EQ(gtk_image_get_storage_type(GTK_IMAGE(image)), GTK_IMAGE_PIXBUF)
          << gtk_menu_item_get_label(GTK_MENU_ITEM(l->data));
    }
    g_list_free(children);
  }
  EXPECT_GT(items, 40);
}

TEST_F(FiltersGui, MenuItemRunsOnThePanesAndLandsInTheList) {
  Image l0;
  l0.CopyFrom(Main().left);
  gtk_menu_item_activate(GTK_MENU_ITEM(MenuItem(kGroupProcess, "Mirror")));
  EXPECT_EQ(Px(Main().left, 0, 0, 0), Px(l0, 19, 0, 0));
  EXPECT_EQ(ListedNames(), std::vector<std::string>{"Mirror"});

  // With a prompt: the input box asks for the offset.
  AnswerInputBox("3");
  gtk_menu_item_activate(GTK_MENU_ITEM(MenuItem(kGroupManual, "Align Horizontally")));
  EXPECT_EQ(Main().left.Width(), 17);
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Mirror", "Align Horizontally"}));
  EXPECT_EQ(Pool().At(Filters().Entries()[1].slot)[0], 3.0f);

  // Cancelled: nothing runs, nothing is added.
  AnswerInputBox("5", false);
  gtk_menu_item_activate(GTK_MENU_ITEM(MenuItem(kGroupManual, "Align Vertically")));
  EXPECT_EQ(Main().left.Height(), 10);
  EXPECT_EQ(Filters().Size(), 2);

  // The Swap button is ID 9.
  Image r0;
  r0.CopyFrom(Main().right);
  Click("tlbSwap");
  EXPECT_TRUE(SameBytes(Main().left, r0));
  EXPECT_EQ(Filters().Entries().back().id, 9);

  // An active adjustment blocks every filter command.
  AppSession().adjustment.active = 2;
  RunFilterCommand(8);
  EXPECT_EQ(host_.messages.back(), "You have an adjustment active. Please accept or cancel it before proceeding.");
  EXPECT_EQ(Filters().Size(), 3);
}

// Under a German locale (GTK takes the person's locale at start-up) the
// Make 3D prompt offers "0.2", not "0,200000", and "0.3" typed in it is a
// magnitude of 0.3: read as "0" it would have become the correction's 1.0.
// Text that is no number is refused with a message and asked again.
TEST_F(FiltersGui, Make3DPromptReadsNumbersAsTypedUnderAGermanLocale) {
  test::GermanLocale german(LC_NUMERIC);
  ASSERT_TRUE(german.Active()) << german.Problem();
  Image scene = MakeTexture(40, 24, 3);
  Image depth = MakeImage(40, 24, 3, [](int x, int, int) { return static_cast<uint8_t>(x * 6); });
  auto make3D = [&](const std::vector<std::string>& answers) {
    Main().left.CopyFrom(scene);
    Main().right.CopyFrom(depth);
    g_shown.clear();
    host_.messages.clear();
    for (const std::string& a : answers) AnswerInputBox(a);
    gtk_menu_item_activate(GTK_MENU_ITEM(MenuItem(kGroupDepthmap, "Make 3D")));
  };
  make3D({"0.3", "255"});
  ASSERT_EQ(g_shown.size(), 2u);
  EXPECT_EQ(g_shown[0].first.rfind("Enter the magnitude of the 3D effect [Default: 0.2]", 0), 0u);
  EXPECT_EQ(g_shown[0].second, "0.2");
  EXPECT_EQ(g_shown[1].second, "255");
  ASSERT_FALSE(Filters().Empty());
  EXPECT_FLOAT_EQ(Pool().At(Filters().Entries().back().slot)[0], 0.3f);
  EXPECT_TRUE(host_.messages.empty());
  // The panes hold what a magnitude of 0.3 makes, not 1.0's picture.
  auto expected = [&](float magnitude) {
    Image l, r;
    l.CopyFrom(scene);
    r.CopyFrom(depth);
    FilterParams p;
    p[0] = magnitude;
    p[1] = 255;
    FilterRunState run;
    filterProcess(l, r, kFilterMake3D, true, false, p, run);
    return std::pair{std::move(l), std::move(r)};
  };
  const auto [at03, at03Right] = expected(0.3f);
  const auto [at1, at1Right] = expected(1.0f);
  ASSERT_FALSE(SameBytes(at03, at1) && SameBytes(at03Right, at1Right)) << "the fixture cannot tell the magnitudes apart";
  EXPECT_TRUE(SameBytes(Main().left, at03) && SameBytes(Main().right, at03Right));

  // A decimal comma reads the same; text that is no number is said and asked again.
  make3D({"0.3abc", "0,3", "255"});
  ASSERT_EQ(g_shown.size(), 3u);
  EXPECT_EQ(g_shown[1].first, g_shown[0].first);
  EXPECT_EQ(g_shown[1].second, "0.3abc");  // left to mend
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0].rfind("\"0.3abc\" is not a number.", 0), 0u) << host_.messages[0];
  EXPECT_FLOAT_EQ(Pool().At(Filters().Entries().back().slot)[0], 0.3f);
  EXPECT_TRUE(SameBytes(Main().left, at03) && SameBytes(Main().right, at03Right));
}

// The names above the panes follow the pictures: Swap swaps them, Create
// Depthmap names the right pane after the left picture, Undo brings back the
// names with the pictures.
TEST_F(FiltersGui, PaneNamesFollowSwapDepthmapAndUndo) {
  auto names = [] { return std::pair{PaneFileName(1), PaneFileName(2)}; };
  UpdateImageFileName(1, "/photos/left.jpg");
  UpdateImageFileName(2, "/photos/right.jpg");
  Click("tlbSwap");
  EXPECT_EQ(names(), std::pair(std::string("/photos/right.jpg"), std::string("/photos/left.jpg")));
  RestoreUndo();
  EXPECT_EQ(names(), std::pair(std::string("/photos/left.jpg"), std::string("/photos/right.jpg")));

  // A pair with depth: the right view is the left shifted by a few pixels.
  Image scene = MakeTexture(96, 64, 7);
  Main().left.CopyFrom(scene);
  Main().right = MakeImage(96, 64, 3, [&scene](int x, int y, int c) { return Px(scene, std::min(95, x + 3), y, c); });
  Image right0;
  right0.CopyFrom(Main().right);
  RunFilterCommand(kFilterCreateDepthmap);
  ASSERT_FALSE(SameBytes(Main().right, right0)) << "no depthmap was made";
  EXPECT_EQ(names(), std::pair(std::string("/photos/left.jpg"), std::string("Depthmap of /photos/left.jpg")));
  RestoreUndo();
  EXPECT_TRUE(SameBytes(Main().right, right0));
  EXPECT_EQ(PaneFileName(2), "/photos/right.jpg");
}

// The progress window's Cancel while Create Depthmap works on a 1080p pair:
// the run ends, the progress window goes away, and the main window takes
// the next command. (How long the stop took is printed, not checked.)
TEST_F(FiltersGui, CancelDuringCreateDepthmapReturnsToAUsableWindow) {
  // Progress through the real window; "are you sure" answered yes.
  struct ProgressThroughGtk : FakeHost {
    void ProgressStart(const std::string& task, int total, void* window) override {
      TheGtkHost().ProgressStart(task, total, window);
    }
    bool ProgressStep(int done) override { return TheGtkHost().ProgressStep(done); }
    void ProgressEnd() override { TheGtkHost().ProgressEnd(); }
    void PumpEvents() override { TheGtkHost().PumpEvents(); }
  } host;
  host.answers = {true};
  const Image scene = MakeTexture(1920, 1080, 7);
  Main().left.CopyFrom(scene);
  Main().right = MakeImage(1920, 1080, 3, [&scene](int x, int y, int c) { return Px(scene, std::min(1919, x + 9), y, c); });
  struct Clicker {
    bool clicked = false;
    int64_t at = 0;
  } clicker;
  const guint source = g_timeout_add(
      5,
      [](gpointer p) -> gboolean {
        auto* c = static_cast<Clicker*>(p);
        if (!gtk_widget_get_visible(Widget("frmProgress2"))) return TRUE;
        c->clicked = true;
        c->at = NowMs();
        Click("cmdCancel2");
        return FALSE;
      },
      &clicker);
  RunFilterCommand(kFilterCreateDepthmap);
  const int64_t returned = NowMs();
  if (!clicker.clicked) g_source_remove(source);
  ASSERT_TRUE(clicker.clicked) << "the progress window never showed";
  std::printf("Create Depthmap: back %lld ms after Cancel\n", static_cast<long long>(returned - clicker.at));
  EXPECT_EQ(host.questions, (std::vector<std::string>{"Are you sure you wish to cancel this operation?"}));
  EXPECT_FALSE(gtk_widget_get_visible(Widget("frmProgress2")));
  EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(Widget("frmProgress2"))));
  // The window works on: the next command runs on the panes.
  Image before;
  before.CopyFrom(Main().left);
  RunFilterCommand(kFilterInvert);
  EXPECT_EQ(Px(Main().left, 5, 5, 0), 255 - Px(before, 5, 5, 0));
}

TEST_F(FiltersGui, WindowAddsRemovesMovesAndClears) {
  ShowFiltersDialog(false, nullptr);
  Click("cmdAdd7");
  EXPECT_EQ(host_.messages.back(), "Please select a filter first.");
  for (int id : {8, 31, 10}) {
    SelectAvailable(id);
    Click("cmdAdd7");
  }
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Invert", "Flip", "Convert to Grey"}));
  EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(Widget("lblDesc7")))), FilterTooltip(10));
  // Adding asks for the parameters but leaves the panes alone.
  Image l0;
  l0.CopyFrom(Main().left);
  SelectAvailable(34);
  for (const char* v : {"1", "2", "3", "4"}) AnswerInputBox(v);
  Click("cmdAdd7");
  EXPECT_TRUE(SameBytes(Main().left, l0));
  ASSERT_EQ(Filters().Size(), 4);
  SelectRow("tvToApply7", 3);
  EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(Widget("lblDetails7")))),
            "Crop\nEnter left border in pixels: 1\nEnter right border in pixels: 2\n"
            "Enter top border in pixels: 3\nEnter bottom border in pixels: 4\n");

  SelectRow("tvToApply7", 0);
  Click("cmdDown7");
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Flip", "Invert", "Convert to Grey", "Crop"}));
  Click("cmdDown7");  // the selection follows the entry
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Flip", "Convert to Grey", "Invert", "Crop"}));
  Click("cmdUp7");
  Click("cmdUp7");
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Invert", "Flip", "Convert to Grey", "Crop"}));
  SelectRow("tvToApply7", 1);
  Click("cmdRemove7");
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Invert", "Convert to Grey", "Crop"}));
  host_.messages.clear();
  Click("cmdRemove7");  // nothing selected any more
  EXPECT_EQ(host_.messages, std::vector<std::string>{"Please select a filter first."});
  Click("cmdClear7");
  EXPECT_TRUE(ListedNames().empty());
  EXPECT_TRUE(Filters().Empty());
  Click("cmdDone7");
  EXPECT_FALSE(gtk_widget_get_visible(Widget("frmFilters7")));
}

// The window says what its list is for, and runs the list on the pair when asked.
TEST_F(FiltersGui, WindowExplainsItsListAndRunsItOnThePair) {
  ShowFiltersDialog(false, nullptr);
  GtkWidget* purpose = Widget("lblPurpose7");
  ASSERT_NE(purpose, nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(purpose));
  const std::string text = gtk_label_get_text(GTK_LABEL(purpose));
  for (const char* word : {"does not change the pictures", "video", "batch", "filter set", "Run on Pair"})
    EXPECT_NE(text.find(word), std::string::npos) << word;
  ASSERT_NE(Widget("cmdRunList7"), nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(Widget("cmdRunList7")));

  Click("cmdRunList7");  // nothing listed yet
  EXPECT_EQ(host_.messages.back(), "The list of filters to apply is empty. Add filters to it first.");

  Image l0, r0;
  l0.CopyFrom(Main().left);
  r0.CopyFrom(Main().right);
  UpdateImageFileName(1, "/photos/left.jpg");
  UpdateImageFileName(2, "/photos/right.jpg");
  for (int id : {kFilterMirror, kFilterSwap}) {
    SelectAvailable(id);
    Click("cmdAdd7");
  }
  EXPECT_TRUE(SameBytes(Main().left, l0));  // Add alone leaves the pictures
  Click("cmdRunList7");
  // Mirror, then Swap: the left pane holds the mirrored right picture.
  ASSERT_EQ(Main().left.Width(), r0.Width());
  EXPECT_EQ(Px(Main().left, 0, 3, 1), Px(r0, r0.Width() - 1, 3, 1));
  EXPECT_EQ(Px(Main().right, 2, 5, 0), Px(l0, l0.Width() - 3, 5, 0));
  EXPECT_EQ(PaneFileName(1), "/photos/right.jpg");
  RestoreUndo();  // one undo point for the run
  EXPECT_TRUE(SameBytes(Main().left, l0));
  EXPECT_TRUE(SameBytes(Main().right, r0));
  EXPECT_EQ(PaneFileName(1), "/photos/left.jpg");

  // With a video the list runs on every frame shown: no button.
  SetFilterVideoQuery({[] { return true; }, [] { return 0L; }});
  ShowFiltersDialog(false, nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(Widget("cmdRunList7")));
}

TEST_F(FiltersGui, WindowSavesAndLoadsSets) {
  ShowFiltersDialog(false, nullptr);
  for (int id : {2, 42}) {
    SelectAvailable(id);
    Click("cmdAdd7");
  }
  const std::string path = test::TempDir() + "/gui.flt";
  SetFilterFileChooser([&](bool save) {
    EXPECT_EQ(save, host_.messages.empty() || host_.messages.back() != "File saved successfully.");
    return path;
  });
  Click("cmdSave7");
  EXPECT_EQ(host_.messages.back(), "File saved successfully.");
  Click("cmdClear7");
  Click("cmdLoad7");
  EXPECT_EQ(host_.messages.back(), "File loaded successfully.");
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Mirror", "Smooth"}));
  SetFilterFileChooser([](bool) { return std::string("/nonexistent/x.flt"); });
  Click("cmdLoad7");
  EXPECT_EQ(host_.messages.back(), "Unable to open file. Cannot open /nonexistent/x.flt: No such file or directory.");
  // A set that cannot be written says which file and why.
  Click("cmdSave7");
  EXPECT_EQ(host_.messages.back(), "Unable to save file. Cannot write /nonexistent/x.flt: No such file or directory.");
  SetFilterFileChooser([](bool) { return std::string(); });  // cancelled
  const size_t shown = host_.messages.size();
  Click("cmdLoad7");
  EXPECT_EQ(host_.messages.size(), shown);
}

TEST_F(FiltersGui, FrameButtonsNeedAVideoAndSetTheRange) {
  AddFilterEntry(Filters(), "Invert", 8, Pool().Take());
  ShowFiltersDialog(false, nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(Widget("cmdSetStart7")));
  SelectRow("tvToApply7", 0);
  Click("cmdSetStart7");
  EXPECT_EQ(host_.messages.back(),
            "You must have a 2D video open in the left pane to use this function. Use the 'Open 2D Video' button.");
  long frame = 12;
  SetFilterVideoQuery({[] { return true; }, [&] { return frame; }});
  ShowFiltersDialog(false, nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(Widget("cmdSetStart7")));
  SelectRow("tvToApply7", 0);
  Click("cmdSetStart7");
  frame = 40;
  Click("cmdSetEnd7");
  EXPECT_EQ(Filters().Entries()[0].start, 12);
  EXPECT_EQ(Filters().Entries()[0].end, 40);
  EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(Widget("lblDetails7")))), "Invert\nStart Frame: 12, End Frame: 40");
}

TEST_F(FiltersGui, ModalWindowTakesModalityFromItsParent) {
  GtkWidget* parent = Widget("frmAbout");
  gtk_window_set_modal(GTK_WINDOW(parent), TRUE);
  ShowFiltersDialog(true, parent);
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(Widget("frmFilters7"))));
  EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(parent)));
  Click("cmdDone7");
  EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(Widget("frmFilters7"))));
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(parent)));
  gtk_window_set_modal(GTK_WINDOW(parent), FALSE);
}

TEST_F(FiltersGui, LevelsDialogGivesItsValuesAndAPreview) {
  WhenIdle([] {
    EXPECT_NE(gtk_image_get_pixbuf(GTK_IMAGE(Widget("image17"))), nullptr);  // previewed on show
    gtk_range_set_value(GTK_RANGE(Widget("scrMin17")), 20.7);
    gtk_range_set_value(GTK_RANGE(Widget("scrMax17")), 200);
    gtk_range_set_value(GTK_RANGE(Widget("scrGamma17")), 2.0);
    Click("cmdPreview17");
    Click("cmdApply17");
  });
  const GatherResult r = GatherFilterParams(43, Pool(), Main().left);
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(Pool().At(r.slot).p, (std::array<float, 6>{20, 200, 2.0f, 0, 0, 0}));
  EXPECT_FALSE(gtk_widget_get_visible(Widget("frmGamma17")));
  gtk_range_set_value(GTK_RANGE(Widget("scrMin17")), 0);
  gtk_range_set_value(GTK_RANGE(Widget("scrMax17")), 255);
  gtk_range_set_value(GTK_RANGE(Widget("scrGamma17")), 1.0);
}

TEST_F(FiltersGui, ChannelDialogPresetsFromThePanesAndPreviews) {
  // A red/cyan anaglyph pair: the left view holds red, the right green and blue.
  Main().left = MakeImage(8, 6, 3, [](int x, int, int c) -> uint8_t { return c == 0 ? static_cast<uint8_t>(50 + x) : 0; });
  Main().right = MakeImage(8, 6, 3, [](int x, int, int c) -> uint8_t { return c == 0 ? 0 : static_cast<uint8_t>(90 + x); });
  WhenIdle([] {
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Widget("optRedLeft16"))));
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Widget("optGreenLeft16"))));
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Widget("optBlueRight16"))));
    EXPECT_NE(gtk_image_get_pixbuf(GTK_IMAGE(Widget("imgRight16"))), nullptr);
    // Dropping blue on the right shows in its preview.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Widget("optBlueRight16")), FALSE);
    GdkPixbuf* pb = gtk_image_get_pixbuf(GTK_IMAGE(Widget("imgRight16")));
    EXPECT_EQ(gdk_pixbuf_get_pixels(pb)[2], 0);
    EXPECT_GT(gdk_pixbuf_get_pixels(pb)[1], 0);
    Click("cmdApply16");
  });
  const GatherResult r = GatherFilterParams(16, Pool(), Main().left);
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(Pool().At(r.slot).p, (std::array<float, 6>{1, 0, 0, 1, 0, 0}));
  EXPECT_EQ(gtk_image_get_pixbuf(GTK_IMAGE(Widget("imgRight16"))), nullptr);  // previews freed
}

}  // namespace
}  // namespace vist
