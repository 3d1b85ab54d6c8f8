// The help's pictures of the program's windows and the help pages that show
// them. HelpScreens.TakesEveryWindow opens each window the way a person
// does (one row of HelpWindows() per window: its id and how it is opened),
// takes its picture into <build>/help/screens/<id>.png, and the install
// copies them beside the help; scripts/take-help-screens.sh runs it alone.
// A window added to the program gets a row here and a section in
// help/windows.html, or the coverage test below names it.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/adjust_window.h"
#include "app/builder.h"
#include "app/dialogs.h"
#include "app/filters_window.h"
#include "app/gtkhost.h"
#include "app/mainwindow.h"
#include "app/menus.h"
#include "app/video_windows.h"
#include "app/wizard_window.h"
#include "gui_fixture.h"
#include "image/imagefile.h"
#include "processing/filter_catalogue.h"
#include "processing/filter_list.h"
#include "video/vidtools.h"
#include "app/main_state.h"
#include "workflows/wclips.h"

namespace vist {
namespace {

namespace fs = std::filesystem;
using test::Gui;

// How a window is opened for its picture. A modal window is taken from
// inside its modal run and closed again (a row whose window runs a loop of
// its own takes it itself); any other is taken once `open` returns and then
// hidden.
struct HelpWindow {
  const char* id;
  std::function<void()> open;
};

std::string HelpFolder() { return std::string(VIST_SOURCE_DIR) + "/data/help"; }
std::string ScreensFolder() { return std::string(VIST_BUILD_DIR) + "/help/screens"; }

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A picture the size of `window`'s X window, as the screen shows it.
GdkPixbuf* Grab(GtkWidget* window) {
  GdkWindow* gw = gtk_widget_get_window(window);
  if (gw == nullptr) return nullptr;
  int w = 0, h = 0;
  gdk_drawable_get_size(GDK_DRAWABLE(gw), &w, &h);
  return gdk_pixbuf_get_from_drawable(nullptr, GDK_DRAWABLE(gw), nullptr, 0, 0, 0, 0, w, h);
}

// Distinct colours of a picture, up to `cap`: a window drawn with its
// widgets has many, an undrawn one (black or one grey) one or two.
int Colours(GdkPixbuf* pb, int cap) {
  std::set<unsigned> seen;
  int n = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
  const guchar* px = gdk_pixbuf_get_pixels(pb);
  for (int y = 0; y < gdk_pixbuf_get_height(pb) && static_cast<int>(seen.size()) < cap; ++y)
    for (int x = 0; x < gdk_pixbuf_get_width(pb); ++x) {
      const guchar* p = px + y * stride + x * n;
      seen.insert((p[0] << 16) | (p[1] << 8) | p[2]);
    }
  return static_cast<int>(seen.size());
}

// Runs `act` on the builder window `id` once it is shown, from the main
// loop: for windows that run a loop of their own.
class WhenShown {
 public:
  WhenShown(const char* id, std::function<void(GtkWidget*)> act) : id_(id), act_(std::move(act)) {
    source_ = g_timeout_add(20, &WhenShown::Poll, this);
  }
  ~WhenShown() {
    if (source_ != 0) g_source_remove(source_);
  }
  WhenShown(const WhenShown&) = delete;
  WhenShown& operator=(const WhenShown&) = delete;

 private:
  static gboolean Poll(gpointer self) {
    auto* d = static_cast<WhenShown*>(self);
    GtkWidget* w = Widget(d->id_);
    if (w == nullptr || !gtk_widget_get_visible(w)) return TRUE;
    d->source_ = 0;
    d->act_(w);
    return FALSE;
  }
  const char* id_;
  std::function<void(GtkWidget*)> act_;
  guint source_ = 0;
};

class HelpScreens : public Gui {
 protected:
  void TearDown() override {
    SetModalHook(nullptr);
    Video().CloseAllVideos();
    ResetPanes();
    Gui::TearDown();
  }

