#include "app/menus.h"

#include <map>

#include "app/catalogue_combo.h"
#include "app/dialogs.h"
#include "app/mainwindow.h"
#include "app/previewsave.h"
#include "app/builder.h"
#include "platform/log.h"
#include "platform/uihost.h"
#include "stereo/catalogue.h"

namespace vist {

namespace {

std::map<std::string, std::function<void()>> g_commands;
std::function<void(int)> g_displayCommand;
std::map<std::string, GtkWidget*> g_items;
GtkWidget* g_displayItems[kNumStereoFormats + kNumDisplayTypes] = {};

void NeedsLeftVideo() {
  Host().ShowMessage(
      "You must have a 2D video open in the left pane to use this function. Use the 'Open 2D Video' button.");
}

void NeedsVideos() {
  Host().ShowMessage(
      "You must have either a valid 3D video [Use File > Open 3D Video], or two 2D videos [Use 'Open 2D Video' "
      "buttons], open to use this function. To convert a 2D video to 3D use the Video > To 3D function.");
}

const MenuEntry kFileMenu[] = {
    {"Open 3D Image", "fileopen.png", "Open an existing 3D image file for editing.", Open3DImage},
    {"Open Multiple 3D Images", "fileopen.png",
     "Open multiple existing 3D image files for editing. They will be switchable using the scrollbar beneath the "
     "panes.",
     nullptr},
    {"Open 3D Video", "fileopen.png", "Open an existing 3D video file for editing.", nullptr},
    {"Preview and Save", "preview.png", "Preview/save the current images in the panes as a 3D image.",
     ShowPreviewSave},
    {"Save Stereo Image", "edit.png", "Save the current stereo pair.", SaveStereoImage},
    {"Quit", "quit.png", nullptr, Quit},
};

const MenuEntry kEditMenu[] = {
    {"Undo", "undo.png", nullptr, RestoreUndo},
    {"Add alpha channel", "add_alpha.png", nullptr, AddAlphaBoth},
    {"Remove alpha channel", "remove_alpha.png", nullptr, RemoveAlphaBoth},
    {"Image Info", "info.png", nullptr, ShowImageInfo},
};

const MenuEntry kBatchMenu[] = {
    {"Combine", "combine.png", "Combine multiple left and right images into a set of 3D images.", nullptr},
    {"Convert", "convert.png", "Convert or edit multiple 3D images.", nullptr},
    {"Slideshow", "slideshow.png", "Display multiple existing 3D images in a slideshow.", nullptr},
};

const MenuEntry kProjectMenu[] = {
    {"Open Project", "fileopen.png", "Open an existing project file.", nullptr},
    {"Save Project", "filesave.png", "Save current settings and files as a project.", nullptr},
};

// Until a workflow registers its command (SetCommand; the video conversion
// window does for "Convert 3D Video"), an entry gives its "needs a video"
// answer. The 2D-to-3D video workflows have none yet.
const MenuEntry kVideoMenu[] = {
    {"Player", "play.png", "Play existing 3D video files.", nullptr},
    {"2D to 3D (Auto)", "to3d.png", "Automatically convert a 2D video file to 3D.", NeedsLeftVideo},
    {"2D to 3D (Manual)", "to3d.png", "Convert a 2D video file to 3D by providing depthmaps.", NeedsLeftVideo},
    {"Convert 3D Video", "convert.png", "Convert a 3D video or combine two 2D videos.", NeedsVideos},
};

const MenuEntry kHelpMenu[] = {
    {"About", "about.png", nullptr, ShowAbout},
    {"Contents", "contents.png", nullptr, OpenHelp},
};

#define MENU(label, table) {label, table, static_cast<int>(sizeof(table) / sizeof(table[0]))}
// Display sits between Edit and Batch; it is built from the catalogue (null table).
const MenuDef kMenus[] = {
    MENU("File", kFileMenu), MENU("Edit", kEditMenu), {"Display", nullptr, 0}, MENU("Batch", kBatchMenu),
    MENU("Project", kProjectMenu), MENU("Video", kVideoMenu), MENU("Help", kHelpMenu),
};
#undef MENU

struct ToolEntry {
  const char* button;
  const char* label;
  void (*command)();
};

const ToolEntry kToolbar[] = {
    {"tlbSave1", "Save 2D", [] { SavePane(1); }},
    {"tlbSave2", "Save 2D", [] { SavePane(2); }},
    {"tlbLoad1", "Open 2D", [] { load_2d_image(1); }},
    {"tlbLoad2", "Open 2D", [] { load_2d_image(2); }},
    {"tlbOpenVid1", "Open 2D Video", [] { load2DVideo("", 1); }},
    {"tlbOpenVid2", "Open 2D Video", [] { load2DVideo("", 2); }},
    {"tlbProcess", "Process", nullptr},
    {"tlbDepthmap", "Depthmap", nullptr},
    {"tlbManual", "Manual", nullptr},
    {"tlbSmart", "Smart", nullptr},
    {"tlbSwap", "Swap", nullptr},
    {"tlbFilters", "Filters", nullptr},
    {"tlbAdjustments", "Adjustments", nullptr},
};

void NotAvailable(const char* label) {
  Log("Command not available yet: %s\n", label);
  Host().ShowMessage(std::string("\"") + label + "\" is not available yet in this version of the program.");
}

void Dispatch(const std::string& key, const char* label, void (*builtin)()) {
  auto it = g_commands.find(key);
  if (it != g_commands.end() && it->second) {
    it->second();
  } else if (builtin != nullptr) {
    builtin();
  } else {
    NotAvailable(label);
  }
}

void OnMenuActivate(GtkMenuItem*, gpointer data) {
  const MenuEntry* e = static_cast<const MenuEntry*>(data);
  Dispatch(e->label, e->label, e->command);
}

void OnDisplayActivate(GtkMenuItem*, gpointer data) {
  int id = GPOINTER_TO_INT(data);
  Log("Asked to display with type %d\n", id);
  ShowPairOnDisplay(id);
}

// A part of the program that connects its own "clicked" handler to one of
// these buttons takes it over; the fallback then stays quiet.
void OnToolClicked(GtkToolButton* button, gpointer data) {
  const ToolEntry* e = static_cast<const ToolEntry*>(data);
  guint signal = g_signal_lookup("clicked", GTK_TYPE_TOOL_BUTTON);
  g_signal_handlers_block_by_func(button, reinterpret_cast<gpointer>(OnToolClicked), data);
  bool foreign = g_signal_handler_find(button, static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_UNBLOCKED),
                                       signal, 0, nullptr, nullptr, nullptr) != 0;
  g_signal_handlers_unblock_by_func(button, reinterpret_cast<gpointer>(OnToolClicked), data);
  bool registered = g_commands.count(e->button) && g_commands[e->button];
  if (foreign && !registered && e->command == nullptr) return;
  Dispatch(e->button, e->label, e->command);
}

GtkWidget* NewItem(const char* label, const std::string& iconFile, const char* tooltip) {
  GtkWidget* item = gtk_image_menu_item_new_with_label(label);
  GtkWidget* icon = gtk_image_new_from_file(("./graphics/menu/" + iconFile).c_str());
  gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(item), icon);
  gtk_image_menu_item_set_always_show_image(GTK_IMAGE_MENU_ITEM(item), TRUE);
  if (tooltip) gtk_widget_set_tooltip_text(item, tooltip);
  gtk_widget_show(item);
  g_items[label] = item;
  return item;
}

}  // namespace

