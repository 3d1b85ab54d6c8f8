/*
 * Runs filters on the pane pictures from the toolbar menus, and edits the shared filter list in a
 * window. A menu command gathers parameters into a pool slot, processes the panes and then adds an
 * entry naming that slot to the list. The window's buttons change the core list, not the view; a
 * list observer creates the window if needed and rebuilds the view's model, so the core list stays
 * the authority. Window state is held in g_ui, and the input box shares g_input between its
 * handlers and the nested loop that waits for them. WireFilterMenus needs the builder's widgets to
 * be loaded first.
 */
#include "app/filters_window.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "app/mainwindow.h"
#include "app/menus.h"
#include "app/builder.h"
#include "app/dialogs.h"
#include "app/main_state.h"
#include "image/image.h"
#include "platform/log.h"
#include "platform/numbers.h"
#include "platform/uihost.h"
#include "workflows/adjustments.h"
#include "processing/filter_catalogue.h"
#include "workflows/filter_dispatch.h"
#include "processing/filter_list.h"

namespace vist {

namespace {

constexpr const char* kSelectFirst = "Please select a filter first.";

// Columns of the "Filters To Apply" model: the entry's fields in order.
enum { kColName, kColId, kColSlot, kColStart, kColEnd, kListColumns };

struct FiltersUi {
  // Compared with the current Builder() to decide whether the window is already set up; a
  // different builder means new widgets that need models and signals again.
  GtkBuilder* builder = nullptr;  // the builder the window was made from
  // Neither store pointer owns a reference: the tree view holding the model keeps it alive.
  GtkListStore* available = nullptr;
  GtkListStore* toApply = nullptr;
  // The window that gave up being modal for the filters window; HideFilters makes it modal again.
  // Null when there is nothing to give back.
  GtkWidget* modalParent = nullptr;
  // Filled by position in kFilterMenus, so that table may not hold more than four groups.
  std::array<GtkWidget*, 4> menus{};
  // The list observer's handle; 0 means none is registered yet.
  int observer = 0;
  FilterVideoQuery video;
  FilterFileChooser chooser;
} g_ui;

// The function is tested before it is called because calling an empty std::function throws. With
// no query set, no video counts as open.
bool VideoOpen() { return g_ui.video.isOpen && g_ui.video.isOpen(); }

// --- the input box ------------------------------------------------------------

struct InputBoxRun {
  // Non-null only while AskValue is waiting; EndInput quits it to let AskValue go on.
  GMainLoop* loop = nullptr;
  bool accepted = false;
  std::string text;  // the shared buffer OK copies the entry into
} g_input;

// All three ways out of the input box end here. The text is copied only on acceptance, so after a
// cancel g_input.text still holds an earlier answer and accepted must be checked first.
void EndInput(bool accepted) {
  g_input.accepted = accepted;
  if (accepted) g_input.text = gtk_entry_get_text(GTK_ENTRY(Widget("txtValue9")));
  gtk_widget_hide(Widget("dlgInputBox9"));
  if (g_input.loop) g_main_loop_quit(g_input.loop);
}

void OnInputOk(GtkButton*, gpointer) { EndInput(true); }
void OnInputCancel(GtkButton*, gpointer) { EndInput(false); }
gboolean OnInputDelete(GtkWidget*, GdkEvent*, gpointer) {
  EndInput(false);
  return TRUE;  // keep the window for the next question
}

// The parameter requests of the GUI.
class GtkParamAsker : public ParamAsker {
 public:
  // The vist:: qualifier is needed: inside the class the plain name finds this member, which would
  // call itself without end.
  bool AskValue(const std::string& prompt, const std::string& initial, std::string& text) override {
    return vist::AskValue(prompt, initial, text);
  }
  void AskChannels(FilterParams& flags) override { RunChannelDialog(flags); }
  void AskLevels(float& mn, float& mx, float& g) override { RunLevelsDialog(mn, mx, g); }
} g_asker;

// --- the filters window --------------------------------------------------------------

GtkTreeView* View(const char* name) { return GTK_TREE_VIEW(Widget(name)); }

// Row index of the selection in a view, or -1.
int SelectedRow(const char* view) {
  GtkTreeModel* model = nullptr;
  GtkTreeIter it;
  if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(View(view)), &model, &it)) return -1;
  GtkTreePath* path = gtk_tree_model_get_path(model, &it);
  // The model is a flat list, so the first index is the row. The index array belongs to the path
  // and has to be read before the path is freed.
  int row = gtk_tree_path_get_indices(path)[0];
  gtk_tree_path_free(path);
  return row;
}

