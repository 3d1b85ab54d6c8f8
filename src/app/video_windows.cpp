#include "app/video_windows.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "app/catalogue_combo.h"
#include "app/dialogs.h"
#include "app/filters_window.h"
#include "app/mainwindow.h"
#include "app/builder.h"
#include "image/image.h"
#include "app/main_state.h"
#include "platform/log.h"
#include "platform/uihost.h"
#include "stereo/catalogue.h"
#include "video/frames.h"
#include "video/vidtools.h"
#include "video/vplayer.h"
#include "workflows/video_jobs.h"

namespace vist {

namespace {

constexpr const char* kStopFirst = "Stop video processing before closing this window.";

// The run checks the source itself (a 3D video open in slot 0), so the
// window keeps no record of which input was chosen.
struct ConvertWindow {
  bool outputSelected = false;
  bool inputFilled = false, outputFilled = false;
  ConvertJob job;  // the output and encoder chosen, and `processing` while it runs
} g_convert;

struct JoinWindow {
  bool ownsLeft = false;  // the window opened the left video (it never owns the right)
  bool outputSelected = false;
  bool comboFilled = false;
  JoinJob job;
} g_join;

// A whole number typed in an entry; false (the person told) when it is none.
bool NumberIn(const char* entry, const char* what, long& value) {
  const std::optional<long long> v = EntryWholeNumber(entry, what);
  if (v) value = static_cast<long>(*v);
  return v.has_value();
}

void SetNumber(const char* entry, long value) {
  if (GtkWidget* w = Widget(entry)) gtk_entry_set_text(GTK_ENTRY(w), std::to_string(value).c_str());
}

void SetLabel(const char* name, const std::string& text) {
  if (GtkWidget* w = Widget(name)) gtk_label_set_text(GTK_LABEL(w), text.c_str());
}

// The layout ID of a catalogue combo's selected row.
int32_t SelectedLayout(const char* combo) {
  GtkWidget* w = Widget(combo);
  // The row number goes in and the layout ID comes out; no selection and a missing combo both go
  // in as -1.
  return IDToComboPos(w ? gtk_combo_box_get_active(GTK_COMBO_BOX(w)) : -1);
}

// Adds the rows once but selects the first row on every call. The flag stays false while the combo
// is missing, so a later show tries again.
void FillOnce(bool& filled, const char* combo) {
  GtkWidget* w = Widget(combo);
  if (w == nullptr) return;
  if (!filled) PopulateCombo(GTK_COMBO_BOX(w), false);
  filled = true;
  gtk_combo_box_set_active(GTK_COMBO_BOX(w), 0);
}

// The save-video dialog; true with the path and encoder type chosen.
bool ChooseOutput(std::string& path, int32_t& encoderType, const char* label) {
  int type = 0;
  if (!SaveFileDialog(path, type, 2)) return false;
  Log("Video output file selected: %s\n", path.c_str());
  encoderType = type;
  SetLabel(label, path);
  return true;
}

// The close box and the Close button: a window whose loop runs stays open.
bool CloseGuard(uint8_t processing) {
  if (!processing) return true;
  Host().ShowMessage(kStopFirst);
  return false;
}

void Hide(const char* window) {
  if (GtkWidget* w = Widget(window)) gtk_widget_hide(w);
}

void Connect(const char* name, const char* signal, GCallback cb) {
  if (GtkWidget* w = Widget(name)) g_signal_connect(w, signal, cb, nullptr);
}

// --- frmVideoEdit3 ----------------------------------------------------------------

void ConvertReset(GtkWidget*, gpointer) {
  g_convert.outputSelected = false;
  // The job is cleared field by field, so the encoder type stays until another output is chosen.
  g_convert.job.processing = 0;
  g_convert.job.output.clear();
  FillOnce(g_convert.inputFilled, "cmbInput3");
  FillOnce(g_convert.outputFilled, "cmbOutput3");
  SetNumber("txtFromTime3", static_cast<long>(Main().leftPosition));
}

// Only hides the window; a video opened through it stays open in the main window, unlike the left
// video in JoinClose.
void ConvertClose() {
  if (CloseGuard(g_convert.job.processing)) Hide("frmVideoEdit3");
}

void ConvertChooseInput(GtkButton*, gpointer) {
  std::string path;
  if (!OpenFileDialog(path, false)) return;
  int format = 0;
  // The person picks the layout in the preview; it comes back in format and is also stored with
  // the open video. If the chooser is cancelled, all videos are closed and the result is false, so
  // the label below keeps its old text.
  if (!OpenVideoWithPreview(format, path, true)) return;
  Log("Video file selected: %s\n", path.c_str());
  SetLabel("lblInput3", path);
  // Shows the layout just chosen; ConvertRun does not read this combo.
  if (GtkWidget* w = Widget("cmbInput3")) gtk_combo_box_set_active(GTK_COMBO_BOX(w), ComboPosOfID(format));
}

void ConvertChooseOutput(GtkButton*, gpointer) {
  std::string path;
  if (!ChooseOutput(path, g_convert.job.encoderType, "lblOutput3")) return;
  g_convert.job.output = path;
  g_convert.outputSelected = true;
}

void ConvertRun(GtkButton*, gpointer) {
  ConvertJob& job = g_convert.job;
  if (job.processing) return;  // a second click while the loop pumps events
  if (!g_convert.outputSelected) job.output.clear();
  job.outputFormat = SelectedLayout("cmbOutput3");
  job.stopAfter = Ticked("chkStop3");
  // The frame count matters only when ticked.
  if (!NumberIn("txtFromTime3", "The first frame", job.startFrame) ||
      (job.stopAfter && !NumberIn("txtStopAfter3", "The number of frames", job.stopCount)))
    return;
  job.withAudio = Ticked("chkAudio3");
  job.jobWindow = Widget("frmVideoEdit3");
  // The job shows its own messages; the reason goes to the log as well.
  const Status outcome = ConvertVideo(Video(), Filters(), Pool(), job);
  if (!outcome) Log("Video conversion ended: %s\n", outcome.reason().c_str());
}

// --- frmVideoCombine5 -----------------------------------------------------------------

void JoinReset(GtkWidget*, gpointer) {
  // Replaces the whole job, the encoder type included, where ConvertReset clears single fields.
  g_join.job = JoinJob{};
  g_join.outputSelected = false;
  g_join.ownsLeft = false;
  FillOnce(g_join.comboFilled, "cmbFormat5");
  const MainState& m = Main();
  SetNumber("txtFromTime5", static_cast<long>(m.leftPosition));
  // The delay is how many frames the left pane is ahead of the right: positions 30 and 25 give 5,
  // 25 and 30 give -5. Each position is cut to a whole frame before the subtraction.
  SetNumber("txtDelay5", static_cast<long>(m.leftPosition) - static_cast<long>(m.rightPosition));
}

void JoinClose() {
  if (!CloseGuard(g_join.job.processing)) return;
  // The window closes the video it opened itself; videos it only used stay.
  if (g_join.ownsLeft && Video().Player(0).IsOpen() && !Video().State().stereoVideoMode) {
    // A 3D video also sits in slot 0, so the stereo mode test above leaves it open if one has
    // taken the place of the window's own video.
    Video().Player(0).Close();
    RefreshPanes();
  }
  g_join.ownsLeft = false;
  g_join.job = JoinJob{};
  Hide("frmVideoCombine5");
}

// The button number, 1 for left and 2 for right, doubles as the pane and slider index. The label
// and ownsLeft change only after the open succeeds, so a failure leaves them as they were.
void JoinOpen(GtkButton*, gpointer data) {
  const int button = GPOINTER_TO_INT(data);
  if (button != 1 && button != 2) {
    Log("Invalid button selection. frmVidCombine_open.\n");
    return;
  }
  std::string path;
  if (!OpenFileDialog(path, false)) return;
  Log("Opening new input stream.\n");
  char err[kVideoErrorSize] = {};
  int32_t length = 0;
  Image first;
  if (!Video().OpenVideoForProcessing(length, path.c_str(), first, button == 1 ? VIDEO_LEFT : VIDEO_RIGHT, err)) {
    Host().ShowMessage(err);
    RefreshPanes();
    return;
  }
  // The main window shows what the slot now holds, as after "Open 2D Video".
  UpdateMainImage(button) = std::move(first);
  // Puts the slider and the stored position back to 0 with the slider handlers off, matching the
  // first frame just placed in the pane.
  SetSliderRange(length, button);
  UpdateImageFileName(button, path);
  RefreshPanes();
  SetLabel(button == 1 ? "lblLeftInput5" : "lblRightInput5", path);
  if (button == 1) g_join.ownsLeft = true;
}

void JoinChooseOutput(GtkButton*, gpointer) {
  std::string path;
  if (!ChooseOutput(path, g_join.job.encoderType, "lbl3DImage5")) return;
  g_join.job.output = path;
  g_join.outputSelected = true;
}

void JoinRun(GtkButton*, gpointer) {
  JoinJob& job = g_join.job;
  if (job.processing) return;
  if (!g_join.outputSelected) job.output.clear();
  job.withAudio = Ticked("chkAudio5");
  // The run takes the videos that are open; they stay open after it.
  g_join.ownsLeft = false;
  job.outputFormat = SelectedLayout("cmbFormat5");
  job.stopAfter = Ticked("chkStop5");
  if (!NumberIn("txtFromTime5", "The first frame", job.start) || !NumberIn("txtDelay5", "The delay", job.delay) ||
      (job.stopAfter && !NumberIn("txtStopAfter5", "The number of frames", job.stopCount)))
    return;
  job.jobWindow = Widget("frmVideoCombine5");
  const Status outcome = JoinVideos(Video(), Filters(), Pool(), job);
  if (!outcome) Log("Joining videos ended: %s\n", outcome.reason().c_str());
}

}  // namespace

// The reset handler runs inside gtk_widget_show, so the fields are filled before the window is
// presented. A window already visible emits no show signal and keeps its state.
void ShowVideoWindow(const char* name) {
  GtkWidget* w = Widget(name);
  if (w == nullptr) return;
  gtk_window_set_modal(GTK_WINDOW(w), TRUE);
  gtk_widget_show(w);
  gtk_window_present(GTK_WINDOW(w));
}

const ConvertJob& ConvertWindowJob() { return g_convert.job; }
const JoinJob& JoinWindowJob() { return g_join.job; }

// Call it once, after the widgets exist: a missing widget is skipped silently, and a second call
// would attach the handlers twice.
void WireVideoWindows() {
  g_convert = ConvertWindow{};
  g_join = JoinWindow{};
  Connect("frmVideoEdit3", "show", G_CALLBACK(ConvertReset));
  // TRUE keeps GTK from destroying the window, whether ConvertClose hid it or refused to.
  Connect("frmVideoEdit3", "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
            ConvertClose();
            return TRUE;
          }));
  Connect("cmdClose3", "clicked", G_CALLBACK(+[](GtkButton*, gpointer) { ConvertClose(); }));
  Connect("cmdOpenInput3", "clicked", G_CALLBACK(ConvertChooseInput));
  Connect("cmdOpenOutput3", "clicked", G_CALLBACK(ConvertChooseOutput));
  Connect("cmdConvert3", "clicked", G_CALLBACK(ConvertRun));
  Connect("cmdFilters3", "clicked",
          G_CALLBACK(+[](GtkButton*, gpointer) { ShowFiltersDialog(true, Widget("frmVideoEdit3")); }));

  Connect("frmVideoCombine5", "show", G_CALLBACK(JoinReset));
  Connect("frmVideoCombine5", "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
            JoinClose();
            return TRUE;
          }));
  Connect("cmdClose5", "clicked", G_CALLBACK(+[](GtkButton*, gpointer) { JoinClose(); }));
  // Connect passes a null data pointer, which JoinOpen would read as button 0 and reject, so these
  // two are wired directly with their number.
  if (GtkWidget* w = Widget("cmdLeftInput5")) g_signal_connect(w, "clicked", G_CALLBACK(JoinOpen), GINT_TO_POINTER(1));
  if (GtkWidget* w = Widget("cmdRightInput5"))
    g_signal_connect(w, "clicked", G_CALLBACK(JoinOpen), GINT_TO_POINTER(2));
  Connect("cmd3DImage5", "clicked", G_CALLBACK(JoinChooseOutput));
  Connect("cmdGo5", "clicked", G_CALLBACK(JoinRun));
  Connect("cmdFilters5", "clicked",
          G_CALLBACK(+[](GtkButton*, gpointer) { ShowFiltersDialog(true, Widget("frmVideoCombine5")); }));
}

}  // namespace vist