 public:
  // Lets the window draw itself, takes its picture and writes it whole
  // (beside its name, then renamed, so a reader never sees half a file).
  void Take(GtkWidget* window, const std::string& id) {
    taken.insert(id);
    gtk_window_present(GTK_WINDOW(window));
    // On a busy machine the X server may draw the window late: look again
    // for a while before calling it undrawn.
    GdkPixbuf* pb = nullptr;
    for (int tries = 0; tries < 50; ++tries) {
      Settle();
      if (pb != nullptr) g_object_unref(pb);
      pb = Grab(window);
      if (tries >= 2 && pb != nullptr && Colours(pb, 8) >= 8) break;
    }
    ASSERT_NE(pb, nullptr) << id;
    GtkAllocation a;
    gtk_widget_get_allocation(window, &a);
    EXPECT_EQ(gdk_pixbuf_get_width(pb), a.width) << id;
    EXPECT_EQ(gdk_pixbuf_get_height(pb), a.height) << id;
    EXPECT_GE(Colours(pb, 8), 8) << id << " looks undrawn";
    std::string path = ScreensFolder() + "/" + id + ".png", temp = path + ".part";
    GError* err = nullptr;
    bool saved = gdk_pixbuf_save(pb, temp.c_str(), "png", &err, nullptr) == TRUE;
    EXPECT_TRUE(saved) << (err ? err->message : "");
    if (err) g_error_free(err);
    g_object_unref(pb);
    if (saved) fs::rename(temp, path);
  }

  std::set<std::string> taken;

