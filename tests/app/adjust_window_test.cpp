// The interactive adjustments driven through their real widgets under Xvfb:
// the Adjustments menu, the Preview and Save window's arrow box and step spin,
// key presses of both windows, and closing the window to apply or cancel.
#include "app/adjust_window.h"

#include <filesystem>

#include "app/filters_window.h"
#include "app/menus.h"
#include "app/previewsave.h"
#include "gui_fixture.h"
#include "app/main_state.h"
#include "workflows/adjustments.h"
#include "processing/filter_catalogue.h"
#include "processing/filter_list.h"
#include "processing/geometric.h"

namespace vist {
namespace {

using test::Gui;
using test::MakeTexture;
using test::SameBytes;

// Fixture for tests that go through the real menu, buttons and keys. The session, the filter list
// and the parameter pool are shared by the whole program, so they are reset around each test.
class AdjustGui : public Gui {
 protected:
  void SetUp() override {
    Gui::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it has to be checked
    // before the widgets are used.
    if (HasFatalFailure()) return;
    // The value -1 means that no adjustment is running. One left over from an earlier test would
    // make the commands below refuse to start.
    AppSession().adjustment.active = -1;
    AppSession().adjustment.cropDirection = 1;
    Filters().Clear();
    Pool().Reset();
    // The amounts expected in the tests rest on this step of 10 unless they set another.
    SetStep(10);
  }
  void TearDown() override {
    AppSession().adjustment.active = -1;
    Filters().Clear();
    Gui::TearDown();
  }

  // Puts a pair into the panes and keeps copies of it.
  void Load(int w, int h, int rw = 0, int rh = 0) {
    left0 = MakeTexture(w, h, 21);
    // A zero size means the same size as the left picture. The seeds differ so that exchanged
    // panes would be noticed.
    right0 = MakeTexture(rw ? rw : w, rh ? rh : h, 22);
    Main().left.CopyFrom(left0);
    Main().right.CopyFrom(right0);
  }

  // Finds the menu item by position, which works because items stand in the order of their type
  // numbers. Freeing the list leaves the widgets alone, as the menu owns them.
  static GtkWidget* Item(int type) {
    GList* items = gtk_container_get_children(GTK_CONTAINER(AdjustmentsMenu()));
    GtkWidget* item = GTK_WIDGET(g_list_nth_data(items, type));
    g_list_free(items);
    return item;
  }
  static void Start(int type) { gtk_menu_item_activate(GTK_MENU_ITEM(Item(type))); }
  static void SetStep(double step) { gtk_spin_button_set_value(GTK_SPIN_BUTTON(Widget("scrAdjAmount")), step); }

  // A key press delivered to a window as the toolkit would deliver it.
  static void Press(const char* window, unsigned keyval) {
    GtkWidget* w = Widget(window);
    GdkEvent* ev = gdk_event_new(GDK_KEY_PRESS);
    // The event owns its window and gdk_event_free releases that reference, so an extra one is
    // taken here. Without it the widget's own reference would be dropped.
    ev->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w)));
    ev->key.keyval = keyval;
    gboolean handled = FALSE;
    // Emitting the signal directly makes the key reach the chosen window whether or not it has the
    // focus.
    g_signal_emit_by_name(w, "key-press-event", ev, &handled);
    gdk_event_free(ev);
  }

  // Closes the preview window answering the keep question.
  void Close(bool keep) {
    // The answer must be in place before the click, because the question is asked while the click
    // is being handled.
    host.answers = {keep};
    Click("cmdPSClose");
  }

  // GTK returns a newly allocated string that must be freed, or null when there is no tooltip,
  // which becomes an empty string here.
  static std::string Tooltip(const char* name) {
    gchar* t = gtk_widget_get_tooltip_text(Widget(name));
    std::string s = t ? t : "";
    g_free(t);
    return s;
  }
  static std::vector<std::string> Tooltips() {
    return {Tooltip("imgLeftPV"), Tooltip("imgRightPV"), Tooltip("imgUp"), Tooltip("imgDown")};
  }
  static bool Visible(const char* name) { return gtk_widget_get_visible(Widget(name)); }
  // A filter entry holds just the number of its slot; the parameters themselves are in the pool.
  static float P(const FilterEntry& e, int i) { return Pool().At(e.slot)[i]; }

  Image left0, right0;
};

