/*
 * Builds the menu bar and wires the toolbar from constant tables, and routes each activation to a
 * command. A click on a table entry ends in Dispatch, which looks up the command registered under
 * the entry's key at that moment, then tries the table's own handler, and last tells the viewer
 * that the feature is not available. Because the lookup happens on each click, SetCommand may be
 * called before or after BuildMenus. Display items take a separate path through ShowPairOnDisplay,
 * since they carry a numeric ID instead of a table row.
 */
#include "app/menus.h"

#include <cctype>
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

// Commands registered at run time, keyed by menu label or by toolbar builder name. A key can be
// present with an empty function after a detach, so readers must test the function as well as the
// key.
std::map<std::string, std::function<void()>> g_commands;
std::function<void(int)> g_displayCommand;
// Menu titles and entries share this one map under their plain labels, without the mnemonic
// underscore. A label used twice would leave only the later item reachable through MenuItem. The
// pointers hold no reference of their own.
std::map<std::string, GtkWidget*> g_items;
// Indexed directly by ID: stereo formats come first and display types follow, so with formats 0-27
// the first display type uses slot 28. Slots stay null until BuildDisplayMenu has run.
GtkWidget* g_displayItems[kNumStereoFormats + kNumDisplayTypes] = {};

// Serves as the built-in command of both 2D-to-3D entries, so that Dispatch gives this hint rather
// than the general "not available" message while no command is registered.
void NeedsLeftVideo() {
  Host().ShowMessage(
      "You must have a 2D video open in the left pane to use this function. Use the 'Open 2D Video' button.");
}

void NeedsVideos() {
  Host().ShowMessage(
      "You must have either a valid 3D video [Use File > Open 3D Video], or two 2D videos [Use 'Open 2D Video' "
      "buttons], open to use this function. To convert a 2D video to 3D use the Video > To 3D function.");
}

// A label here is also the key for SetCommand, MenuItem and kAccelerators, so renaming an entry
// means changing those uses too. Rows without a command reach NotAvailable until one is
// registered. BuildMenus hands the address of each row to GTK as signal data, which is why the
// tables must live as long as the program.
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
    {"Configuration", "configure.png",
     "Choose the 3D formats that lists and menus offer, the page-flip display's resolution and the video decoders.",
     nullptr},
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
// window does for "Convert 3D Video", the 2D-to-3D windows for theirs), an
// entry gives its "needs a video" answer.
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

// Takes the entry count from the array's size, so a row added to a table is picked up without
// further change. It works only on real arrays; a pointer would give a wrong count.
#define MENU(label, table) {label, table, static_cast<int>(sizeof(table) / sizeof(table[0]))}
// Display sits between Edit and Batch; it is built from the catalogue (null table).
const MenuDef kMenus[] = {
    MENU("File", kFileMenu), MENU("Edit", kEditMenu), {"Display", nullptr, 0}, MENU("Batch", kBatchMenu),
    MENU("Project", kProjectMenu), MENU("Video", kVideoMenu), MENU("Help", kHelpMenu),
};
#undef MENU

// One toolbar button. The builder name finds the widget and is the command key, while the label is
// what the viewer reads; two buttons may therefore share a label, as both "Save 2D" buttons do.
struct ToolEntry {
  const char* button;
  const char* label;
  const char* tooltip;
  void (*command)();
};

// The lambdas capture nothing, so they convert to the plain function pointers that ToolEntry
// holds. Pane 1 is the left one and pane 2 the right. Rows with a null command depend on
// SetCommand or on a "clicked" handler connected elsewhere.
const ToolEntry kToolbar[] = {
    {"tlbSave1", "Save 2D", "Save the picture in the left pane.", [] { SavePane(1); }},
    {"tlbSave2", "Save 2D", "Save the picture in the right pane.", [] { SavePane(2); }},
    {"tlbLoad1", "Open 2D Left", "Open a 2D picture into the left pane.", [] { load_2d_image(1); }},
    {"tlbLoad2", "Open 2D Right", "Open a 2D picture into the right pane.", [] { load_2d_image(2); }},
    {"tlbOpenVid1", "Open 2D Video", "Open a 2D video into the left pane.", [] { load2DVideo("", 1); }},
    {"tlbOpenVid2", "Open 2D Video", "Open a 2D video into the right pane.", [] { load2DVideo("", 2); }},
    {"tlbProcess", "Process", "Filters that change both pictures: mirror, flip, invert, grey, swap and more.",
     nullptr},
    {"tlbDepthmap", "Depthmap", "Make depthmaps, and 3D pictures from a 2D picture and its depthmap.", nullptr},
    {"tlbManual", "Manual", "Align, rotate, crop, pad and resize the pair by numbers you enter.", nullptr},
    {"tlbSmart", "Smart", "Automatic corrections: alignment, rotation, matching brightness, borders.", nullptr},
    {"tlbSwap", "Swap", "Swap the left and right images.", nullptr},
    {"tlbFilters", "Filters",
     "The list of filters that is replayed on videos, batches and filter sets; it can be run on the pair too.",
     nullptr},
    {"tlbAdjustments", "Adjustments", "Adjust the pair interactively with the arrow keys.", nullptr},
};