void SelectRow(const char* view, int row) {
  if (row < 0) return;
  // The -1 ends the argument list; it is not an index.
  GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
  gtk_tree_selection_select_path(gtk_tree_view_get_selection(View(view)), path);
  gtk_tree_path_free(path);
}

// Answers the filter ID kept in column 1, or -1 without a selection. The row number would not do,
// because filters that are not available are left out of this list and rows need not match
// catalogue positions.
int SelectedAvailableId() {
  GtkTreeModel* model = nullptr;
  GtkTreeIter it;
  if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(View("tvAvailable7")), &model, &it)) return -1;
  int id = -1;
  gtk_tree_model_get(model, &it, 1, &id, -1);
  return id;
}

// Builds the text for lblDetails7: the name, one line for each prompt with the value of the same
// index from the entry's pool slot, and the frame range while a video is open. The prompts depend
// on the present left picture. An entry with start 0 and end -1 reads "Start Frame: 0, End Frame:
// Last".
std::string DetailsOf(const FilterEntry& e) {
  std::string text = e.name + "\n";
  const FilterPromptSet prompts = FilterPrompts(e.id, Main().left);
  const FilterParams& p = Pool().At(e.slot);
  char line[1200];
  for (int i = 0; i < prompts.count; ++i) text += prompts.prompts[i] + " " + FormatNumber(p[i]) + "\n";
  if (VideoOpen()) {
    if (e.end == -1) std::snprintf(line, sizeof line, "Start Frame: %ld, End Frame: Last", static_cast<long>(e.start));
    else
      std::snprintf(line, sizeof line, "Start Frame: %ld, End Frame: %ld", static_cast<long>(e.start),
                    static_cast<long>(e.end));
    text += line;
  }
  return text;
}

void RefreshLabels() {
  const int id = SelectedAvailableId();
  gtk_label_set_text(GTK_LABEL(Widget("lblDesc7")), id >= 0 ? FilterTooltip(id).c_str() : "");
  const int row = SelectedRow("tvToApply7");
  const auto& entries = Filters().Entries();
  // The row comes from the view and the entries from the core list, so the row is checked against
  // the list's size in case the two differ for a moment. The temporary string lives until the call
  // ends, which is long enough for the label to copy it.
  gtk_label_set_text(GTK_LABEL(Widget("lblDetails7")),
                     row >= 0 && row < static_cast<int>(entries.size()) ? DetailsOf(entries[row]).c_str() : "");
}

// Rebuilds the view's model from the core list, keeping the selected row.
void MirrorList() {
  // Without a builder EnsureFiltersDialog creates no model, yet the observer still calls here.
  if (g_ui.toApply == nullptr) return;
  // Read before the clear, which drops the selection along with the rows.
  const int selected = SelectedRow("tvToApply7");
  gtk_list_store_clear(g_ui.toApply);
  for (const FilterEntry& e : Filters().Entries()) {
    GtkTreeIter it;
    gtk_list_store_append(g_ui.toApply, &it);
    gtk_list_store_set(g_ui.toApply, &it, kColName, e.name.c_str(), kColId, e.id, kColSlot, e.slot, kColStart,
                       e.start, kColEnd, e.end, -1);
  }
  // The row number is kept, not the entry. With row 2 selected in a list that shrinks from three
  // entries to two, 2 < 2 fails and nothing is selected.
  if (selected >= 0 && selected < Filters().Size()) SelectRow("tvToApply7", selected);
  RefreshLabels();
}

