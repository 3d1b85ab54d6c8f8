/*
 * Links two GTK windows to the loops ConvertVideoTo3D and ConvertVideoWithKeyframes. Each window
 * has one file-level record with its job and a few flags. File choices go into the job when a
 * dialog is confirmed, while tick boxes, combos and sliders are read when Convert is clicked. The
 * job's processing field stops a second run and a close while a loop is at work. Showing a window
 * drops its earlier output choice, so the output is chosen anew for each show.
 */
#include "app/to3d_windows.h"

#include <gtk/gtk.h>

#include <string>

#include "app/builder.h"
#include "app/catalogue_combo.h"
#include "app/dialogs.h"
#include "app/main_state.h"
#include "app/menus.h"
#include "platform/log.h"
#include "platform/uihost.h"
#include "stereo/catalogue.h"
#include "video/vidtools.h"
#include "workflows/video_to3d.h"

namespace vist {

namespace {

constexpr const char* kStopFirst = "Stop video processing before closing this window.";
constexpr const char* kNeedsLeftVideo =
    "You must have a 2D video open in the left pane to use this function. Use the 'Open 2D Video' button.";
// A layout ID, not a combo row; FillLayouts converts it with ComboPosOfID.
constexpr int kParallel = 0;

struct AutoWindow {
  bool outputSelected = false;
  bool colourMapLoaded = false;
  bool comboFilled = false;
  bool autoStart = false;  // the wizard's request
  AutoTo3DJob job;
} g_auto;

struct ManualWindow {
  bool outputSelected = false;
  bool comboFilled = false;
  KeyframeTo3DJob job;
} g_manual;

void SetLabel(const char* name, const std::string& text) {
  if (GtkWidget* w = Widget(name)) gtk_label_set_text(GTK_LABEL(w), text.c_str());
}

void ShowWidget(const char* name, bool show) {
  if (GtkWidget* w = Widget(name)) gtk_widget_set_visible(w, show);
}

// IDToComboPos is given a row number here and yields the layout ID; ComboPosOfID is the opposite
// step. GTK reports no selection as -1, and a missing combo is given the same -1, so both cases
// are handled alike.
int32_t SelectedLayout(const char* combo) {
  GtkWidget* w = Widget(combo);
  return IDToComboPos(w ? gtk_combo_box_get_active(GTK_COMBO_BOX(w)) : -1);
}

// The enabled formats on the first show; "Parallel" selected on every show
// (nothing when it is disabled).
void FillLayouts(bool& filled, const char* combo) {
  GtkWidget* w = Widget(combo);
  if (w == nullptr) return;
  if (!filled) PopulateCombo(GTK_COMBO_BOX(w), false);
  filled = true;
  gtk_combo_box_set_active(GTK_COMBO_BOX(w), ComboPosOfID(kParallel));
}

// A cancelled dialog returns before encoderType and the label are written, and the callers pass a
// local path, so the earlier choice stays in force.
bool ChooseOutput(std::string& path, int32_t& encoderType, const char* label) {
  int type = 0;
  if (!SaveFileDialog(path, type, 2)) return false;
  Log("Video output file selected: %s\n", path.c_str());
  encoderType = type;
  SetLabel(label, path);
  return true;
}

void Connect(const char* name, const char* signal, GCallback cb) {
  if (GtkWidget* w = Widget(name)) g_signal_connect(w, signal, cb, nullptr);
}

// Showing a hidden window emits its show signal at once, so AutoShow or ManualShow runs inside
// gtk_widget_show. With the wizard's request pending, that can include the whole conversion. A
// window already visible emits nothing, so its job is not reset.
void Present(const char* name) {
  GtkWidget* w = Widget(name);
  if (w == nullptr) return;
  gtk_window_set_modal(GTK_WINDOW(w), TRUE);
  gtk_widget_show(w);
  gtk_window_present(GTK_WINDOW(w));
}

// Both entries of the Video menu need a 2D video (or a picture list) in the
// left slot.
void ShowIfLeftVideo(const char* window) {
  if (!Video().IsVideoOpen(VIDEO_LEFT)) {
    Host().ShowMessage(kNeedsLeftVideo);
    return;
  }
  Present(window);
}

// --- frmVideoToStereo6 ----------------------------------------------------------------

void AutoChooseOutput(GtkButton*, gpointer) {
  std::string path;
  if (!ChooseOutput(path, g_auto.job.encoderType, "lblOutput6")) return;
  g_auto.job.output = path;
  g_auto.outputSelected = true;
}

// Keeps the path only; the file is not read or checked here, so colourMapLoaded means that a map
// was chosen.
void AutoLoadMap(GtkButton*, gpointer) {
  std::string path;
  if (!OpenFileDialog(path, false)) return;
  Log("Colour map file selected: %s\n", path.c_str());
  g_auto.job.colourMapPath = path;
  g_auto.colourMapLoaded = true;
  SetLabel("lblColMap6", path);
}

void AutoRun(GtkButton*, gpointer) {
  AutoTo3DJob& job = g_auto.job;
  if (job.processing) return;  // a second click while the loop pumps events
  if (!g_auto.outputSelected) job.output.clear();
  if (!g_auto.colourMapLoaded) job.colourMapPath.clear();
  job.useColourMap = Ticked("chkColourMap6");
  job.outputFormat = SelectedLayout("cmbOutput6");
  job.produceDepthMap = Ticked("chkProduceDMap6");
  job.depth = static_cast<float>(ScaleValue("sclDepth6"));
  job.withAudio = Ticked("chkAudio6");
  // The cast cuts off the fraction, so adding 0.5 first rounds to the nearest whole mode: 1.6
  // becomes 2.1 and then 2, 1.4 becomes 1.9 and then 1.
  job.mode = static_cast<int32_t>(ScaleValue("sclPostProcess6") + 0.5);
  job.jobWindow = Widget("frmVideoToStereo6");
  // Works on the file-level job through the reference, not on a copy, so AutoClose can see
  // processing while the loop pumps events.
  const Status outcome = ConvertVideoTo3D(Video(), job);
  if (!outcome) Log("2D to 3D conversion ended: %s\n", outcome.reason().c_str());
}

void AutoShow(GtkWidget*, gpointer) {
  // A new job for every show; the settings of the widgets stay.
  g_auto.job = AutoTo3DJob{};
  g_auto.outputSelected = false;
  g_auto.colourMapLoaded = false;
  FillLayouts(g_auto.comboFilled, "cmbOutput6");
  SetLabel("lblOutput6", "Not Selected");
  SetLabel("lblColMap6", "Not Selected");
  if (!g_auto.autoStart) return;
  // Cleared before the dialog opens, so one request serves one show even if the person cancels.
  g_auto.autoStart = false;
  AutoChooseOutput(nullptr, nullptr);
  if (g_auto.outputSelected) AutoRun(nullptr, nullptr);
}

// Serves both the Close button and the close box. The guard comes first because replacing the job
// below would overwrite the record a running loop is using.
void AutoClose() {
  if (g_auto.job.processing) {
    Host().ShowMessage(kStopFirst);
    return;
  }
  g_auto.job = AutoTo3DJob{};
  if (GtkWidget* w = Widget("frmVideoToStereo6")) gtk_widget_hide(w);
}

// --- frmVideoToStereoMan11 ---------------------------------------------------------------

void ManualChooseOutput(GtkButton*, gpointer) {
  std::string path;
  if (!ChooseOutput(path, g_manual.job.encoderType, "lblOutput11")) return;
  g_manual.job.output = path;
  g_manual.outputSelected = true;
}

// With depth map output ticked, the depth slider and the three labels disappear, but ManualRun
// still reads the slider's value into the job.
void ManualDepthMapToggled(GtkToggleButton*, gpointer) {
  const bool show = !Ticked("chkDepthMap11");
  for (const char* name : {"sclDepth11", "label40", "label41", "label42"}) ShowWidget(name, show);
}

// Hiding the box does not untick it, and ManualRun reads it whether it is visible or not.
void ManualEditAllToggled(GtkToggleButton*, gpointer) { ShowWidget("chkTransparent11", Ticked("chkEditAll11")); }

// Choosing a pass is choosing the offline way.
void ManualPassChosen(GtkButton*, gpointer) {
  if (GtkWidget* w = Widget("optOffline11")) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), TRUE);
}

