/*
 * Checks the main window's menu bar, its submenus and its toolbar against the menu tables and the
 * format catalogue. The tests look widgets up by label or name, compare labels, tooltips, icon
 * pixels and mnemonic keys, then activate entries, buttons and accelerators. What an action did is
 * read back from state supplied by the Gui fixture: file dialog requests, host messages, captured
 * log text and the panes. Those records accumulate within a test, so the expected counts and
 * indexes depend on the order of the actions.
 */
#include "app/menus.h"

#include <gdk/gdkkeysyms.h>

#include <set>

#include "app/main_state.h"
#include "app/mainwindow.h"

#include "gui_fixture.h"
#include "stereo/catalogue.h"

namespace vist {
namespace {

using test::Gui;

class MenuBar : public Gui {
 protected:
  // Returns labels in menu order with the mnemonic underscores kept, so an entry reads "_File".
  // With visibleOnly false, hidden items are counted too.
  static std::vector<std::string> Labels(GtkWidget* shell, bool visibleOnly) {
    std::vector<std::string> out;
    GList* kids = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* l = kids; l; l = l->next) {
      GtkWidget* item = GTK_WIDGET(l->data);
      if (visibleOnly && !gtk_widget_get_visible(item)) continue;
      out.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(item)));
    }
    // Frees only the list cells; the widgets still belong to the shell.
    g_list_free(kids);
    return out;
  }
  static bool SamePixels(GdkPixbuf* a, GdkPixbuf* b) {
    // A null on either side counts as a difference, so an item without a pixbuf fails the
    // comparison. Equal rowstrides are needed because the rows are compared as one block of bytes.
    if (!a || !b || gdk_pixbuf_get_width(a) != gdk_pixbuf_get_width(b) ||
        gdk_pixbuf_get_height(a) != gdk_pixbuf_get_height(b) ||
        gdk_pixbuf_get_rowstride(a) != gdk_pixbuf_get_rowstride(b))
      return false;
    return memcmp(gdk_pixbuf_get_pixels(a), gdk_pixbuf_get_pixels(b),
                  gdk_pixbuf_get_rowstride(a) * gdk_pixbuf_get_height(a)) == 0;
  }
  // The pixbuf is borrowed from the image widget, so callers must not unref it.
  static GdkPixbuf* IconOf(GtkWidget* item) {
    return gtk_image_get_pixbuf(GTK_IMAGE(gtk_image_menu_item_get_image(GTK_IMAGE_MENU_ITEM(item))));
  }
};

TEST_F(MenuBar, MenuBarFollowsTheTables) {
  EXPECT_EQ(Labels(Widget("menubar1"), true),
            (std::vector<std::string>{"_File", "_Edit", "_Display", "_Batch", "_Project", "_Video", "_Help"}));
  int count = 0;
  const MenuDef* menus = vist::Menus(&count);
  for (int m = 0; m < count; ++m) {
    for (int i = 0; i < menus[m].count; ++i) {
      const MenuEntry& e = menus[m].entries[i];
      GtkWidget* item = MenuItem(e.label);
      ASSERT_NE(item, nullptr) << e.label;
      EXPECT_TRUE(gtk_widget_get_visible(item));
      // GTK returns a new copy of the tooltip, which the caller frees.
      gchar* tip = gtk_widget_get_tooltip_text(item);
      EXPECT_STREQ(tip, e.tooltip) << e.label;
      g_free(tip);
      // The path is relative, so the test has to run from the folder that holds graphics.
      GdkPixbuf* file = gdk_pixbuf_new_from_file((std::string("./graphics/menu/") + e.icon).c_str(), nullptr);
      ASSERT_NE(file, nullptr) << e.icon;  // every icon the menus name exists
      EXPECT_TRUE(SamePixels(IconOf(item), file)) << e.label;
      g_object_unref(file);
    }
  }
  // The loop only proves that widgets and table agree; this literal also pins one text of the
  // table itself.
  gchar* tip = gtk_widget_get_tooltip_text(MenuItem("Preview and Save"));
  EXPECT_STREQ(tip, "Preview/save the current images in the panes as a 3D image.");
  g_free(tip);
}

