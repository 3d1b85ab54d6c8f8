/*
 * Keeps the program's settings in the widgets of the configuration window and moves them to and
 * from the configuration file. ReadConfig sets the defaults, lays the file's values over them and
 * refreshes the display menu and format list; WriteConfig collects the same values back from the
 * widgets and the format catalogue. The window's buttons change the catalogue at once, OK or
 * closing saves, and Cancel reads the file again. SetConfigFile must come before reading or
 * writing, since an empty path means a run without a file.
 */
#include "app/config_window.h"

#include <string>

#include "app/builder.h"
#include "app/dialogs.h"
#include "app/gtkhost.h"
#include "app/main_state.h"
#include "app/menus.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/uihost.h"
#include "stereo/catalogue.h"
#include "video/vplayer.h"

namespace vist {

namespace {

constexpr const char* kSelectFormatFirst = "Please select a format first.";
constexpr const char* kUnableToSave = "Unable to save configuration.";
// The largest window size worth restoring (X11 cannot make a bigger one).
constexpr int32_t kLargestWindowSide = 32767;

// List columns: the layout's name, and its ID (not shown).
enum { kColName, kColId, kColumns };

// Empty means no configuration file: reading then leaves the defaults and writing does nothing.
std::string g_configFile;
// Settings 3 and 4 have no widget; they are kept as read and written back.
int32_t g_reserved[2] = {0, 0};

GtkToggleButton* Toggle(const char* name) {
  GtkWidget* w = Widget(name);
  return w ? GTK_TOGGLE_BUTTON(w) : nullptr;
}

std::string EntryText(const char* name) {
  GtkWidget* w = Widget(name);
  return w ? gtk_entry_get_text(GTK_ENTRY(w)) : "";
}

void SetActive(const char* name, bool active) {
  if (GtkToggleButton* t = Toggle(name)) gtk_toggle_button_set_active(t, active);
}

bool Active(const char* name) {
  GtkToggleButton* t = Toggle(name);
  return t != nullptr && gtk_toggle_button_get_active(t);
}

// Both sides are 0 when there is no default screen.
void ScreenSize(int& width, int& height) {
  GdkScreen* screen = gdk_screen_get_default();
  width = screen ? gdk_screen_get_width(screen) : 0;
  height = screen ? gdk_screen_get_height(screen) : 0;
}

// --- the two lists --------------------------------------------------------------

// The tree view inside one of the list's scrolled windows (null before the
// window was first shown).
GtkTreeView* ListView(const char* scrolled) {
  // The list is found as the scrolled window's child, so its presence also tells BuildList and
  // ShowConfigWindow that it was already made.
  GtkWidget* s = Widget(scrolled);
  GtkWidget* child = s ? gtk_bin_get_child(GTK_BIN(s)) : nullptr;
  return child && GTK_IS_TREE_VIEW(child) ? GTK_TREE_VIEW(child) : nullptr;
}

void FillList(GtkTreeView* view, bool all) {
  // Lets ReadConfig refresh the list before the window was first shown, when there is no view yet.
  if (view == nullptr) return;
  GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(view));
  gtk_list_store_clear(store);
  for (const auto& [name, id] : FormatListForConfig(all)) {
    GtkTreeIter it;
    gtk_list_store_append(store, &it);
    gtk_list_store_set(store, &it, kColName, name.c_str(), kColId, id, -1);
  }
}

// Just this list follows the enabled formats; scrAvailable13 is filled once, when it is built.
void RefillToApply() { FillList(ListView("scrToApply13"), false); }

void BuildList(const char* scrolled, const char* title, bool all) {
  GtkWidget* s = Widget(scrolled);
  if (s == nullptr || ListView(scrolled) != nullptr) return;
  GtkListStore* store = gtk_list_store_new(kColumns, G_TYPE_STRING, G_TYPE_INT);
  GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
  // The view holds its own reference to the store, so after this the store goes away together with
  // the view.
  g_object_unref(store);
  GtkCellRenderer* text = gtk_cell_renderer_text_new();
  gtk_tree_view_append_column(GTK_TREE_VIEW(view),
                              gtk_tree_view_column_new_with_attributes(title, text, "text", kColName, nullptr));
  gtk_container_add(GTK_CONTAINER(s), view);
  gtk_widget_show(view);
  FillList(GTK_TREE_VIEW(view), all);
}

// The ID of the selected row, or -1.
int SelectedId(const char* scrolled) {
  GtkTreeView* view = ListView(scrolled);
  if (view == nullptr) return -1;
  GtkTreeModel* model = nullptr;
  GtkTreeIter it;
  if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(view), &model, &it)) return -1;
  gint id = -1;
  // Reads the hidden ID column, as row positions say nothing about the format: the two lists can
  // hold different rows.
  gtk_tree_model_get(model, &it, kColId, &id, -1);
  return id;
}