// Keyboard shortcuts of menu entries, by label.
struct Accelerator {
  const char* label;
  const char* accelerator;  // gtk_accelerator_parse() form
};
const Accelerator kAccelerators[] = {
    {"Open 3D Image", "<Control>o"},
    {"Save Stereo Image", "<Control>s"},
    {"Undo", "<Control>z"},
    {"Quit", "<Control>q"},
};

void NotAvailable(const char* label) {
  Log("Command not available yet: %s\n", label);
  Host().ShowMessage(std::string("\"") + label + "\" is not available yet in this version of the program.");
}

// A registered command wins over the built-in one, which is how a workflow replaces a hint such as
// NeedsVideos. An empty registered function counts as none, so detaching a command brings the
// built-in behaviour back. The label is used only in the message.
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
  // The search below is limited to this signal ID; otherwise a handler for some other signal on
  // the button would count as a takeover.
  guint signal = g_signal_lookup("clicked", GTK_TYPE_TOOL_BUTTON);
  // This handler blocks itself for the length of the search. The search matches unblocked handlers
  // only, so whatever it finds was connected by someone else. The unblock below has to balance
  // this, or later clicks would no longer arrive here.
  g_signal_handlers_block_by_func(button, reinterpret_cast<gpointer>(OnToolClicked), data);
  bool foreign = g_signal_handler_find(button, static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_UNBLOCKED),
                                       signal, 0, nullptr, nullptr, nullptr) != 0;
  g_signal_handlers_unblock_by_func(button, reinterpret_cast<gpointer>(OnToolClicked), data);
  bool registered = g_commands.count(e->button) && g_commands[e->button];
  // Silence needs all three conditions. With a foreign handler on "tlbProcess" and nothing
  // registered, the click is left to that handler. "tlbSave1" has a built-in command, so that
  // still runs beside a foreign handler.
  if (foreign && !registered && e->command == nullptr) return;
  Dispatch(e->button, e->label, e->command);
}

// `label` with a mnemonic: the first letter starting a word, else the first
// letter, that no earlier item of the same menu took ("Open 3D _Video").
std::string WithMnemonic(const std::string& label, std::string& taken) {
  // The casts matter because isalpha and tolower are undefined for negative char values, which
  // bytes of non-ASCII text can be. Letters are compared in lower case, as mnemonics ignore case.
  auto free = [&taken](char c) {
    return std::isalpha(static_cast<unsigned char>(c)) &&
           taken.find(static_cast<char>(std::tolower(static_cast<unsigned char>(c)))) == std::string::npos;
  };
  size_t at = std::string::npos;
  // In the File menu "Open 3D Image" takes O and "Open Multiple 3D Images" takes M. For "Open 3D
  // Video" the O is gone, the 3 is no letter and the D does not start a word, so the V at index 8
  // is chosen.
  for (size_t i = 0; i < label.size() && at == std::string::npos; ++i)
    if ((i == 0 || label[i - 1] == ' ') && free(label[i])) at = i;
  // Reached when the start of each word is taken or is no letter. In the Batch menu "Combine"
  // holds C, so "Convert" becomes "C_onvert". If no letter is free at all, the label is returned
  // without a mnemonic.
  for (size_t i = 0; i < label.size() && at == std::string::npos; ++i)
    if (free(label[i])) at = i;
  if (at == std::string::npos) return label;
  taken += static_cast<char>(std::tolower(static_cast<unsigned char>(label[at])));
  return label.substr(0, at) + "_" + label.substr(at);
}

// The caller passes the same `taken` string for all items of one menu, in menu order, because
// earlier items decide which letters remain. The item is recorded under its label but neither
// appended nor connected; both are left to the caller.
GtkWidget* NewItem(const char* label, const std::string& iconFile, const char* tooltip, std::string& taken) {
  GtkWidget* item = gtk_image_menu_item_new_with_mnemonic(WithMnemonic(label, taken).c_str());
  GtkWidget* icon = gtk_image_new_from_file(("./graphics/menu/" + iconFile).c_str());
  gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(item), icon);
  gtk_image_menu_item_set_always_show_image(GTK_IMAGE_MENU_ITEM(item), TRUE);
  if (tooltip) gtk_widget_set_tooltip_text(item, tooltip);
  gtk_widget_show(item);
  g_items[label] = item;
  return item;
}