void OnAdd(GtkButton*, gpointer) {
  const int id = SelectedAvailableId();
  if (id < 0) {
    Host().ShowMessage(kSelectFirst);
    return;
  }
  const std::string name = FilterName(id);
  Log("Adding filter: %s - %d\n", name.c_str(), id);
  // May ask the person for values, which end up in a pool slot. A refusal adds no entry.
  const GatherResult r = GatherFilterParams(id, Pool(), Main().left);
  // Start 0 and end -1 cover the whole video until Set Start or Set End narrows the range.
  if (r.accepted) Filters().Append(FilterEntry{name, id, r.slot, 0, -1});
}

// Runs op on the selected entry and selects `follow(row)` afterwards.
template <typename Op>
void OnSelected(Op op, int move) {
  const int row = SelectedRow("tvToApply7");
  if (row < 0) {
    Host().ShowMessage(kSelectFirst);
    return;
  }
  // MirrorList keeps the old row number, which after a move belongs to another entry, so the
  // selection is cleared and set anew. Moving row 2 up passes move -1 and selects row 1, following
  // the entry. Remove passes 0 and leaves nothing selected. When op answers false the selection
  // stays as it was.
  if (op(row)) {
    gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(View("tvToApply7")));
    if (move != 0) SelectRow("tvToApply7", row + move);
    RefreshLabels();
  }
}

void OnRemove(GtkButton*, gpointer) {
  OnSelected([](int r) { return Filters().Remove(r); }, 0);
}
void OnUp(GtkButton*, gpointer) {
  OnSelected([](int r) { return Filters().MoveUp(r); }, -1);
}
void OnDown(GtkButton*, gpointer) {
  OnSelected([](int r) { return Filters().MoveDown(r); }, 1);
}
void OnClear(GtkButton*, gpointer) { Filters().Clear(); }

std::string ChooseFile(bool save) {
  // An installed chooser replaces the dialog entirely; its path is returned as it is, without the
  // extension handling below.
  if (g_ui.chooser) return g_ui.chooser(save);
  GtkWidget* dlg = gtk_file_chooser_dialog_new(
      save ? "Save Filter Set" : "Open Filter Set", GTK_WINDOW(Widget("frmFilters7")),
      save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL,
      save ? GTK_STOCK_SAVE : GTK_STOCK_OPEN, GTK_RESPONSE_ACCEPT, nullptr);
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dlg), TRUE);
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, "Filter sets (*.flt)");
  gtk_file_filter_add_pattern(filter, "*.flt");
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dlg), filter);
  std::string path;
  if (gtk_dialog_run(GTK_DIALOG(dlg)) == GTK_RESPONSE_ACCEPT) {
    // The name is a newly allocated string that the caller frees, and it can be null; g_free
    // accepts null.
    gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dlg));
    if (name) path = name;
    g_free(name);
    // The suffix test is case-sensitive: "soft" becomes "soft.flt", and "soft.FLT" becomes
    // "soft.FLT.flt".
    if (save && !path.empty() && !g_str_has_suffix(path.c_str(), ".flt")) path += ".flt";
  }
  gtk_widget_destroy(dlg);
  return path;
}

void OnLoad(GtkButton*, gpointer) {
  const std::string path = ChooseFile(false);
  if (path.empty()) return;
  const Status loaded = LoadFilterSet(path, Filters(), Pool());
  Host().ShowMessage(loaded ? "File loaded successfully." : OpenFailedMessage(loaded.reason()));
}

void OnSave(GtkButton*, gpointer) {
  const std::string path = ChooseFile(true);
  if (path.empty()) return;
  if (const Status saved = SaveFilterSet(path, Filters(), Pool()); !saved) {
    Log("%s\n", saved.reason().c_str());
    Host().ShowMessage(SaveFailedMessage(saved.reason()));
    return;
  }
  Host().ShowMessage("File saved successfully.");
}

