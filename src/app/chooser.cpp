/*
 * Runs the dialog in which a person picks the 3D layout of the picture in Main().load.
 * RunFormatChooser prepares the frame slider and blocks in RunModal; OnShow then guesses a layout
 * and Decode splits the picture into two previews held in g_chooser. Changing the layout or the
 * frame decodes again. Apply copies the previews into the main window's panes, and Finish records
 * the outcome and hides the dialog, which lets RunFormatChooser return.
 */
#include "app/chooser.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "app/catalogue_combo.h"
#include "app/dialogs.h"
#include "app/builder.h"
#include "image/image.h"
#include "app/main_state.h"
#include "platform/log.h"
#include "platform/uihost.h"
#include "stereo/catalogue.h"
#include "stereo/stereo.h"
#include "video/vidtools.h"

namespace vist {

namespace {

// State shared by the signal handlers and RunFormatChooser. The previews may be drawn or applied
// only while decoded is true; cancelled starts true for each run, so that Finish(true) is the one
// way to report acceptance.
struct ChooserState {
  Image leftPreview, rightPreview;
  bool videoMode = false;
  int chosenFormat = 0;
  bool cancelled = true;
  bool decoded = false;
  bool comboFilled = false;
  long frame = 0;
} g_chooser;

bool ScaleTicked() {
  GtkWidget* w = Widget("chkPScaleToFit");
  return w != nullptr && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w));
}

void DrawSource() {
  const Image& source = Main().load;
  GtkWidget* view = Widget("imgStereoPreview");
  if (source.IsEmpty()) {
    Log("Blank image sent for display.\n");
    return;
  }
  if (!ScaleTicked()) {
    ShowInWidget(source, view);
    return;
  }
  Image fitted;
  if (ScaleToWidget(source, Widget("scrStereoPreview"), fitted)) ShowInWidget(fitted, view);
}

// Draws both eyes or neither when scaling: if one of the fitted sizes is empty, the previews on
// screen stay as they were.
void DrawEyes() {
  if (!g_chooser.decoded) return;
  const Image& l = g_chooser.leftPreview;
  const Image& r = g_chooser.rightPreview;
  if (!ScaleTicked()) {
    ShowInWidget(l, Widget("imgLeftPreview"));
    ShowInWidget(r, Widget("imgRightPreview"));
    return;
  }
  int lw, lh, rw, rh;
  FitToWidget(Widget("scrLeftPreview"), l.Width(), l.Height(), lw, lh);
  FitToWidget(Widget("scrRightPreview"), r.Width(), r.Height(), rw, rh);
  if (lw < 1 || lh < 1 || rw < 1 || rh < 1) {
    Log("Invalid destination size: (%dx%d) and (%dx%d)\n", lw, lh, rw, rh);
    return;
  }
  // Scaling works on copies because the previews must keep their full size for OnApply.
  Image a, b;
  if (a.CopyFrom(l) && a.Scale(lw, lh, true)) ShowInWidget(a, Widget("imgLeftPreview"));
  if (b.CopyFrom(r) && b.Scale(rw, rh, true)) ShowInWidget(b, Widget("imgRightPreview"));
}

void ClearEyes() {
  for (const char* name : {"imgLeftPreview", "imgRightPreview"})
    if (GtkWidget* w = Widget(name)) gtk_image_clear(GTK_IMAGE(w));
}

// Splits the loaded picture by the selected row and keeps the result in g_chooser. With no row
// selected, or when decoding fails, decoded becomes false, which makes OnApply refuse and DrawEyes
// do nothing.
void Decode() {
  GtkWidget* combo = Widget("cmbFormat");
  int pos = combo ? gtk_combo_box_get_active(GTK_COMBO_BOX(combo)) : -1;
  if (pos < 0) {
    g_chooser.decoded = false;
    return;
  }
  g_chooser.chosenFormat = IDToComboPos(pos);
  g_chooser.decoded =
      Decode3DImage(Main().load, g_chooser.leftPreview, g_chooser.rightPreview, g_chooser.chosenFormat, false)
          .ok();
  if (g_chooser.decoded) {
    DrawEyes();
  } else {
    ClearEyes();
    Log("Unable to decode image with this format. frmPreview3D_select\n");
  }
}

// Releases the previews, so whatever is still needed from them must be copied out first. Hiding
// the dialog ends the loop in RunModal.
void Finish(bool accepted) {
  g_chooser.cancelled = !accepted;
  g_chooser.leftPreview.Release();
  g_chooser.rightPreview.Release();
  if (GtkWidget* w = Widget("frmPreview3D")) gtk_widget_hide(w);
}

void OnShow(GtkWidget*, gpointer) {
  GtkWidget* combo = Widget("cmbFormat");
  // PopulateCombo removes two rows before it inserts, so it may run only once for each builder;
  // WireFormatChooser resets the flag.
  if (!g_chooser.comboFilled && combo) {
    PopulateCombo(GTK_COMBO_BOX(combo), false);
    g_chooser.comboFilled = true;
  }
  DrawSource();
  g_chooser.cancelled = true;
  g_chooser.decoded = false;
  ClearEyes();
  const Image& source = Main().load;
  // The product is taken as long so that a huge picture cannot overflow int. A stride of 1920
  // bytes over 648 rows gives exactly 1244160, which already skips detection and takes kParallel.
  int guess = static_cast<long>(source.RowStride()) * source.Height() >= kDetectLimitBytes ? kParallel
                                                                                              : Detect3DFormat(source);
  g_chooser.chosenFormat = guess;
  if (combo) {
    // Selecting the row runs Decode through "changed"; a guess already
    // selected does not, so decode here in any case.
    g_signal_handlers_block_matched(combo, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, reinterpret_cast<gpointer>(Decode),
                                    nullptr);
    // A guess whose layout is switched off has no row: offer "Parallel".
    int row = ComboPosOfID(guess);
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), row >= 0 ? row : ComboPosOfID(kParallel));
    g_signal_handlers_unblock_matched(combo, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, reinterpret_cast<gpointer>(Decode),
                                      nullptr);
  }
  Decode();
  if (GtkWidget* s = Widget("sldFrame")) gtk_range_set_value(GTK_RANGE(s), 0);
}