void ManualRun(GtkButton*, gpointer) {
  KeyframeTo3DJob& job = g_manual.job;
  if (job.processing) return;
  if (!g_manual.outputSelected) job.output.clear();
  job.outputFormat = SelectedLayout("cmbOutput11");
  job.depthMapOutput = Ticked("chkDepthMap11");
  job.offline = Ticked("optOffline11");
  job.loadKeyframes = Ticked("optLoad11");
  job.launchEditor = Ticked("chkEditor11");
  job.transparentEdit = Ticked("chkTransparent11");
  job.postProcess = Ticked("chkPostProc11");
  job.forceReset = Ticked("chkHQ11");
  job.chain = Ticked("chkTrack11");
  job.depth = static_cast<float>(ScaleValue("sclDepth11"));
  if (GtkWidget* w = Widget("txtEditor11")) job.editorCommand = gtk_entry_get_text(GTK_ENTRY(w));
  // The values above are fixed at the click; these two are read whenever the callback is called,
  // so a change made during a run can count. The lambda captures nothing and may outlive this
  // function.
  job.readEachFrame = [](bool& editAll, bool& keepUnmatched) {
    editAll = Ticked("chkEditAll11");
    keepUnmatched = Ticked("chkGuess11");
  };
  job.jobWindow = Widget("frmVideoToStereoMan11");
  const Status outcome = ConvertVideoWithKeyframes(Video(), job);
  if (!outcome) Log("2D to 3D conversion with key frames ended: %s\n", outcome.reason().c_str());
}