void SetFrame(bool start) {
  if (!VideoOpen()) {
    Host().ShowMessage(
        "You must have a 2D video open in the left pane to use this function. Use the 'Open 2D Video' button.");
    return;
  }
  const int row = SelectedRow("tvToApply7");
  if (row < 0) {
    Host().ShowMessage(kSelectFirst);
    return;
  }
  // A query that supplies isOpen but no currentFrame gives frame 0.
  const int32_t frame = static_cast<int32_t>(g_ui.video.currentFrame ? g_ui.video.currentFrame() : 0);
  if (start) Filters().SetStart(row, frame);
  else Filters().SetEnd(row, frame);
  Log("Changed method: %s\n", Filters().Entries()[row].name.c_str());
}

void OnSetStart(GtkButton*, gpointer) { SetFrame(true); }
void OnSetEnd(GtkButton*, gpointer) { SetFrame(false); }

// Gives modality back to the parent that ShowFiltersDialog took it from. The parent is then
// forgotten, so closing the window after a later non-modal showing does not make that parent modal
// again.
void HideFilters() {
  GtkWidget* win = Widget("frmFilters7");
  gtk_window_set_modal(GTK_WINDOW(win), FALSE);
  gtk_widget_hide(win);
  if (g_ui.modalParent) gtk_window_set_modal(GTK_WINDOW(g_ui.modalParent), TRUE);
  g_ui.modalParent = nullptr;
}

void OnDone(GtkButton*, gpointer) { HideFilters(); }
void OnRunList(GtkButton*, gpointer) { RunFilterListOnPair(); }
gboolean OnFiltersDelete(GtkWidget*, GdkEvent*, gpointer) {
  HideFilters();
  // TRUE stops GTK's default handling, which would destroy the window; its widgets and models are
  // used again at the next showing.
  return TRUE;
}

// "event-after" comes once GTK has handled the event, so the labels are read from the updated
// selection. It also covers selection changes that do not move the cursor.
gboolean OnViewEvent(GtkWidget*, GdkEvent*, gpointer) {
  RefreshLabels();
  return FALSE;
}
void OnCursorChanged(GtkTreeView*, gpointer) { RefreshLabels(); }

void AddNameColumn(GtkTreeView* view, const char* title) {
  GtkCellRenderer* text = gtk_cell_renderer_text_new();
  // Column 0 holds the name in both models, which lets the two views share this helper.
  gtk_tree_view_append_column(view, gtk_tree_view_column_new_with_attributes(title, text, "text", 0, nullptr));
}

// A widget name the builder does not know is skipped without a message.
void Connect(const char* name, const char* signal, GCallback cb) {
  if (GtkWidget* w = Widget(name)) g_signal_connect(w, signal, cb, nullptr);
}

// --- menus ------------------------------------------------------------------------------

void OnMenuItem(GtkMenuItem*, gpointer id) { RunFilterCommand(GPOINTER_TO_INT(id)); }

void OnPopup(GtkToolButton*, gpointer menu) {
  // Without a position function the menu opens at the pointer. The button is 0 because the menu is
  // opened from a "clicked" signal, not from a button press.
  gtk_menu_popup(GTK_MENU(menu), nullptr, nullptr, nullptr, nullptr, 0, gtk_get_current_event_time());
}

void OnSwap(GtkToolButton*, gpointer) { RunFilterCommand(kFilterSwap); }
void OnFiltersButton(GtkToolButton*, gpointer) { ShowFiltersDialog(false, nullptr); }

// Takes every catalogue filter of the group, without the FilterIsAvailable test that the window's
// list applies. The filter's ID goes along as the item's data, and OnMenuItem hands it to
// RunFilterCommand.
GtkWidget* BuildMenu(int group) {
  GtkWidget* menu = gtk_menu_new();
  for (const FilterInfo& f : FilterCatalogue()) {
    if (f.group == group) AppendPictureItem(menu, f.name, f.icon, f.tooltip, G_CALLBACK(OnMenuItem), f.id);
  }
  gtk_widget_show_all(menu);
  return menu;
}

}  // namespace