void OnToggleScale(GtkToggleButton*, gpointer) {
  DrawEyes();
  DrawSource();
}

// The source picture of frame `frame` of the image list or the left video.
bool ReadSourceFrame(long frame) {
  // An image list takes precedence over an open video. In stereo video mode the frame is asked of
  // VIDEO_3D, although the open check looks at the left slot.
  if (Video().State().sequenceMode) return Video().SelectSequenceImage(static_cast<int32_t>(frame), &Main().load);
  if (!Video().IsVideoOpen(VIDEO_LEFT)) return false;
  return Video().GoToFrame(Video().State().stereoVideoMode ? VIDEO_3D : VIDEO_LEFT, static_cast<int32_t>(frame),
                           Main().load);
}

void OnFrame(GtkRange* range, gpointer) {
  g_chooser.frame = static_cast<long>(gtk_range_get_value(range));
  // A still picture has no frames to step through. When a frame cannot be read, the picture and
  // the previews on screen stay.
  if (!g_chooser.videoMode || !ReadSourceFrame(g_chooser.frame)) return;
  DrawSource();
  Decode();
}

void OnApply(GtkButton*, gpointer) {
  if (!g_chooser.decoded) {
    Host().ShowMessage("Please select a valid 3D format first.");
    return;
  }
  if (g_chooser.videoMode) {
    // The panes start at the first frame whichever frame was looked at.
    // (An image list's first entry also names both file-name fields and
    // empties the filter list, through the slots' hooks.)
    ReadSourceFrame(0);
    Decode();
  }
  // The copies come before Finish, which releases both previews.
  Image::CopyFromImage(&g_chooser.leftPreview, Main().left);
  Image::CopyFromImage(&g_chooser.rightPreview, Main().right);
  Finish(true);
}

void OnCancel(GtkButton*, gpointer) { Finish(false); }

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer) {
  Finish(false);
  // TRUE stops GTK from destroying the dialog, which the next run fetches from the builder again.
  return TRUE;
}

}  // namespace

bool RunFormatChooser(bool videoMode, int& format) {
  GtkWidget* dlg = Widget("frmPreview3D");
  if (dlg == nullptr) return false;
  g_chooser.videoMode = videoMode;
  g_chooser.frame = 0;
  g_chooser.cancelled = true;
  if (GtkWidget* s = Widget("sldFrame")) {
    if (videoMode)
      gtk_widget_show(s);
    else
      gtk_widget_hide(s);
    // The frames of the image list or of the left video; a still has none.
    // The last position is the last frame, and GTK wants a range with length.
    long n = !videoMode ? 0 : Video().State().sequenceMode ? Video().State().sequenceCount : Video().GetVideoLength(VIDEO_LEFT);
    // Setting the range and value would otherwise run OnFrame, which reads and decodes a frame
    // before the dialog is shown.
    g_signal_handlers_block_matched(s, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, reinterpret_cast<gpointer>(OnFrame),
                                    nullptr);
    // Ten frames give the range 0 to 9. A single frame gives 0 to 1, and the slider is then made
    // insensitive so that the position without a frame cannot be reached.
    gtk_range_set_range(GTK_RANGE(s), 0, static_cast<double>(std::max(n - 1, 1L)));
    gtk_range_set_value(GTK_RANGE(s), 0);
    gtk_widget_set_sensitive(s, n > 1);
    g_signal_handlers_unblock_matched(s, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, reinterpret_cast<gpointer>(OnFrame),
                                      nullptr);
  }
  RunModal(dlg);
  // The layout is handed back after a cancel too, so callers must go by the return value.
  format = g_chooser.chosenFormat;
  return !g_chooser.cancelled;
}

long ChooserFrame() { return g_chooser.frame; }

void WireFormatChooser() {
  g_chooser.comboFilled = false;
  GtkWidget* dlg = Widget("frmPreview3D");
  if (dlg == nullptr) return;
  g_signal_connect(dlg, "show", G_CALLBACK(OnShow), nullptr);
  g_signal_connect(dlg, "delete-event", G_CALLBACK(OnDelete), nullptr);
  // Decode itself is the connected handler, because OnShow blocks it by its function pointer.
  if (GtkWidget* w = Widget("cmbFormat")) g_signal_connect_swapped(w, "changed", G_CALLBACK(Decode), nullptr);
  if (GtkWidget* w = Widget("chkPScaleToFit")) {
    gtk_button_set_label(GTK_BUTTON(w), "Scale to Fit");
    g_signal_connect(w, "toggled", G_CALLBACK(OnToggleScale), nullptr);
  }
  if (GtkWidget* w = Widget("lblSelect4")) gtk_label_set_text(GTK_LABEL(w), "Select 3D Format");
  if (GtkWidget* w = Widget("cmdPApply")) g_signal_connect(w, "clicked", G_CALLBACK(OnApply), nullptr);
  if (GtkWidget* w = Widget("cmdPCancel")) g_signal_connect(w, "clicked", G_CALLBACK(OnCancel), nullptr);
  if (GtkWidget* w = Widget("sldFrame")) g_signal_connect(w, "value-changed", G_CALLBACK(OnFrame), nullptr);
}

}  // namespace vist