GtkWidget* AppendPictureItem(GtkWidget* menu, const char* label, const char* iconPath, const char* tooltip,
                             GCallback onActivate, int data) {
  GtkWidget* item = gtk_image_menu_item_new_with_label(label);
  gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(item), gtk_image_new_from_file(iconPath));
  gtk_image_menu_item_set_always_show_image(GTK_IMAGE_MENU_ITEM(item), TRUE);
  if (tooltip) gtk_widget_set_tooltip_text(item, tooltip);
  g_signal_connect(item, "activate", onActivate, GINT_TO_POINTER(data));
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  gtk_widget_show(item);
  return item;
}

namespace {

GtkWidget* DisplayItem(int id) {
  std::string name = NameOfID(id);
  GtkWidget* item = gtk_image_menu_item_new_with_label(name.c_str());
  gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(item), FormatIcon(id));
  gtk_image_menu_item_set_always_show_image(GTK_IMAGE_MENU_ITEM(item), TRUE);
  g_signal_connect(item, "activate", G_CALLBACK(OnDisplayActivate), GINT_TO_POINTER(id));
  gtk_widget_show(item);
  g_displayItems[id] = item;
  return item;
}

GtkWidget* BuildDisplayMenu() {
  GtkWidget* menu = gtk_menu_new();
  for (const char* sub : {"Active", "Passive"}) {
    GtkWidget* item = NewItem(sub, "glasses.png", nullptr);
    GtkWidget* submenu = gtk_menu_new();
    bool active = std::string(sub) == "Active";
    int first = active ? kFirstDisplayType : 0, last = active ? kLastDisplayType : kNumStereoFormats - 1;
    for (int id = first; id <= last; ++id) gtk_menu_shell_append(GTK_MENU_SHELL(submenu), DisplayItem(id));
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  return menu;
}

}  // namespace