// Blocks the caller in a nested main loop while GTK goes on handling events, until OK, Cancel or
// closing the box calls EndInput. On a cancel, or when the box does not exist, it answers false
// and leaves text untouched.
bool AskValue(const std::string& prompt, const std::string& initial, std::string& text) {
  GtkWidget* box = Widget("dlgInputBox9");
  if (box == nullptr) return false;
  gtk_label_set_text(GTK_LABEL(Widget("lblDesc9")), prompt.c_str());
  gtk_entry_set_text(GTK_ENTRY(Widget("txtValue9")), initial.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
  gtk_window_set_modal(GTK_WINDOW(box), TRUE);
  // Return in the entry confirms: OK is the window's default button.
  if (GtkWidget* ok = Widget("cmdOK9")) {
    gtk_widget_set_can_default(ok, TRUE);
    gtk_window_set_default(GTK_WINDOW(box), ok);
  }
  gtk_entry_set_activates_default(GTK_ENTRY(Widget("txtValue9")), TRUE);
  g_input.accepted = false;
  g_input.loop = g_main_loop_new(nullptr, FALSE);
  gtk_widget_show(box);
  gtk_widget_grab_focus(Widget("txtValue9"));
  g_main_loop_run(g_input.loop);
  g_main_loop_unref(g_input.loop);
  // Cleared so that a later EndInput does not quit a loop that has been released.
  g_input.loop = nullptr;
  if (g_input.accepted) text = g_input.text;
  return g_input.accepted;
}

void EnsureFiltersDialog() {
  // Makes repeated calls cheap: the setup runs once for each builder, and connecting the signals
  // twice would run every handler twice.
  if (Builder() == nullptr || g_ui.builder == Builder()) return;
  Log("Creating filters dialog.\n");
  g_ui.builder = Builder();
  // A remembered parent would belong to the previous builder's windows.
  g_ui.modalParent = nullptr;

  g_ui.available = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_INT);
  for (const FilterInfo& f : FilterCatalogue()) {
    if (!FilterIsAvailable(f.id)) continue;
    GtkTreeIter it;
    gtk_list_store_append(g_ui.available, &it);
    gtk_list_store_set(g_ui.available, &it, 0, f.name, 1, f.id, -1);
  }
  gtk_tree_view_set_model(View("tvAvailable7"), GTK_TREE_MODEL(g_ui.available));
  // The view took its own reference, so dropping this one leaves the view as the owner and the
  // model goes away with it. The same holds for the second store below.
  g_object_unref(g_ui.available);
  AddNameColumn(View("tvAvailable7"), "Available Filters");

  // The types follow the kCol order: the name, then four integers for ID, slot, start and end.
  g_ui.toApply = gtk_list_store_new(kListColumns, G_TYPE_STRING, G_TYPE_INT, G_TYPE_INT, G_TYPE_INT, G_TYPE_INT);
  gtk_tree_view_set_model(View("tvToApply7"), GTK_TREE_MODEL(g_ui.toApply));
  g_object_unref(g_ui.toApply);
  AddNameColumn(View("tvToApply7"), "Filters To Apply");

  Connect("cmdAdd7", "clicked", G_CALLBACK(OnAdd));
  Connect("cmdRemove7", "clicked", G_CALLBACK(OnRemove));
  Connect("cmdUp7", "clicked", G_CALLBACK(OnUp));
  Connect("cmdDown7", "clicked", G_CALLBACK(OnDown));
  Connect("cmdClear7", "clicked", G_CALLBACK(OnClear));
  Connect("cmdLoad7", "clicked", G_CALLBACK(OnLoad));
  Connect("cmdSave7", "clicked", G_CALLBACK(OnSave));
  Connect("cmdSetStart7", "clicked", G_CALLBACK(OnSetStart));
  Connect("cmdSetEnd7", "clicked", G_CALLBACK(OnSetEnd));
  Connect("cmdDone7", "clicked", G_CALLBACK(OnDone));
  Connect("cmdRunList7", "clicked", G_CALLBACK(OnRunList));
  if (GtkWidget* w = Widget("lblPurpose7")) gtk_label_set_text(GTK_LABEL(w), kFilterListPurpose);
  Connect("frmFilters7", "delete-event", G_CALLBACK(OnFiltersDelete));
  for (const char* view : {"tvAvailable7", "tvToApply7"}) {
    Connect(view, "cursor-changed", G_CALLBACK(OnCursorChanged));
    Connect(view, "event-after", G_CALLBACK(OnViewEvent));
  }
  // Brings in entries the core list already held before this window existed.
  MirrorList();
}