  // A 2D clip in the left slot, as "Open 2D Video" leaves it.
  void OpenLeftVideo() {
    std::string clip = test::EyeClip("help_left.avi", 10, "25", false, false);
    ASSERT_FALSE(clip.empty());
    Image first;
    char err[kVideoErrorSize] = {};
    int32_t length = 0;
    ASSERT_TRUE(Video().OpenVideoForProcessing(length, clip.c_str(), first, VIDEO_LEFT, err)) << err;
  }
};

// The windows that exist in the builder file but that no part of the
// program opens yet; each moves into HelpWindows() (and the help) when its
// part of the program arrives.
const std::set<std::string> kNotOpenedYet = {"frmVideoSync4", "frmResolution13"};

std::vector<HelpWindow> HelpWindows(HelpScreens& t) {
  static std::string sbs;
  return {
      {"frmMain", [] {}},
      {"frmAbout", [] { RunCommand("About", "About"); }},
      {"frmPreview3D",
       [] {
         // A side-by-side picture through File > Open 3D Image.
         Image splash;
         ASSERT_TRUE(LoadImage("./graphics/splash-am.jpg", splash));
         sbs = test::TempDir() + "/help_sbs.png";
         ASSERT_TRUE(gdk_pixbuf_save(splash.Pixbuf(), sbs.c_str(), "png", nullptr, nullptr));
         int format = -1;
         OpenImageWithPreview(sbs, format);
       }},
      {"frmPreview3DSave", [] { RunCommand("Preview and Save", "Preview and Save"); }},
      {"frmImageSave", [] { RunImageSaveFormat(); }},
      {"frmImageLoad", [] { gtk_widget_show(Widget("frmImageLoad")); }},
      {"frmFilters7", [] { g_signal_emit_by_name(Widget("tlbFilters"), "clicked"); }},
      {"dlgInputBox9",
       [&t] {
         // The input box runs a loop of its own: taken from inside it, then cancelled.
         WhenShown driver("dlgInputBox9", [&t](GtkWidget* w) {
           t.Take(w, "dlgInputBox9");
           gtk_button_clicked(GTK_BUTTON(Widget("cmdCancel9")));
         });
         std::string text;
         AskValue("Enter horizontal offset (pixels):", "0", text);
       }},
      // The parameter dialogs end their own loop with Apply.
      {"frmRepair16",
       [&t] {
         WhenShown driver("frmRepair16", [&t](GtkWidget* w) {
           t.Take(w, "frmRepair16");
           gtk_button_clicked(GTK_BUTTON(Widget("cmdApply16")));
         });
         FilterParams flags{};
         RunChannelDialog(flags);
       }},
      {"frmGamma17",
       [&t] {
         WhenShown driver("frmGamma17", [&t](GtkWidget* w) {
           t.Take(w, "frmGamma17");
           gtk_button_clicked(GTK_BUTTON(Widget("cmdApply17")));
         });
         float minimum = 0, maximum = 255, gamma = 1;
         RunLevelsDialog(minimum, maximum, gamma);
       }},
      {"frmConfig13", [] { RunCommand("Configuration", "Configuration"); }},
      {"frmProgress2", [] { TheGtkHost().ProgressStart("Converting", 40); }},
      {"frmVideoEdit3", [] { ShowVideoWindow("frmVideoEdit3"); }},
      {"frmVideoCombine5", [] { ShowVideoWindow("frmVideoCombine5"); }},
      {"frmVideoToStereo6",
       [&t] {
         t.OpenLeftVideo();
         RunCommand("2D to 3D (Auto)", "2D to 3D (Auto)");
       }},
      // The left video of the row above is still open.
      {"frmVideoToStereoMan11", [] { RunCommand("2D to 3D (Manual)", "2D to 3D (Manual)"); }},
      {"frmVideoPlay1", [] { RunCommand("Player", "Player"); }},
      {"frmBatchCombine8", [] { RunCommand("Combine", "Combine"); }},
      {"frmBatchConvert10", [] { RunCommand("Convert", "Convert"); }},
      {"frmSlideshow12", [] { RunCommand("Slideshow", "Slideshow"); }},
      {"frmWizard15", [] { ShowWizard(); }},
  };
}

TEST_F(HelpScreens, TakesEveryWindow) {
  fs::create_directories(ScreensFolder());
  for (const HelpWindow& row : HelpWindows(*this)) {
    SCOPED_TRACE(row.id);
    SetModalHook([&](GtkWidget* w) {
      gtk_widget_show(w);
      if (std::string(gtk_buildable_get_name(GTK_BUILDABLE(w))) == row.id) Take(w, row.id);
      gtk_widget_hide(w);
    });
    row.open();
    SetModalHook(nullptr);
    if (!taken.count(row.id)) {
      GtkWidget* w = Widget(row.id);
      ASSERT_NE(w, nullptr);
      ASSERT_TRUE(gtk_widget_get_visible(w)) << "the row's way of opening did not show it";
      Take(w, row.id);
      if (std::string(row.id) == "frmProgress2") TheGtkHost().ProgressEnd();
      if (std::string(row.id) != "frmMain") gtk_widget_hide(w);
    }
    EXPECT_TRUE(fs::is_regular_file(ScreensFolder() + "/" + row.id + ".png"));
  }
  EXPECT_TRUE(host.messages.empty()) << host.messages.front();
}

// Every top-level window of the builder file has a row, or is named as not
// opened yet; every row has its section and picture in the help.
TEST_F(HelpScreens, EveryWindowHasARowAndASectionWithItsPicture) {
  std::set<std::string> rows;
  for (const HelpWindow& row : HelpWindows(*this)) rows.insert(row.id);
  GSList* objects = gtk_builder_get_objects(Builder());
  std::set<std::string> windows;
  for (GSList* o = objects; o != nullptr; o = o->next)
    if (GTK_IS_WINDOW(o->data) && gtk_widget_get_parent(GTK_WIDGET(o->data)) == nullptr)
      windows.insert(gtk_buildable_get_name(GTK_BUILDABLE(o->data)));
  g_slist_free(objects);
  ASSERT_GT(windows.size(), 10u);
  for (const std::string& w : windows)
    EXPECT_TRUE(rows.count(w) + kNotOpenedYet.count(w) == 1) << w << ": a row in HelpWindows(), or in kNotOpenedYet";

  const std::string page = ReadText(HelpFolder() + "/windows.html");
  for (const std::string& id : rows) {
    EXPECT_NE(page.find("id=\"" + id + "\""), std::string::npos) << id << " has no section in windows.html";
    EXPECT_NE(page.find("src=\"screens/" + id + ".png\""), std::string::npos) << id << " has no picture";
  }
}

// The labels of a pop-up menu's items.
std::vector<std::string> ItemLabels(GtkWidget* menu) {
  std::vector<std::string> labels;
  if (menu == nullptr) return labels;
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* i = items; i != nullptr; i = i->next)
    if (GTK_IS_MENU_ITEM(i->data) && gtk_menu_item_get_label(GTK_MENU_ITEM(i->data)))
      labels.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(i->data)));
  g_list_free(items);
  return labels;
}