// Labels missing from kAccelerators simply get no shortcut. The key is bound to the item's
// "activate" signal, so a shortcut and a mouse click run the same handler, and GTK_ACCEL_VISIBLE
// prints it beside the label.
void AddAccelerator(GtkWidget* item, const char* label, GtkAccelGroup* group) {
  for (const Accelerator& a : kAccelerators) {
    if (std::string(a.label) != label) continue;
    guint key = 0;
    GdkModifierType mods = static_cast<GdkModifierType>(0);
    gtk_accelerator_parse(a.accelerator, &key, &mods);
    gtk_widget_add_accelerator(item, "activate", group, key, mods, GTK_ACCEL_VISIBLE);
  }
}

}  // namespace

// Items made here are not entered in g_items, so MenuItem cannot find them. The number travels
// inside the user-data pointer itself, and the handler must read it back with GPOINTER_TO_INT.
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

// Uses the plain label constructor, so an underscore in a catalogue name would be shown as it is
// and not turned into a mnemonic. The ID must be a valid index of g_displayItems.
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
  std::string taken;
  for (const char* sub : {"Active", "Passive"}) {
    GtkWidget* item = NewItem(sub, "glasses.png", nullptr, taken);
    GtkWidget* submenu = gtk_menu_new();
    bool active = std::string(sub) == "Active";
    // Both ranges include their last ID, hence the minus one for the formats. Every ID gets an
    // item here, enabled or not; RefreshDisplayMenu decides later which formats are seen.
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

// Registering again under the same key replaces the earlier command. The key is not checked
// against the tables, so a misspelt one is stored but no menu entry or button will reach it.
void SetCommand(const std::string& key, std::function<void()> command) { g_commands[key] = std::move(command); }
void SetDisplayCommand(std::function<void(int)> command) { g_displayCommand = std::move(command); }

void ShowPairOnDisplay(int id) {
  if (g_displayCommand)
    g_displayCommand(id);
  else
    NotAvailable(("Showing on " + NameOfID(id)).c_str());
}

// Finds the built-in command that belongs to the key, menus first and then the toolbar. Display
// has a count of 0, so its null table is never read. A key in neither table still goes to
// Dispatch, where a registered command can answer it.
void RunCommand(const std::string& key, const char* label) {
  for (const MenuDef& m : kMenus)
    for (int i = 0; i < m.count; ++i)
      if (key == m.entries[i].label) return Dispatch(key, label, m.entries[i].command);
  for (const ToolEntry& t : kToolbar)
    if (key == t.button) return Dispatch(key, label, t.command);
  Dispatch(key, label, nullptr);
}

// Meant to run once, after the widgets exist: a second call would append the menus again and
// connect each toolbar handler twice. Without a menu bar the toolbar is still wired.
void BuildMenus() {
  GtkWidget* bar = Widget("menubar1");
  if (bar != nullptr) {
    // The main window answers the shortcuts of its menus.
    GtkAccelGroup* accels = gtk_accel_group_new();
    // The group has to be attached to the window for the keys to work; setting it on the menus
    // alone does not make the window listen for them.
    if (GtkWidget* main = Widget("frmMain")) gtk_window_add_accel_group(GTK_WINDOW(main), accels);
    std::string takenTop;
    for (const MenuDef& def : kMenus) {
      GtkWidget* top = gtk_menu_item_new_with_mnemonic(WithMnemonic(def.label, takenTop).c_str());
      GtkWidget* menu;
      if (def.entries == nullptr) {
        menu = BuildDisplayMenu();
      } else {
        menu = gtk_menu_new();
        gtk_menu_set_accel_group(GTK_MENU(menu), accels);
        // Starts empty for each menu, since mnemonics need to differ only within the menu that is
        // open.
        std::string taken;
        for (int i = 0; i < def.count; ++i) {
          const MenuEntry& e = def.entries[i];
          GtkWidget* item = NewItem(e.label, e.icon, e.tooltip, taken);
          AddAccelerator(item, e.label, accels);
          g_signal_connect(item, "activate", G_CALLBACK(OnMenuActivate), const_cast<MenuEntry*>(&e));
          gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        }
      }
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
      gtk_widget_show(top);
      g_items[def.label] = top;
      gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
    }
    // Window and menus hold their own references to the group, so the one from its creation is
    // given up here.
    g_object_unref(accels);
  }
  for (const ToolEntry& t : kToolbar) {
    GtkWidget* w = Widget(t.button);
    if (w == nullptr) continue;
    gtk_tool_button_set_label(GTK_TOOL_BUTTON(w), t.label);
    gtk_tool_item_set_tooltip_text(GTK_TOOL_ITEM(w), t.tooltip);
    // Each button as wide as its own label: alike widths (the widest label's)
    // push the right pane's buttons into the overflow menu.
    gtk_tool_item_set_homogeneous(GTK_TOOL_ITEM(w), FALSE);
    g_signal_connect(w, "clicked", G_CALLBACK(OnToolClicked), const_cast<ToolEntry*>(&t));
  }
  RefreshDisplayMenu();
}

// Only format slots are visited, so the Active items always stay visible. It can be called again
// whenever the enabled formats change, as items are hidden and not destroyed. Null slots are
// skipped for the case that no menu bar was built.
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