void ShowFiltersDialog(bool modal, GtkWidget* parent) {
  EnsureFiltersDialog();
  GtkWidget* win = Widget("frmFilters7");
  if (win == nullptr) return;
  const bool video = VideoOpen();
  for (const char* name : {"cmdSetStart7", "cmdSetEnd7"}) {
    if (GtkWidget* b = Widget(name)) {
      if (video) gtk_widget_show(b);
      else gtk_widget_hide(b);
    }
  }
  // With a video the list already runs on every frame shown.
  if (GtkWidget* b = Widget("cmdRunList7")) {
    if (video) gtk_widget_hide(b);
    else gtk_widget_show(b);
  }
  // A non-modal call leaves modality and the remembered parent alone, so RunFilterCommand can show
  // the window again without disturbing a modal showing.
  if (modal) {
    if (parent) gtk_window_set_modal(GTK_WINDOW(parent), FALSE);
    g_ui.modalParent = parent;
    gtk_window_set_modal(GTK_WINDOW(win), TRUE);
  }
  gtk_widget_show(win);
  // The details depend on the left picture and on whether a video is open, and both may have
  // changed while the window was hidden.
  RefreshLabels();
}

namespace {

// The pane names follow what a function did to the pictures: Swap swaps
// them, a depthmap made into the right pane is named after the left picture.
void FollowPaneNames(int id, bool rightReplaced) {
  if (id == kFilterSwap) {
    // Both names are read before either is written; otherwise the second update would copy back
    // the name just set and both panes would show the same one.
    const std::string left = PaneFileName(1), right = PaneFileName(2);
    UpdateImageFileName(1, right);
    UpdateImageFileName(2, left);
  } else if (id == kFilterCreateDepthmap && rightReplaced) {
    const std::string left = PaneFileName(1);
    // With "a.png" on the left the right pane becomes "Depthmap of a.png"; a left pane without a
    // file name gives plain "Depthmap".
    UpdateImageFileName(2, left == kNoFileName ? std::string("Depthmap") : "Depthmap of " + left);
  }
}

// Compares size and pixel depth first, since rows of different lengths cannot be compared, then
// the pixel bytes row by row. Only width times bytes per pixel are compared, 1920 bytes for 640
// pixels of 3 bytes, so any padding after a row plays no part.
bool SamePicture(const Image& a, const Image& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.BytesPerPixel() != b.BytesPerPixel()) return false;
  const size_t row = static_cast<size_t>(a.Width()) * a.BytesPerPixel();
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.Row(y), b.Row(y), row) != 0) return false;
  return true;
}

}  // namespace