// --- reading and writing -----------------------------------------------------------

// What a missing file or an unread field leaves: the resolution fields show
// the screen's size, the check buttons are off, the default layouts offered.
void ResetToDefaults() {
  // The defaults go through SetSetting like values from a file, so they land in the widgets. On a
  // 1920x1080 screen the entries read "1920" and "1080" while the check button stays off.
  int w = 0, h = 0;
  ScreenSize(w, h);
  SetSetting("0", 0, kSettingUseResolution);
  SetSetting(std::to_string(w), w, kSettingHorizontalRes);
  SetSetting(std::to_string(h), h, kSettingVerticalRes);
  SetSetting("0", 0, kSettingReserved3);
  SetSetting("0", 0, kSettingReserved4);
  SetSetting("0", 0, kSettingNoSystemDecoder);
  SetDefaultFormats();
}

void ApplyFormats(const ConfigData& data, int count) {
  // `count` is how many format flags the file gave. IDs from `count` upwards keep the default set
  // by ResetToDefaults, so a file with fewer flags does not switch the remaining formats off.
  for (int id = 0; id < count; ++id) SetFormatEnabled(id, data.formats[id] != 0);
  // A file that offers nothing would leave every layout list empty; Parallel
  // stays, as Remove All leaves it.
  if (EnabledFormatCount() == 0) {
    Log("The configuration offers no 3D format; Parallel is offered.\n");
    SetFormatEnabled(kParallel, true);
  }
}

void AfterFormatChange() {
  RefreshDisplayMenu();
  RefillToApply();
}

// --- the window's buttons ------------------------------------------------------------

void OnAdd(GtkButton*, gpointer) {
  const int id = SelectedId("scrAvailable13");
  if (id < 0) {
    Host().ShowMessage(kSelectFormatFirst);
    return;
  }
  // Takes effect in the catalogue right away; the display menu follows when the window is accepted
  // or cancelled.
  SetFormatEnabled(id, true);
  RefillToApply();
}

void OnRemove(GtkButton*, gpointer) {
  const int id = SelectedId("scrToApply13");
  if (id < 0) {
    Host().ShowMessage(kSelectFormatFirst);
    return;
  }
  SetFormatEnabled(id, false);
  RefillToApply();
}

void OnAddAll(GtkButton*, gpointer) {
  // Enables the default set, the same one a missing configuration file leaves.
  SetDefaultFormats();
  RefillToApply();
}

void OnRemoveAll(GtkButton*, gpointer) {
  // The loop has to come first, because it would switch Parallel off again. Leaving one format on
  // keeps the layout lists from being empty.
  for (int id = 0; id < kNumStereoFormats; ++id) SetFormatEnabled(id, false);
  SetFormatEnabled(kParallel, true);
  RefillToApply();
}

// OK and closing the window: the settings are in force already; they are
// also saved now, so that Cancel later goes back to these and a crash
// before quitting loses nothing.
void Accept() {
  // A typed resolution that is no whole number would be saved as 0 and the
  // screen's size used instead without a word: the window stays open.
  if (Active("chkResolution13") &&
      (!EntryWholeNumber("txtHRes13", "The horizontal resolution") ||
       !EntryWholeNumber("txtVRes13", "The vertical resolution")))
    return;
  if (GtkWidget* w = Widget("frmConfig13")) gtk_widget_hide(w);
  RefreshDisplayMenu();
  // WriteConfig reports a failed save itself; the window is already hidden and the settings stay
  // in force for this run.
  if (!g_configFile.empty()) WriteConfig();
}

void OnOk(GtkButton*, gpointer) { Accept(); }

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer) {
  Accept();
  // TRUE keeps GTK from destroying the window, so it can be shown again. That also holds when
  // Accept refused a resolution and the window stays open.
  return TRUE;
}

// The program's video players follow the check button.
void ApplyDecoderSwitch(bool disabled) {
  // The current settings are fetched first so that changing this one flag leaves the other decoder
  // settings as they are.
  DecoderSettings settings = AppSession().video.GetDecoderSettings();
  settings.systemDecoderDisabled = disabled;
  AppSession().video.SetDecoderSettings(settings);
}