// The page's text as a reader sees it: the entities it uses replaced ("2D-&gt;3D"
// reads "2D->3D") and every run of white space one space.
std::string PageText(const std::string& path) {
  std::string text = ReadText(path);
  for (auto [entity, c] : {std::pair{"&gt;", ">"}, {"&lt;", "<"}, {"&amp;", "&"}})
    for (size_t at; (at = text.find(entity)) != std::string::npos;) text.replace(at, std::strlen(entity), c);
  // A label may wrap from one line of the page to the next.
  return std::regex_replace(text, std::regex("\\s+"), " ");
}

// The help names every menu entry, toolbar button and item of the toolbar's
// menus as the program labels it.
TEST_F(HelpScreens, TheHelpNamesEveryMenuEntryAndToolbarButton) {
  const std::string page = PageText(HelpFolder() + "/windows.html");
  int count = 0;
  const MenuDef* menus = Menus(&count);
  for (int m = 0; m < count; ++m) {
    EXPECT_NE(page.find(std::string("<b>") + menus[m].label), std::string::npos) << menus[m].label;
    for (int i = 0; i < menus[m].count; ++i)
      EXPECT_NE(page.find(std::string(menus[m].entries[i].label)), std::string::npos)
          << menus[m].label << " > " << menus[m].entries[i].label;
  }
  GSList* objects = gtk_builder_get_objects(Builder());
  int buttons = 0;
  for (GSList* o = objects; o != nullptr; o = o->next) {
    if (!GTK_IS_TOOL_BUTTON(o->data)) continue;
    std::string name = gtk_buildable_get_name(GTK_BUILDABLE(o->data));
    if (name.rfind("tlb", 0) != 0) continue;
    const char* label = gtk_tool_button_get_label(GTK_TOOL_BUTTON(o->data));
    ASSERT_NE(label, nullptr) << name;
    ++buttons;
    EXPECT_NE(page.find(std::string("<b>") + label + "</b>"), std::string::npos) << name << " \"" << label << "\"";
  }
  g_slist_free(objects);
  EXPECT_GE(buttons, 10);

  std::vector<std::pair<std::string, GtkWidget*>> popups = {{"Adjustments", AdjustmentsMenu()}};
  for (const FilterMenuSpec& m : kFilterMenus) popups.emplace_back(m.label, FilterMenu(m.group));
  for (const auto& [button, menu] : popups) {
    std::vector<std::string> labels = ItemLabels(menu);
    EXPECT_FALSE(labels.empty()) << button;
    for (const std::string& label : labels) EXPECT_NE(page.find(label), std::string::npos) << button << " > " << label;
  }
}

// Every page the help links to, and every picture it shows apart from the
// window pictures (taken by the test above), is there; every page is reached
// from the contents.
TEST(HelpPages, LinksAndPicturesResolve) {
  const std::regex ref("(?:href|src)=\"([^\"#:]+)(?:#[^\"]*)?\"");
  std::set<std::string> pages, linked;
  for (const auto& e : fs::directory_iterator(HelpFolder()))
    if (e.path().extension() == ".html") pages.insert(e.path().filename().string());
  ASSERT_TRUE(pages.count("index.html"));
  ASSERT_TRUE(pages.count("first-steps.html"));
  ASSERT_TRUE(pages.count("windows.html"));
  for (const std::string& p : pages) {
    const std::string text = ReadText(HelpFolder() + "/" + p);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), ref); it != std::sregex_iterator(); ++it) {
      std::string target = (*it)[1].str();
      if (target.empty()) continue;
      linked.insert(target);
      if (target.rfind("screens/", 0) == 0) continue;
      EXPECT_TRUE(fs::exists(HelpFolder() + "/" + target)) << p << " links to missing " << target;
    }
  }
  for (const std::string& p : pages) {
    if (p == "index.html") continue;
    EXPECT_TRUE(linked.count(p)) << p << " is reached from no page";
  }
}

}  // namespace
}  // namespace vist
