/*
 * Gathers what to play and how from the widgets of frmVideoPlay1, runs PlayVideo with it, then
 * puts the stopping point back into the start field and, for the main window's own videos, into
 * the panes. The chosen file is kept in g_player between clicks, while the other settings are read
 * when Play is pressed. EditingMode() tells whether the open slots are played, in which case
 * ApplyVisibility hides the file and DVD choices. WirePlayerWindow has to run before
 * ShowPlayerWindow, since OnShow prepares the fields through the "show" signal it connects.
 */
#include "app/player_window.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/builder.h"
#include "app/catalogue_combo.h"
#include "app/chooser.h"
#include "app/dialogs.h"
#include "app/display.h"
#include "app/filters_window.h"
#include "app/main_state.h"
#include "app/mainwindow.h"
#include "app/menus.h"
#include "display/dispatcher.h"
#include "platform/log.h"
#include "platform/uihost.h"
#include "stereo/catalogue.h"
#include "video/vidtools.h"
#include "workflows/video_jobs.h"
#include "workflows/video_play.h"

namespace vist {

namespace {

// What the window remembers between clicks. playPath counts only while fileSelected is true, and
// playing is true just for the span of the PlayVideo call.
struct PlayerWindow {
  bool fileSelected = false;
  bool dualStream = false;
  std::string playPath;
  bool combosFilled = false;
  bool playing = false;
} g_player;

void SetLabel(const char* name, const std::string& text) {
  if (GtkWidget* w = Widget(name)) gtk_label_set_text(GTK_LABEL(w), text.c_str());
}

void SetVisible(const char* name, bool visible) {
  if (GtkWidget* w = Widget(name)) gtk_widget_set_visible(w, visible);
}

void SetEntry(const char* name, long value) {
  if (GtkWidget* w = Widget(name)) gtk_entry_set_text(GTK_ENTRY(w), std::to_string(value).c_str());
}

// Answers -1 both when no row is selected and when the widget does not exist.
int ComboRow(const char* name) {
  GtkWidget* w = Widget(name);
  return w ? gtk_combo_box_get_active(GTK_COMBO_BOX(w)) : -1;
}

void SelectRow(const char* name, int row) {
  if (GtkWidget* w = Widget(name)) gtk_combo_box_set_active(GTK_COMBO_BOX(w), row);
}

// Asked afresh at each use, because videos can be opened or closed while the window exists.
bool EditingMode() { return PlaysEditingSlots(Video()); }

void ApplyVisibility() {
  const bool dvd = Ticked("optPlayDVD1");
  if (EditingMode()) {
    // The DVD choice is about to be hidden, so it is switched back to file first; otherwise Play
    // would still read it as ticked.
    if (dvd)
      if (GtkWidget* w = Widget("optPlayFile1")) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), TRUE);
    for (const char* name : {"cmdSelect1", "cmdSelectMulti1", "lblInput1", "lblInputFormat1", "cmbInput1",
                             "optPlayDVD1", "optPlayFile1"})
      SetVisible(name, false);
    SetLabel("lblPlayFrom1", "Start at time (s)");
    return;
  }
  SetVisible("lblPlayFrom1", true);
  SetVisible("optPlayDVD1", true);
  SetVisible("optPlayFile1", true);
  for (const char* name : {"cmdSelect1", "cmdSelectMulti1", "lblInput1"}) SetVisible(name, !dvd);
  for (const char* name : {"lblInputFormat1", "cmbInput1"}) SetVisible(name, dvd);
  // The same entry holds a title for a DVD and seconds for a file, so its label has to follow the
  // choice.
  SetLabel("lblPlayFrom1", dvd ? "Start at title" : "Start at time (s)");
}