TEST_F(AdjustGui, MenuListsTheCatalogueAndTheToolbarButtonPopsItUp) {
  ASSERT_NE(AdjustmentsMenu(), nullptr);
  GList* items = gtk_container_get_children(GTK_CONTAINER(AdjustmentsMenu()));
  // Item() depends on this count and on the order checked in the loop below.
  ASSERT_EQ(g_list_length(items), static_cast<guint>(kAdjustmentCount));
  g_list_free(items);
  for (const AdjustmentInfo& a : AdjustmentCatalogue()) {
    GtkWidget* item = Item(a.type);
    EXPECT_EQ(std::string(gtk_menu_item_get_label(GTK_MENU_ITEM(item))), a.name);
    gchar* tip = gtk_widget_get_tooltip_text(item);
    EXPECT_EQ(std::string(tip ? tip : ""), a.tooltip);
    g_free(tip);
    // The icon file exists beside the program and was loaded, not replaced
    // by the toolkit's "broken image".
    EXPECT_TRUE(std::filesystem::exists(a.icon)) << a.icon;
    GtkImage* icon = GTK_IMAGE(gtk_image_menu_item_get_image(GTK_IMAGE_MENU_ITEM(item)));
    EXPECT_EQ(gtk_image_get_storage_type(icon), GTK_IMAGE_PIXBUF) << a.icon;
  }
  Click("tlbAdjustments");
  Settle();
  EXPECT_TRUE(gtk_widget_get_visible(AdjustmentsMenu()));
  // Takes the menu down again so that it does not stay open over the following tests.
  gtk_menu_popdown(GTK_MENU(AdjustmentsMenu()));
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(AdjustGui, AlignmentByTwoLeftPressesLandsAsOneEntry) {
  Load(640, 360);
  Start(kAdjustAlignment);
  Settle();
  EXPECT_TRUE(AdjustmentActive(AppSession().adjustment));
  EXPECT_TRUE(Visible("frmPreview3DSave"));
  EXPECT_TRUE(Visible("hboxAdj"));
  EXPECT_TRUE(PreviewOpen());
  EXPECT_EQ(Tooltips(), (std::vector<std::string>{"Shift [left image] right", "Shift [left image] left",
                                                  "Shift [left image] up", "Shift [left image] down"}));
  EXPECT_EQ(Tooltip("cmdLeft"), "Shift [left image] right");

  Click("cmdLeft");
  Click("cmdLeft");
  // Each press shifts by the step of 10 and both views lose the columns that no longer overlap:
  // 640 - 2 * 10 = 620.
  EXPECT_EQ(Main().left.Width(), 620);
  EXPECT_EQ(Main().right.Width(), 620);
  // The pane and the preview show the new pair.
  ASSERT_NE(Shown("imgLeft"), nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(Shown("imgLeft")), static_cast<int>(620 * Main().zoom));
  EXPECT_TRUE(PreviewValid());

  Close(true);
  EXPECT_EQ(host.questions, std::vector<std::string>{"Do you wish to keep these adjustments?"});
  EXPECT_FALSE(AdjustmentActive(AppSession().adjustment));
  EXPECT_FALSE(Visible("frmPreview3DSave"));
  EXPECT_FALSE(Visible("hboxAdj"));
  // The presses are summed and recorded once on closing, so the list gets one entry with 20
  // instead of two with 10.
  ASSERT_EQ(Filters().Size(), 1);
  const FilterEntry& e = Filters().Entries()[0];
  EXPECT_EQ(e.name, "Align Horizontally");
  EXPECT_EQ(e.id, 17);
  EXPECT_EQ(P(e, 0), 20);
  ASSERT_FALSE(host.messages.empty());
  EXPECT_EQ(host.messages.back(),
            "Images were 20 pixels out horizontally and 0 pixels out vertically. This has been added to the filter "
            "list.");
  EXPECT_EQ(Main().left.Width(), 620);  // the panes keep what was shown
}

TEST_F(AdjustGui, RotateFollowsTheMainWindowsKeysAndTheStepSpin) {
  Load(120, 80);
  Start(kAdjustRotate);
  EXPECT_EQ(Tooltips(), (std::vector<std::string>{"Rotate [left image] anti-clockwise",
                                                  "Rotate [left image] clockwise", "No function", "No function"}));
  // The spin is read at every key.
  SetStep(12);
  Press("frmMain", kKeyRight);
  // The keypad arrow in the preview window adds to the arrow pressed in the main window: 12 + 12 =
  // 24.
  Press("frmPreview3DSave", kKeyPadRight);
  Image l, r;
  l.CopyFrom(left0);
  r.CopyFrom(right0);
  // The expected pair is turned once by the total angle. Equal bytes therefore show that each key
  // starts again from the original pictures, since two turns of 12 would resample twice.
  ASSERT_TRUE(RotateImage(l, 24));
  ASSERT_TRUE(RotateImage(r, -24));
  EXPECT_TRUE(SameBytes(Main().left, l));
  EXPECT_TRUE(SameBytes(Main().right, r));
  // Keys that mean nothing to a rotation change nothing.
  Press("frmMain", kKeyUp);
  EXPECT_TRUE(SameBytes(Main().left, l));

  Close(true);
  ASSERT_EQ(Filters().Size(), 1);
  EXPECT_EQ(Filters().Entries()[0].id, 18);
  EXPECT_EQ(P(Filters().Entries()[0], 0), 24);
  // The entry stores the 24 degrees applied to each view in opposite directions, while the message
  // gives the angle between them, 2 * 24 = 48.
  EXPECT_EQ(host.messages.back(), "Images were 48 degrees out. This has been added to the filter list.");
}

TEST_F(AdjustGui, CropWithShiftSwitchesLabelsAndRaisesBordersToZero) {
  Load(200, 100);
  Start(kAdjustCrop);
  EXPECT_EQ(Tooltips(), (std::vector<std::string>{"Crop left", "Crop right", "Crop top", "Crop bottom"}));
  Press("frmPreview3DSave", kKeyShiftLeft);
  EXPECT_EQ(Tooltips(), (std::vector<std::string>{"Grow left", "Grow right", "Grow top", "Grow bottom"}));
  Click("cmdLeft");  // growing below zero stays at zero
  EXPECT_TRUE(SameBytes(Main().left, left0));
  // If the border had sunk to -10 here, the next crop of 10 would merely bring it back to 0 and
  // the width of 190 below would be missed.
  EXPECT_EQ(AppSession().adjustment.cropLeft, 0);
  Press("frmMain", kKeyShiftRight);
  EXPECT_EQ(Tooltip("imgLeftPV"), "Crop left");
  Click("cmdLeft");
  Click("cmdDown");
  EXPECT_EQ(Main().left.Width(), 190);
  EXPECT_EQ(Main().left.Height(), 90);
  Image part;
  // Cropping the left and the bottom by 10 each leaves 190x90 pixels that start at column 10 and
  // row 0.
  ASSERT_TRUE(Image::CopyFromImagePart(right0, part, 190, 90, 10, 0));
  EXPECT_TRUE(SameBytes(Main().right, part));

  Close(true);
  ASSERT_EQ(Filters().Size(), 1);
  const FilterEntry& e = Filters().Entries()[0];
  EXPECT_EQ(e.id, 34);
  // The first value is the left border and the fourth the bottom one, which agrees with the
  // message.
  EXPECT_EQ((std::vector<float>{P(e, 0), P(e, 1), P(e, 2), P(e, 3)}), (std::vector<float>{10, 0, 0, 10}));
  EXPECT_EQ(host.messages.back(), "Borders are: Top 0, Left 10, Bottom 10, Right 0.");
}

TEST_F(AdjustGui, ScaleRightRecordsTheScaledSize) {
  Load(1000, 500);
  Start(kAdjustScaleRight);
  EXPECT_EQ(Tooltip("imgRightPV"), "Increase horizontal");
  Click("cmdLeft");
  // One click at step 10 takes 100 of the 1000 columns and leaves the height alone.
  EXPECT_EQ(Main().right.Width(), 900);
  EXPECT_EQ(Main().right.Height(), 500);
  EXPECT_TRUE(SameBytes(Main().left, left0));
  Close(true);
  ASSERT_EQ(Filters().Size(), 1);
  const FilterEntry& e = Filters().Entries()[0];
  EXPECT_EQ(e.id, 38);
  // The entry records the final width and height, not the number of presses.
  EXPECT_EQ(P(e, 0), 900);
  EXPECT_EQ(P(e, 1), 500);
}

TEST_F(AdjustGui, ConvergenceBackToZeroShowsTheStartAndAddsNothing) {
  Load(160, 90);
  Start(kAdjustConvergence);
  EXPECT_EQ(Tooltips(),
            (std::vector<std::string>{"No function", "No function", "Move into screen", "Move out of screen"}));
  Click("cmdUp");
  EXPECT_FALSE(SameBytes(Main().left, left0));
  EXPECT_FALSE(SameBytes(Main().right, right0));
  Click("cmdDown");
  // The two presses cancel out, and the start pictures return byte for byte. Undoing a shift on
  // the shown pictures could not bring back columns already lost.
  EXPECT_TRUE(SameBytes(Main().left, left0));
  EXPECT_TRUE(SameBytes(Main().right, right0));
  Close(true);
  // A net amount of zero is not worth an entry, even though keys were pressed.
  EXPECT_TRUE(Filters().Empty());
  EXPECT_FALSE(AdjustmentActive(AppSession().adjustment));
}

TEST_F(AdjustGui, ApplyWithoutKeysAddsNothingAndSaysComplete) {
  for (int type = 0; type < kAdjustmentCount; ++type) {
    // The panes are loaded anew for each type, so that every adjustment starts from the same known
    // pair.
    Load(64, 48);
    Start(type);
    ASSERT_TRUE(AdjustmentActive(AppSession().adjustment)) << type;
    Close(true);
    EXPECT_TRUE(Filters().Empty()) << type;
    EXPECT_EQ(host.messages.back(), "Adjustment complete.") << type;
    EXPECT_TRUE(SameBytes(Main().left, left0)) << type;
  }
}

TEST_F(AdjustGui, CancelRestoresBothPanesExactly) {
  Load(300, 200);
  Start(kAdjustAlignment);
  Click("cmdLeft");
  Click("cmdUp");
  Click("cmdUp");
  ASSERT_EQ(Main().left.Height(), 180);
  // The count is taken before closing, to show that cancelling adds no message of its own.
  const size_t messages = host.messages.size();
  Close(false);
  EXPECT_FALSE(AdjustmentActive(AppSession().adjustment));
  EXPECT_TRUE(SameBytes(Main().left, left0));
  EXPECT_TRUE(SameBytes(Main().right, right0));
  EXPECT_TRUE(Filters().Empty());
  EXPECT_EQ(host.messages.size(), messages);
  // The panes show the restored pair, and the arrows do nothing any more.
  EXPECT_EQ(gdk_pixbuf_get_height(Shown("imgLeft")), static_cast<int>(200 * Main().zoom));
  // A handler that still acted after the cancel would change the restored picture here.
  Click("cmdLeft");
  EXPECT_TRUE(SameBytes(Main().left, left0));
}

TEST_F(AdjustGui, CommandsAreRefusedWhileAnAdjustmentIsActive) {
  Load(80, 60);
  Start(kAdjustAlignment);
  ASSERT_TRUE(AdjustmentActive(AppSession().adjustment));
  host.messages.clear();
  const std::string busy = "You have an adjustment active. Please accept or cancel it before proceeding.";
  const std::string another =
      "Another adjustment is already active. Apply or Cancel that adjustment before applying another.";

  Click("tlbLoad1");                                        // Open 2D
  gtk_menu_item_activate(GTK_MENU_ITEM(MenuItem("Open 3D Image")));
  RunFilterCommand(2);                                      // Mirror, as its menu item runs it
  Click("tlbSwap");
  Start(kAdjustRotate);
  // The replies stand in the order of the attempts. Opening a 3D image and starting a second
  // adjustment give the longer text; opening a 2D image, mirroring and swapping give the other.
  EXPECT_EQ(host.messages, (std::vector<std::string>{busy, another, busy, busy, another}));
  EXPECT_TRUE(requests.empty());  // no file dialog was opened
  EXPECT_TRUE(Filters().Empty());
  EXPECT_EQ(AppSession().adjustment.active, kAdjustAlignment);
  EXPECT_TRUE(SameBytes(Main().left, left0));
  EXPECT_TRUE(SameBytes(Main().right, right0));

  // Once the adjustment is finished the same command runs.
  Close(false);
  RunFilterCommand(9);
  // The command exchanges the panes, so the left one now holds the former right picture.
  EXPECT_TRUE(SameBytes(Main().left, right0));
  EXPECT_EQ(Filters().Size(), 1);
}

TEST_F(AdjustGui, NothingStartsWithoutAPicture) {
  // Emptying one pane is enough for the start to be refused.
  Main().left.Release();
  Start(kAdjustCrop);
  EXPECT_FALSE(AdjustmentActive(AppSession().adjustment));
  EXPECT_EQ(host.messages, std::vector<std::string>{"You must have two valid images loaded first, one in each pane."});
  EXPECT_FALSE(Visible("frmPreview3DSave"));
}

}  // namespace
}  // namespace vist