// Alt+letter reaches every menu and every entry of a menu; no two entries of
// one menu share a letter.
TEST_F(MenuBar, EveryMenuAndEntryHasItsOwnMnemonic) {
  auto keyOf = [](GtkWidget* item) {
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
    // GTK reports GDK_VoidSymbol for a label without a mnemonic too, so both cases fail the same
    // check below.
    return GTK_IS_LABEL(label) ? gtk_label_get_mnemonic_keyval(GTK_LABEL(label)) : GDK_VoidSymbol;
  };
  std::set<guint> topKeys;
  int count = 0;
  const MenuDef* menus = vist::Menus(&count);
  for (int m = 0; m < count; ++m) {
    guint top = keyOf(MenuItem(menus[m].label));
    EXPECT_NE(top, static_cast<guint>(GDK_VoidSymbol)) << menus[m].label;
    EXPECT_TRUE(topKeys.insert(top).second) << menus[m].label << " shares its letter";
    // Starts empty for each menu: two menus may use the same letter for their entries, while
    // topKeys spans the whole bar.
    std::set<guint> keys;
    for (int i = 0; i < menus[m].count; ++i) {
      guint key = keyOf(MenuItem(menus[m].entries[i].label));
      EXPECT_NE(key, static_cast<guint>(GDK_VoidSymbol)) << menus[m].entries[i].label;
      EXPECT_TRUE(keys.insert(key).second) << menus[m].entries[i].label << " shares its letter";
    }
  }
}

// The usual shortcuts run their menu entries from the main window.
TEST_F(MenuBar, ControlShortcutsRunTheirEntries) {
  GObject* main = G_OBJECT(Widget("frmMain"));
  // Returns true only if an accelerator attached to the window handled the key.
  auto press = [main](guint key) { return gtk_accel_groups_activate(main, key, GDK_CONTROL_MASK); };

  EXPECT_TRUE(press(GDK_o));  // Open 3D Image asks for a picture
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].action, FileDialogRequest::Open);

  EXPECT_TRUE(press(GDK_s));  // Save Stereo Image asks where
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].action, FileDialogRequest::Save);

  Image before;
  before.CopyFrom(Main().left);
  // The undo state must be stored before the pane is recoloured; Undo then has to bring back the
  // bytes copied into before.
  SaveUndo();
  Main().left.SetColour(10, 20, 30);
  EXPECT_TRUE(press(GDK_z));  // Undo
  EXPECT_TRUE(test::SameBytes(Main().left, before));

  test::LogCapture log;
  EXPECT_TRUE(press(GDK_q));  // Quit
  EXPECT_TRUE(log.Contains("Going down.\n"));
}

TEST_F(MenuBar, DisplayMenuListsEnabledFormatsWithTheirGlasses) {
  GtkWidget* passive = gtk_menu_item_get_submenu(GTK_MENU_ITEM(MenuItem("Passive")));
  GtkWidget* active = gtk_menu_item_get_submenu(GTK_MENU_ITEM(MenuItem("Active")));
  // Disabled formats are hidden rather than removed: 28 items exist and 15 of them show.
  EXPECT_EQ(Labels(passive, true).size(), 15u);
  EXPECT_EQ(Labels(passive, false).size(), 28u);
  EXPECT_EQ(Labels(active, true).size(), 10u);
  EXPECT_EQ(Labels(active, true)[0], NameOfID(kFirstDisplayType));
  struct Case {
    int id;
    const char* icon;
  } cases[] = {{kInterlaced, "glasses_int.png"}, {k2DLeft, "glasses_left.png"}, {kColourAnaglyph, "glasses_red_cyan.png"},
               {kParallel, "glasses.png"}, {kMagentaGreenAnaglyph, "glasses_mag_green.png"}};
  for (const Case& c : cases) {
    GdkPixbuf* file = gdk_pixbuf_new_from_file((std::string("./graphics/menu/") + c.icon).c_str(), nullptr);
    EXPECT_TRUE(SamePixels(IconOf(DisplayMenuItem(c.id)), file)) << c.id;
    g_object_unref(file);
  }
  // Turning on one format that is off by default takes the visible count from 15 to 16. The menu
  // is refreshed after each change, before visibility is read.
  SetFormatEnabled(kWOWvx, true);
  RefreshDisplayMenu();
  EXPECT_EQ(Labels(passive, true).size(), 16u);
  // Besides being checked here, this undoes the change to the enabled formats.
  SetDefaultFormats();
  RefreshDisplayMenu();
  EXPECT_FALSE(gtk_widget_get_visible(DisplayMenuItem(kWOWvx)));
}