void OnShow(GtkWidget*, gpointer) {
  g_player.fileSelected = false;
  // The lists are filled on the first show only; later shows just go back to row 0.
  if (!g_player.combosFilled) {
    if (GtkWidget* w = Widget("cmbInput1")) PopulateCombo(GTK_COMBO_BOX(w), false);
    if (GtkWidget* w = Widget("cmbOutput1")) PopulateCombo(GTK_COMBO_BOX(w), true);
    g_player.combosFilled = true;
  }
  SelectRow("cmbInput1", 0);
  SelectRow("cmbOutput1", 0);
  SetLabel("lblInput1", "Not Selected");
  ApplyVisibility();
  const RecentOutputVideo& recent = LastOutputVideo();
  // The last video written is offered as the selection, replacing the "Not Selected" set above, so
  // it can be played at once.
  if (!recent.lastOutputPath.empty()) {
    Log("Previous video file selected: %s\n", recent.lastOutputPath.c_str());
    SetLabel("lblInput1", recent.lastOutputPath);
    SelectRow("cmbInput1", ComboPosOfID(recent.lastOutputFormat));
    g_player.playPath = recent.lastOutputPath;
    g_player.fileSelected = true;
    g_player.dualStream = false;
  }
  if (EditingMode()) {
    const float rate = Video().GetVideoFrameRate(VIDEO_LEFT);
    // Turns the left pane's frame into whole seconds, rounded down: frame 260 at 25 frames per
    // second gives 10. An unknown rate gives 0 instead of a division by zero.
    SetEntry("txtFromTime1", rate > 0 ? static_cast<long>(Main().leftPosition / rate) : 0);
  }
}

void SelectFile(GtkButton*, gpointer) {
  std::string path;
  if (!OpenFileDialog(path, false) || path.empty()) return;
  int format = 0;
  // Cancelling either dialog returns before g_player is touched, so an earlier selection stays in
  // force.
  if (!OpenVideoWithPreview(format, path, true)) return;
  Log("Video file selected: %s\n", path.c_str());
  SetLabel("lblInput1", path);
  // The rate comes from the slot the preview opened, so it has to be read before ResetPanes. In
  // sequence mode a rate of 0.5 makes each frame last two seconds: frame 6 starts at 12.
  const float rate = Video().State().sequenceMode ? 0.5f
                     : Video().IsVideoOpen(VIDEO_LEFT) ? Video().GetVideoFrameRate(VIDEO_LEFT)
                                                       : 0.0f;
  SetEntry("txtFromTime1", rate > 0 ? static_cast<long>(static_cast<double>(ChooserFrame()) / rate) : 0);
  SelectRow("cmbInput1", ComboPosOfID(format));
  g_player.playPath = path;
  g_player.fileSelected = true;
  // The preview video closes again: the player opens the file itself.
  ResetPanes();
  g_player.dualStream = false;
  // Comes after ResetPanes because EditingMode() looks at the slots, which the preview had filled.
  ApplyVisibility();
}

// Takes the file without a preview, so the input format and the start time keep their present
// values.
void SelectDualStream(GtkButton*, gpointer) {
  std::string path;
  if (!OpenFileDialog(path, false) || path.empty()) return;
  Log("Dual stream video file selected: %s\n", path.c_str());
  SetLabel("lblInput1", path);
  g_player.playPath = path;
  g_player.fileSelected = true;
  g_player.dualStream = true;
}