// The switch reaches the video slots' players as soon as it changes.
void OnSystemDecoderToggled(GtkToggleButton* button, gpointer) {
  ApplyDecoderSwitch(gtk_toggle_button_get_active(button));
}

void OnCancel(GtkButton*, gpointer) {
  // The null window limits the reading to settings and formats, so folders and window size stay as
  // they are now. In a run without a file this goes back to the defaults.
  ReadConfig(nullptr);
  RefillToApply();
  if (GtkWidget* w = Widget("frmConfig13")) gtk_widget_hide(w);
  RefreshDisplayMenu();
}

}  // namespace

void SetConfigFile(const std::string& path) { g_configFile = path; }
const std::string& ConfigFile() { return g_configFile; }
std::string DefaultConfigFile() { return ConfigFilePath(DocumentsFolder()); }

// The widgets are the storage, so a value typed but not yet accepted is already seen here. The
// index is also the setting's place in the file data, as WriteConfig and ReadConfig loop over it.
long GetSetting(int index) {
  switch (index) {
    case kSettingUseResolution: return Active("chkResolution13") ? 1 : 0;
    case kSettingHorizontalRes: return DecimalValue(EntryText("txtHRes13"));
    case kSettingVerticalRes: return DecimalValue(EntryText("txtVRes13"));
    case kSettingReserved3: return g_reserved[0];
    case kSettingReserved4: return g_reserved[1];
    case kSettingNoSystemDecoder: return Active("chkDisableDShow13") ? 1 : 0;
    default: return 0;
  }
}

// The resolution entries take `text`, while the other settings take `value`; callers pass both
// forms of the same number.
void SetSetting(const std::string& text, long value, int index) {
  switch (index) {
    case kSettingUseResolution: SetActive("chkResolution13", value != 0); break;
    case kSettingHorizontalRes:
    case kSettingVerticalRes:
      if (GtkWidget* w = Widget(index == kSettingHorizontalRes ? "txtHRes13" : "txtVRes13"))
        gtk_entry_set_text(GTK_ENTRY(w), text.c_str());
      break;
    case kSettingReserved3: g_reserved[0] = static_cast<int32_t>(value); break;
    case kSettingReserved4: g_reserved[1] = static_cast<int32_t>(value); break;
    // Just 1 ticks this button, while the resolution button takes any nonzero value: a stored 2
    // ticks chkResolution13 but leaves chkDisableDShow13 off.
    case kSettingNoSystemDecoder: SetActive("chkDisableDShow13", value == 1); break;
    default: Log("Unknown configuration setting %d.\n", index);
  }
}

void ReadConfig(GtkWidget* mainWindow) {
  // A non-null main window marks the full read, which also takes folders and window size. The
  // output folder gets its default here in case the file names none.
  if (mainWindow != nullptr) Main().outputFolder = DocumentsFolder();
  // Comes before the file is read, so whatever the file lacks keeps its default instead of a value
  // from earlier.
  ResetToDefaults();
  ConfigData data;
  ConfigFields got;
  bool missing = false;
  const Status read = g_configFile.empty() ? Status::Error("no configuration file in this run")
                                           : ReadConfigFile(g_configFile, data, got, &missing);
  if (!read) {
    // A run without a file and a file that does not exist yet are ordinary cases and are not
    // logged; other read failures are.
    if (!g_configFile.empty() && !missing) Log("Unable to read configuration: %s\n", read.reason().c_str());
  } else {
    Log("Reading configuration: %s\n", g_configFile.c_str());
    for (const std::string& p : got.problems) Log("Configuration file %s: %s.\n", g_configFile.c_str(), p.c_str());
    // Just the settings the file held are applied: if got.settings is 2, indexes 0 and 1 are set
    // and the later ones keep their defaults.
    for (int i = 0; i < got.settings; ++i)
      SetSetting(std::to_string(data.settings[i]), data.settings[i], i);
    if (mainWindow != nullptr) {
      if (got.inputFolder) SetInputFolder(data.inputFolder);
      if (got.outputFolder) Main().outputFolder = data.outputFolder;
    }
    ApplyFormats(data, got.formats);
    if (mainWindow != nullptr && got.size) {
      // Both sides must lie between 1 and 32767, so 0x600 or 40000x600 is logged and the window is
      // not resized.
      if (data.windowWidth > 0 && data.windowHeight > 0 && data.windowWidth <= kLargestWindowSide &&
          data.windowHeight <= kLargestWindowSide)
        gtk_window_resize(GTK_WINDOW(mainWindow), data.windowWidth, data.windowHeight);
      else
        Log("Configuration window size %dx%d is no size; the window keeps its own.\n", data.windowWidth,
            data.windowHeight);
    }
  }
  // Needed after a failed read too, because ResetToDefaults has changed the formats by then.
  AfterFormatChange();
  if (mainWindow != nullptr) PumpGtk(100);
}