TEST_F(MenuBar, CommandsNotYetBuiltSayTheyAreNotAvailable) {
  test::LogCapture log;
  // The adjustments attach their menu and the batch windows their entries at
  // start-up; without them the button and the entry show the fallback like
  // any command not yet built.
  SetCommand("tlbAdjustments", nullptr);
  SetCommand("Combine", nullptr);
  // Combine is activated before the button is clicked, which fixes the order of the two messages
  // checked below.
  gtk_menu_item_activate(GTK_MENU_ITEM(MenuItem("Combine")));
  Click("tlbAdjustments");
  ASSERT_EQ(host.messages.size(), 2u);
  for (const std::string& m : host.messages) EXPECT_NE(m.find("is not available yet"), std::string::npos) << m;
  EXPECT_NE(host.messages[0].find("\"Combine\""), std::string::npos);
  EXPECT_NE(host.messages[1].find("\"Adjustments\""), std::string::npos);

  // A part that takes over a button or an entry silences the fallback.
  int adjustments = 0, combines = 0;
  // The swapped connection passes &adjustments as the first argument, and the unary plus turns the
  // lambda into the plain function pointer G_CALLBACK needs.
  gulong id = g_signal_connect_swapped(Widget("tlbAdjustments"), "clicked", G_CALLBACK(+[](int* n) { ++*n; }), &adjustments);
  SetCommand("Combine", [&combines] { ++combines; });
  Click("tlbAdjustments");
  gtk_menu_item_activate(GTK_MENU_ITEM(MenuItem("Combine")));
  EXPECT_EQ(adjustments, 1);
  EXPECT_EQ(combines, 1);
  // Still the two messages from before, so neither action reached the fallback again.
  EXPECT_EQ(host.messages.size(), 2u);
  // Both handlers refer to local counters, so they have to be removed before the test returns.
  g_signal_handler_disconnect(Widget("tlbAdjustments"), id);
  SetCommand("Combine", nullptr);
}

TEST_F(MenuBar, VideoEntriesExplainWhatTheyNeed) {
  gtk_menu_item_activate(GTK_MENU_ITEM(MenuItem("2D to 3D (Auto)")));
  gtk_menu_item_activate(GTK_MENU_ITEM(MenuItem("Convert 3D Video")));
  ASSERT_EQ(host.messages.size(), 2u);
  EXPECT_EQ(host.messages[0],
            "You must have a 2D video open in the left pane to use this function. Use the 'Open 2D Video' button.");
  // rfind with position 0 tests for a prefix, leaving the rest of the message open.
  EXPECT_EQ(host.messages[1].rfind("You must have either a valid 3D video [Use File > Open 3D Video]", 0), 0u);
}

TEST_F(MenuBar, ToolbarLabels) {
  struct Case {
    const char* button;
    const char* label;
  } cases[] = {{"tlbSave1", "Save 2D"},   {"tlbSave2", "Save 2D"},         {"tlbLoad1", "Open 2D Left"},
               {"tlbOpenVid2", "Open 2D Video"}, {"tlbProcess", "Process"}, {"tlbDepthmap", "Depthmap"},
               {"tlbManual", "Manual"},   {"tlbSmart", "Smart"},           {"tlbFilters", "Filters"},
               {"tlbAdjustments", "Adjustments"}};
  for (const Case& c : cases)
    EXPECT_STREQ(gtk_tool_button_get_label(GTK_TOOL_BUTTON(Widget(c.button))), c.label) << c.button;
  // Despite its lbl prefix this widget is a button, so its text is read through the button call;
  // lblZoom is a real label.
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(Widget("lblBestFit"))), "Best Fit");
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(Widget("lblZoom"))), "Zoom Factor");
}

}  // namespace
}  // namespace vist