const MenuDef* Menus(int* count) {
  *count = static_cast<int>(sizeof(kMenus) / sizeof(kMenus[0]));
  return kMenus;
}

void SetCommand(const std::string& key, std::function<void()> command) { g_commands[key] = std::move(command); }
void SetDisplayCommand(std::function<void(int)> command) { g_displayCommand = std::move(command); }

void ShowPairOnDisplay(int id) {
  if (g_displayCommand)
    g_displayCommand(id);
  else
    NotAvailable(("Showing on " + NameOfID(id)).c_str());
}

void RunCommand(const std::string& key, const char* label) {
  for (const MenuDef& m : kMenus)
    for (int i = 0; i < m.count; ++i)
      if (key == m.entries[i].label) return Dispatch(key, label, m.entries[i].command);
  for (const ToolEntry& t : kToolbar)
    if (key == t.button) return Dispatch(key, label, t.command);
  Dispatch(key, label, nullptr);
}

void BuildMenus() {
  GtkWidget* bar = Widget("menubar1");
  if (bar != nullptr) {
    for (const MenuDef& def : kMenus) {
      GtkWidget* top = gtk_menu_item_new_with_label(def.label);
      GtkWidget* menu;
      if (def.entries == nullptr) {
        menu = BuildDisplayMenu();
      } else {
        menu = gtk_menu_new();
        for (int i = 0; i < def.count; ++i) {
          const MenuEntry& e = def.entries[i];
          GtkWidget* item = NewItem(e.label, e.icon, e.tooltip);
          g_signal_connect(item, "activate", G_CALLBACK(OnMenuActivate), const_cast<MenuEntry*>(&e));
          gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        }
      }
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
      gtk_widget_show(top);
      g_items[def.label] = top;
      gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
    }
  }
  for (const ToolEntry& t : kToolbar) {
    GtkWidget* w = Widget(t.button);
    if (w == nullptr) continue;
    gtk_tool_button_set_label(GTK_TOOL_BUTTON(w), t.label);
    g_signal_connect(w, "clicked", G_CALLBACK(OnToolClicked), const_cast<ToolEntry*>(&t));
  }
  RefreshDisplayMenu();
}

void RefreshDisplayMenu() {
  for (int id = 0; id < kNumStereoFormats; ++id) {
    GtkWidget* item = g_displayItems[id];
    if (item == nullptr) continue;
    if (FormatEnabled(id))
      gtk_widget_show(item);
    else
      gtk_widget_hide(item);
  }
}

GtkWidget* MenuItem(const std::string& label) {
  auto it = g_items.find(label);
  return it == g_items.end() ? nullptr : it->second;
}

GtkWidget* DisplayMenuItem(int id) {
  return id >= 0 && id < kNumStereoFormats + kNumDisplayTypes ? g_displayItems[id] : nullptr;
}

}  // namespace vist