void Play(GtkButton*, gpointer) {
  // A click that arrives while PlayVideo is still running is dropped, so playback cannot start
  // inside itself.
  if (g_player.playing) return;
  PlayRequest request;
  request.dvd = Ticked("optPlayDVD1");
  request.dualStream = g_player.dualStream && !request.dvd;
  // A DVD plays from the disc drive unless a DVD folder was chosen.
  request.path = g_player.fileSelected && !request.dvd ? g_player.playPath : std::string();
  // Despite its name, IDToComboPos is given a row here and its result is used as the format;
  // ComboPosOfID is used for the other direction when a row is selected.
  request.inputFormat = IDToComboPos(ComboRow("cmbInput1"));
  request.sound = Ticked("chkSound1");
  request.overrideRate = Ticked("chkOverride1");
  // The override rate counts only when ticked; the start is always read.
  if (request.overrideRate) {
    const std::optional<double> rate = EntryNumber("txtOverride1", "The frame rate");
    // An entry that gives no number ends the command before anything is played.
    if (!rate) return;
    request.rate = static_cast<float>(*rate);
  }
  const std::optional<long long> from = EntryWholeNumber("txtFromTime1", "The start time");
  if (!from) return;
  request.startAt = static_cast<long>(*from);
  request.displayID = IDToComboPos(ComboRow("cmbOutput1"));
  request.highQuality = Ticked("chkHighQuality");
  request.scale = Ticked("chkScale1");
  request.swap = Ticked("chkSwap1");
  request.sliderOffset = Main().sliderOffset;
  PlayResult result;
  // Set only after the last early return for a bad entry, so none of those can leave it true and
  // block Play for good.
  g_player.playing = true;
  const Status outcome = PlayVideo(Video(), Filters(), Pool(), AppDisplay(), request, result);
  // Cleared before the outcome is looked at, so Play works again after a failure too.
  g_player.playing = false;
  if (!outcome) {
    Host().ShowMessage(outcome.reason());
    return;
  }
  // A negative resumeAt leaves the start time as the user typed it.
  if (result.resumeAt >= 0) SetEntry("txtFromTime1", result.resumeAt);
  // The main window's videos stay where playback stopped. Frames skipped at
  // the end can count past the last one: the panes then show the last frame
  // rather than staying where playback began.
  if (result.editing) {
    long frame = static_cast<long>(result.ReachedFrame());
    if (Video().IsVideoOpen(VIDEO_LEFT)) {
      // With a length of 100, a reached frame of 104 becomes 99. A length of 0 gives -1, which the
      // max below raises to 0.
      frame = std::min(frame, static_cast<long>(Video().GetVideoLength(VIDEO_LEFT)) - 1);
      GoToFrameBoth(std::max(0L, frame));
      // The start time follows the panes, as it does when the window opens.
      const float rate = Video().GetVideoFrameRate(VIDEO_LEFT);
      // Replaces the value written from resumeAt above, and has to follow GoToFrameBoth to see the
      // new position.
      if (result.resumeAt >= 0) SetEntry("txtFromTime1", rate > 0 ? static_cast<long>(Main().leftPosition / rate) : 0);
    } else {
      // Without an open left video there is no length to limit the frame by, so only the lower
      // bound is applied.
      GoToFrameBoth(std::max(0L, frame));
    }
  }
}

void Close() {
  // The window is hidden and not destroyed, so its widgets and handlers serve the next show.
  if (GtkWidget* w = Widget("frmVideoPlay1")) gtk_widget_hide(w);
}

void Connect(const char* name, const char* signal, GCallback cb) {
  if (GtkWidget* w = Widget(name)) g_signal_connect(w, signal, cb, nullptr);
}

}  // namespace

void ShowPlayerWindow() {
  GtkWidget* w = Widget("frmVideoPlay1");
  if (w == nullptr) return;
  // The "show" signal comes only when the window was hidden; if it is already open, the selection
  // stays and the window is just brought forward.
  gtk_widget_show(w);
  gtk_window_present(GTK_WINDOW(w));
}

// Meant to run once for a loaded set of widgets: a second call on the same ones would connect each
// handler again, and one click would then act twice.
void WirePlayerWindow() {
  g_player = PlayerWindow{};
  SetLabel("lblInputFormat1", std::string("Input") + ": " + "Select 3D Format");
  SetLabel("lblDisplayFormat1", std::string("Display") + ": " + "Select 3D Format");
  // Done before the "clicked" handlers are connected, so this change does not run ApplyVisibility.
  if (GtkWidget* w = Widget("optPlayFile1")) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), TRUE);
  SetVisible("chkOverride1", false);
  SetVisible("txtOverride1", false);
  Connect("frmVideoPlay1", "show", G_CALLBACK(OnShow));
  Connect("frmVideoPlay1", "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
            Close();
            // TRUE stops GTK from destroying the window after Close() has hidden it.
            return TRUE;
          }));
  Connect("cmdClose1", "clicked", G_CALLBACK(+[](GtkButton*, gpointer) { Close(); }));
  Connect("cmdSelect1", "clicked", G_CALLBACK(SelectFile));
  Connect("cmdSelectMulti1", "clicked", G_CALLBACK(SelectDualStream));
  Connect("cmdPlay1", "clicked", G_CALLBACK(Play));
  Connect("cmdFilters1", "clicked",
          G_CALLBACK(+[](GtkButton*, gpointer) { ShowFiltersDialog(true, Widget("frmVideoPlay1")); }));
  Connect("optPlayFile1", "clicked", G_CALLBACK(+[](GtkButton*, gpointer) { ApplyVisibility(); }));
  Connect("optPlayDVD1", "clicked", G_CALLBACK(+[](GtkButton*, gpointer) { ApplyVisibility(); }));
  SetCommand("Player", ShowPlayerWindow);
}

}  // namespace vist
