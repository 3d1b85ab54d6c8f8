// What the windows show a person at their default sizes: whole labels, a
// toolbar without an overflow, buttons that say what they do.
#include "app/menus.h"
#include "gui_fixture.h"

namespace vist {
namespace {

using test::Gui;

class WindowLayout : public Gui {
 protected:
  static void Labels(GtkWidget* w, std::vector<GtkLabel*>& out) {
    if (GTK_IS_LABEL(w)) out.push_back(GTK_LABEL(w));
    if (GTK_IS_CONTAINER(w)) {
      GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
      for (GList* l = kids; l; l = l->next) Labels(GTK_WIDGET(l->data), out);
      g_list_free(kids);
    }
  }
  static std::vector<GtkWidget*> ToolItems() {
    std::vector<GtkWidget*> out;
    GList* kids = gtk_container_get_children(GTK_CONTAINER(Widget("toolbar1")));
    for (GList* l = kids; l; l = l->next) out.push_back(GTK_WIDGET(l->data));
    g_list_free(kids);
    return out;
  }
  // A tool item keeps its tooltip on the button inside it.
  static std::string Tooltip(GtkWidget* item) {
    gchar* tip = gtk_widget_get_tooltip_text(gtk_bin_get_child(GTK_BIN(item)));
    std::string text = tip ? tip : "";
    g_free(tip);
    return text;
  }
};

TEST_F(WindowLayout, VideoWindowLabelsAreNotCut) {
  for (const char* window :
       {"frmVideoPlay1", "frmVideoEdit3", "frmVideoCombine5", "frmVideoToStereo6", "frmVideoToStereoMan11"}) {
    GtkWidget* w = WindowHandle(window);
    ASSERT_NE(w, nullptr) << window;
    gtk_widget_show(w);
    Settle();
    std::vector<GtkLabel*> labels;
    Labels(w, labels);
    ASSERT_FALSE(labels.empty()) << window;
    for (GtkLabel* l : labels) {
      if (!gtk_widget_get_mapped(GTK_WIDGET(l))) continue;
      EXPECT_FALSE(pango_layout_is_ellipsized(gtk_label_get_layout(l)))
          << window << ": \"" << gtk_label_get_text(l) << "\" is cut";
    }
    gtk_widget_hide(w);
  }
}

TEST_F(WindowLayout, EveryToolbarButtonShowsAtTheDefaultWidthAndHasATooltip) {
  GtkWidget* main = Widget("frmMain");
  gint width = 0, height = 0;
  gtk_window_get_default_size(GTK_WINDOW(main), &width, &height);
  ASSERT_GT(width, 0);
  gtk_window_resize(GTK_WINDOW(main), width, height);
  Settle();
  GtkAllocation a;
  gtk_widget_get_allocation(main, &a);
  ASSERT_EQ(a.width, width);
  std::vector<GtkWidget*> items = ToolItems();
  ASSERT_EQ(items.size(), 15u);
  for (GtkWidget* item : items) {
    if (!GTK_IS_TOOL_BUTTON(item)) continue;  // separators
    const char* name = gtk_buildable_get_name(GTK_BUILDABLE(item));
    // An item the toolbar could not fit lives in the overflow menu, unmapped.
    EXPECT_TRUE(gtk_widget_get_child_visible(item) && gtk_widget_get_mapped(item)) << name << " is in the overflow";
    EXPECT_FALSE(Tooltip(item).empty()) << name << " has no tooltip";
  }
  // The two pane ends of the toolbar say which pane they work on.
  struct Case {
    const char* button;
    const char* side;
  } cases[] = {{"tlbLoad1", "left"},     {"tlbSave1", "left"},  {"tlbOpenVid1", "left"},
               {"tlbLoad2", "right"},    {"tlbSave2", "right"}, {"tlbOpenVid2", "right"}};
  for (const Case& c : cases) {
    EXPECT_NE(Tooltip(Widget(c.button)).find(std::string(c.side) + " pane"), std::string::npos) << c.button;
  }
  EXPECT_STREQ(gtk_tool_button_get_label(GTK_TOOL_BUTTON(Widget("tlbLoad1"))), "Open 2D Left");
  EXPECT_STREQ(gtk_tool_button_get_label(GTK_TOOL_BUTTON(Widget("tlbLoad2"))), "Open 2D Right");
}

}  // namespace
}  // namespace vist