// Unlike AutoShow, this keeps the rest of the job, such as encoderType, from the previous show.
void ManualShow(GtkWidget*, gpointer) {
  g_manual.outputSelected = false;
  g_manual.job.processing = 0;
  g_manual.job.output.clear();
  FillLayouts(g_manual.comboFilled, "cmbOutput11");
  SetLabel("lblOutput11", "Not Selected");
}

void ManualClose() {
  if (g_manual.job.processing) {
    Host().ShowMessage(kStopFirst);
    return;
  }
  if (GtkWidget* w = Widget("frmVideoToStereoMan11")) gtk_widget_hide(w);
}

}  // namespace

const AutoTo3DJob& AutoTo3DWindowJob() { return g_auto.job; }
const KeyframeTo3DJob& KeyframeTo3DWindowJob() { return g_manual.job; }

// The request waits until AutoShow uses it up.
void RequestAutoTo3DStart() { g_auto.autoStart = true; }

// Call it once, when the widgets can already be found by name: Connect skips a missing one
// silently, and a second call would attach every handler again, so one click would run it twice.
void WireTo3DWindows() {
  g_auto = AutoWindow{};
  g_manual = ManualWindow{};
  Connect("frmVideoToStereo6", "show", G_CALLBACK(AutoShow));
  // Returning TRUE stops GTK from destroying the window, also when AutoClose refused; it must
  // survive to be shown again.
  Connect("frmVideoToStereo6", "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
            AutoClose();
            return TRUE;
          }));
  Connect("cmdClose6", "clicked", G_CALLBACK(+[](GtkButton*, gpointer) { AutoClose(); }));
  Connect("cmdOpenOutput6", "clicked", G_CALLBACK(AutoChooseOutput));
  Connect("cmdLoadMap6", "clicked", G_CALLBACK(AutoLoadMap));
  Connect("cmdConvert6", "clicked", G_CALLBACK(AutoRun));

  Connect("frmVideoToStereoMan11", "show", G_CALLBACK(ManualShow));
  Connect("frmVideoToStereoMan11", "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
            ManualClose();
            return TRUE;
          }));
  Connect("cmdClose11", "clicked", G_CALLBACK(+[](GtkButton*, gpointer) { ManualClose(); }));
  Connect("cmdOpenOutput11", "clicked", G_CALLBACK(ManualChooseOutput));
  Connect("cmdConvert11", "clicked", G_CALLBACK(ManualRun));
  Connect("chkDepthMap11", "toggled", G_CALLBACK(ManualDepthMapToggled));
  Connect("chkEditAll11", "toggled", G_CALLBACK(ManualEditAllToggled));
  Connect("optSave11", "clicked", G_CALLBACK(ManualPassChosen));
  Connect("optLoad11", "clicked", G_CALLBACK(ManualPassChosen));
  // Set here and not in ManualShow, so what the person enters later lasts from show to show.
  if (GtkWidget* w = Widget("txtEditor11")) gtk_entry_set_text(GTK_ENTRY(w), "gimp");
  if (GtkWidget* w = Widget("sclDepth11")) gtk_range_set_value(GTK_RANGE(w), 1.0);
  ShowWidget("chkTransparent11", false);

  SetCommand("2D to 3D (Auto)", [] { ShowIfLeftVideo("frmVideoToStereo6"); });
  SetCommand("2D to 3D (Manual)", [] { ShowIfLeftVideo("frmVideoToStereoMan11"); });
}

}  // namespace vist