void RunFilterListOnPair() {
  MainState& m = Main();
  if (AdjustmentActive()) {
    Host().ShowMessage("You have an adjustment active. Please accept or cancel it before proceeding.");
    return;
  }
  if (Filters().Size() == 0) {
    Host().ShowMessage("The list of filters to apply is empty. Add filters to it first.");
    return;
  }
  // Taken after the checks and before the first change, so a refused run leaves no undo point and
  // one undo covers the whole list.
  SaveUndo();
  // The earlier right picture is kept to tell afterwards whether the run changed it, which decides
  // the depthmap naming.
  Image rightBefore;
  rightBefore.CopyFrom(m.right);
  ApplyFilterList(Filters(), Pool(), m.session.running, m.left, m.right, false, 0, 0);
  bool depthmap = false;
  for (const FilterEntry& e : Filters().Entries()) {
    // Names are exchanged once for each Swap entry, so two of them cancel out, as they do for the
    // pictures.
    if (e.id == kFilterSwap) FollowPaneNames(kFilterSwap, false);
    depthmap = depthmap || e.id == kFilterCreateDepthmap;
  }
  if (depthmap) FollowPaneNames(kFilterCreateDepthmap, !SamePicture(rightBefore, m.right));
  RefreshPanes();
}

void RunFilterCommand(int id) {
  MainState& m = Main();
  if (AdjustmentActive()) {
    Host().ShowMessage("You have an adjustment active. Please accept or cancel it before proceeding.");
    return;
  }
  // Parameters are gathered before anything is changed: cancelling a question leaves the pictures,
  // the undo state and the list as they were.
  const GatherResult r = GatherFilterParams(id, Pool(), m.left);
  if (!r.accepted) return;
  SaveUndo();
  Image rightBefore;
  // Only the depthmap command compares the right picture afterwards, so other commands are spared
  // the copy; the && below keeps them from comparing against the empty image.
  if (id == kFilterCreateDepthmap) rightBefore.CopyFrom(m.right);
  filterProcess(m.left, m.right, id, false, false, Pool().At(r.slot), m.session.running);
  FollowPaneNames(id, id == kFilterCreateDepthmap && !SamePicture(rightBefore, m.right));
  // The entry refers to the same slot the filter has just used, so replaying the list uses the
  // values given here. The list observer then updates the window.
  AddFilterEntry(Filters(), FilterName(id), id, r.slot);
  if (VideoOpen()) ShowFiltersDialog(false, nullptr);
  RefreshPanes();
}

// Finds the menu by its group's position in kFilterMenus. Null for an unknown group, and also
// before WireFilterMenus has built the menus.
GtkWidget* FilterMenu(int group) {
  for (size_t i = 0; i < kFilterMenus.size(); ++i)
    if (kFilterMenus[i].group == group) return g_ui.menus[i];
  return nullptr;
}

void WireFilterMenus() {
  // Installed by address; g_asker is a static object and so outlives every question.
  SetParamAsker(&g_asker);
  for (size_t i = 0; i < kFilterMenus.size(); ++i) {
    g_ui.menus[i] = BuildMenu(kFilterMenus[i].group);
    if (GtkWidget* button = Widget(kFilterMenus[i].button))
      g_signal_connect(button, "clicked", G_CALLBACK(OnPopup), g_ui.menus[i]);
  }
  Connect("tlbSwap", "clicked", G_CALLBACK(OnSwap));
  Connect("tlbFilters", "clicked", G_CALLBACK(OnFiltersButton));
  Connect("cmdOK9", "clicked", G_CALLBACK(OnInputOk));
  Connect("cmdCancel9", "clicked", G_CALLBACK(OnInputCancel));
  Connect("dlgInputBox9", "delete-event", G_CALLBACK(OnInputDelete));
  WireParamDialogs();
  // The list is created with the window: the first entry added creates it.
  if (g_ui.observer) Filters().RemoveObserver(g_ui.observer);
  // The order matters: MirrorList does nothing until EnsureFiltersDialog has made the model. The
  // earlier observer was removed above, so wiring again does not mirror each change twice.
  g_ui.observer = Filters().AddObserver([] {
    EnsureFiltersDialog();
    MirrorList();
  });
}

// Only stores the query. The window's video buttons are chosen in ShowFiltersDialog and so follow
// at its next call.
void SetFilterVideoQuery(FilterVideoQuery query) { g_ui.video = std::move(query); }
void SetFilterFileChooser(FilterFileChooser chooser) { g_ui.chooser = std::move(chooser); }

}  // namespace vist