bool WriteConfig() {
  // Having no file to write counts as success, so callers see false for a real failure alone.
  if (g_configFile.empty()) return true;
  ConfigData data;
  if (GtkWidget* main = Widget("frmMain")) {
    gint w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(main), &w, &h);
    data.windowWidth = w;
    data.windowHeight = h;
  }
  for (int i = 0; i < kConfigSettings; ++i) {
    const long v = GetSetting(i);
    // Read from the widgets at this moment, so unaccepted edits in an open configuration window
    // are saved as well.
    data.settings[i] = static_cast<int32_t>(v);
    Log("Config setting %d written: %ld\n", i, v);
  }
  data.inputFolder = InputFolder();
  data.outputFolder = Main().outputFolder;
  // Stored by format ID as 0 or 1, the order in which ApplyFormats reads them back.
  for (int id = 0; id < kNumStereoFormats; ++id) data.formats[id] = FormatEnabled(id) ? 1 : 0;
  std::vector<std::string> problems;
  const Status written = WriteConfigFile(g_configFile, data, &problems);
  // Problems are logged even when the file was written; the returned status alone decides success.
  for (const std::string& p : problems) Log("Configuration: %s.\n", p.c_str());
  if (!written) {
    Log("Unable to save configuration: %s\n", written.reason().c_str());
    Host().ShowMessage(std::string(kUnableToSave) + " " + written.reason(), MessageKind::Error);
    return false;
  }
  return true;
}

Resolution PageFlipResolution() {
  int w = 0, h = 0;
  ScreenSize(w, h);
  // The entries go in as raw text together with the screen size, so ChooseResolution can use the
  // screen's size instead of unusable text.
  const Resolution r = ChooseResolution(Active("chkResolution13"), EntryText("txtHRes13"), EntryText("txtVRes13"), w, h);
  Log("NVres requested. Returned %ldx%ld.\n", static_cast<long>(r.width), static_cast<long>(r.height));
  return r;
}

bool SystemDecoderDisabled() { return Active("chkDisableDShow13"); }

void ShowConfigWindow() {
  GtkWidget* w = Widget("frmConfig13");
  if (w == nullptr) return;
  // The lists are built on the first opening; later openings reuse them.
  if (ListView("scrAvailable13") == nullptr) {
    Log("Creating config dialog.\n");
    BuildList("scrAvailable13", "Supported 3D Formats", true);
    BuildList("scrToApply13", "3D Formats to Display", false);
  }
  // The enabled formats may have changed since the last opening, so this list is filled anew each
  // time.
  RefillToApply();
  if (GtkWidget* main = Widget("frmMain")) gtk_window_set_transient_for(GTK_WINDOW(w), GTK_WINDOW(main));
  gtk_window_set_position(GTK_WINDOW(w), GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_window_present(GTK_WINDOW(w));
}

void WireConfigWindow() {
  const struct {
    const char* button;
    void (*handler)(GtkButton*, gpointer);
  } kButtons[] = {{"cmdAdd13", OnAdd},       {"cmdRemove13", OnRemove}, {"cmdAddAll13", OnAddAll},
                  {"cmdRemoveAll13", OnRemoveAll}, {"cmdOK13", OnOk},      {"cmdCancel13", OnCancel}};
  for (const auto& b : kButtons)
    if (GtkWidget* w = Widget(b.button)) g_signal_connect(w, "clicked", G_CALLBACK(b.handler), nullptr);
  if (GtkWidget* w = Widget("frmConfig13")) g_signal_connect(w, "delete-event", G_CALLBACK(OnDelete), nullptr);
  if (GtkWidget* w = Widget("chkDisableDShow13")) {
    g_signal_connect(w, "toggled", G_CALLBACK(OnSystemDecoderToggled), nullptr);
    // Connecting a handler does not call it, so the button's present state is passed on once here;
    // later changes arrive through "toggled", including those made by ReadConfig.
    ApplyDecoderSwitch(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)));
  }
  SetCommand("Configuration", ShowConfigWindow);
}

}  // namespace vist
