/*
 * Encodes the two main panes into one stereo picture and shows it, and writes it to a file on
 * request. WirePreviewSave must run first, because it resets the shared state g_ps and connects
 * the widgets; the window's "show" signal then fills the layout list and draws the first preview.
 * Later changes of layout, scaling, size or panes come back to PreviewRender, which records in
 * g_ps.valid whether encoding worked. Saving and full screen refuse to run without that flag, and
 * closing is ignored while the play loop runs.
 */
#include "app/previewsave.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "app/catalogue_combo.h"
#include "app/dialogs.h"
#include "app/gtkhost.h"
#include "app/mainwindow.h"
#include "app/menus.h"
#include "app/builder.h"
#include "image/image.h"
#include "image/imagefile.h"
#include "app/main_state.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/uihost.h"
#include "stereo/catalogue.h"
#include "stereo/stereo.h"

namespace vist {

namespace {

// Shared by all the handlers here. `open` follows showing and Close, while `valid` follows the
// last render, so a window can be open with nothing fit to save.
struct PreviewState {
  bool initialised = false;
  bool open = false;
  bool valid = false;
  bool playing = false;
  bool adjustmentShown = false;
  bool selecting = false;  // the show handler is selecting the default row
  std::function<void(bool)> finishAdjustment;
  int adjustmentStep = 10;
  Image preview;  // what the window shows; never what gets saved
  long long lastResizeSecond = -1;
} g_ps;

constexpr const char* kNotValid = "You must convert the images to a valid 3D format first.";

// The position is -1 when the combo is absent or has no row selected, and goes through the same
// conversion.
int SelectedID() {
  GtkWidget* combo = Widget("cmbFormatPreviewSave");
  return IDToComboPos(combo ? gtk_combo_box_get_active(GTK_COMBO_BOX(combo)) : -1);
}

void SetKeepAbove(bool above) {
  if (GtkWidget* w = Widget("frmPreview3DSave")) gtk_window_set_keep_above(GTK_WINDOW(w), above);
}

// The list is filled on the first show only, but each show goes back to the colour anaglyph layout
// and renders again.
void OnShow(GtkWidget*, gpointer) {
  GtkWidget* combo = Widget("cmbFormatPreviewSave");
  if (!g_ps.initialised) {
    if (combo) PopulateCombo(GTK_COMBO_BOX(combo), false);
    g_ps.initialised = true;
  }
  g_ps.valid = false;
  g_ps.open = true;
  // Selecting a row emits "changed", which would render once through OnRenderRequest and again
  // below. The flag holds that one back. The explicit render is still needed, as GTK emits nothing
  // when the row was already active.
  g_ps.selecting = true;
  if (combo) gtk_combo_box_set_active(GTK_COMBO_BOX(combo), ComboPosOfID(kColourAnaglyph));
  g_ps.selecting = false;
  PreviewRender();
}

void OnRenderRequest(GtkWidget*, gpointer) {
  if (!g_ps.selecting) PreviewRender();
}

// Limits renders while the window is dragged to a new size. Whole seconds are compared: after a
// render at 10.9 s (second 10), a signal at 11.9 s is dropped and one at 12.0 s passes.
void OnCheckResize(GtkContainer*, gpointer) {
  long long second = NowMs() / 1000;
  if (second - g_ps.lastResizeSecond < 2) return;
  if (g_ps.open && Ticked("chkAutoUpdate")) PreviewRender();
  g_ps.lastResizeSecond = second;
}

void OnSave(GtkButton*, gpointer) {
  if (!g_ps.valid) {
    Host().ShowMessage(kNotValid);
    return;
  }
  long id = SelectedID();
  Log("Encoding into format %ld\n", id);
  float aspect = 0;
  // The file gets the full-size pair, whatever the preview was scaled to. It
  // is encoded into a picture of its own: while the save dialog runs, a
  // resize or an automatic update may render the preview again.
  Image full;
  if (!Encode3DImage(aspect, Main().left, full, nullptr, Main().right, static_cast<int>(id), false)) {
    Host().ShowMessage("Unable to generate image for saving. Please report this error.\n");
    return;
  }
  // The window is kept above others and could cover the save dialog and the messages after it, so
  // this is lifted until they are done.
  SetKeepAbove(false);
  std::string path;
  int format = 0;
  if (SaveFileDialog(path, format, 1)) {
    Log("Saving file: %s\n", path.c_str());
    if (const Status saved = SaveImage(path, full, format); saved)
      Host().ShowMessage("File saved successfully.");
    else
      Host().ShowMessage(SaveFailedMessage(saved.reason()));
  }
  SetKeepAbove(true);
}

void OnFullscreen(GtkButton*, gpointer) {
  if (g_ps.playing) return;
  if (!g_ps.valid) {
    Host().ShowMessage(kNotValid);
    return;
  }
  ShowPairOnDisplay(SelectedID());
}

// Ignored during playback, since OnPlay's loop is still running further up the stack. A pending
// adjustment is settled first, with the user's answer passed to its callback, and only then are
// the box and window hidden.
void Close() {
  if (g_ps.playing) return;
  if (g_ps.adjustmentShown) {
    SetKeepAbove(false);
    bool keep = Host().AskYesNo("Do you wish to keep these adjustments?");
    if (g_ps.finishAdjustment) g_ps.finishAdjustment(keep);
    SetKeepAbove(true);
  }
  if (GtkWidget* w = Widget("hboxAdj")) gtk_widget_hide(w);
  g_ps.adjustmentShown = false;
  g_ps.finishAdjustment = nullptr;
  if (GtkWidget* w = Widget("frmPreview3DSave")) gtk_widget_hide(w);
  Log("Closing preview window.\n");
  g_ps.open = false;
}

// TRUE stops GTK from destroying the window, which is hidden instead and can be shown again.
gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer) {
  Close();
  return TRUE;
}

// FALSE lets GTK go on with its own handling of the key, so the widgets still receive it.
gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer) {
  PassKeyToAdjustment(event->keyval);
  return FALSE;
}

void OnArrow(GtkButton*, gpointer key) { PassKeyToAdjustment(GPOINTER_TO_UINT(key)); }

void OnStep(GtkSpinButton* spin, gpointer) { g_ps.adjustmentStep = static_cast<int>(gtk_spin_button_get_value(spin)); }

void OnStop(GtkButton*, gpointer) { g_ps.playing = false; }

// Plays until Stop; it does not stop by itself at the last frame. A second
// Play while playing would nest a second loop, so it is ignored.
void OnPlay(GtkButton*, gpointer) {
  if (g_ps.playing) return;
  g_ps.playing = true;
  do {
    StepBoth(1);
    SleepMs(20);
    // Lets GTK deliver events from inside this loop; without it the click that makes OnStop clear
    // `playing` would never arrive.
    PumpGtk(100);
  } while (g_ps.playing);
}

void Connect(const char* name, const char* signal, GCallback cb, gpointer data = nullptr) {
  if (GtkWidget* w = Widget(name)) g_signal_connect(w, signal, cb, data);
}

}  // namespace

void ShowPreviewSave() {
  GtkWidget* w = Widget("frmPreview3DSave");
  if (w == nullptr) return;
  gtk_window_set_keep_above(GTK_WINDOW(w), TRUE);
  // "show" is emitted only for a hidden window, so calling this with the window already open
  // raises it and keeps the chosen layout.
  gtk_widget_show(w);
  gtk_window_present(GTK_WINDOW(w));
}

namespace {

// The pair scaled by `factor` (1: as it is) and encoded in layout `id`.
bool EncodeScaled(float factor, int id, Image& out) {
  // Scaling changes an image in place, so it works on copies and the panes keep their full size.
  // Sizes are cut to whole pixels but never below 1: a width of 3 at factor 0.25 gives 0, raised
  // to 1.
  Image left, right;
  left.CopyFrom(Main().left);
  right.CopyFrom(Main().right);
  if (factor != 1.0f) {
    for (Image* view : {&left, &right})
      if (!view->IsEmpty())
        view->Scale(std::max(1, static_cast<int>(view->Width() * factor)),
                    std::max(1, static_cast<int>(view->Height() * factor)), true);
  }
  float aspect = 0;
  return Encode3DImage(aspect, left, out, nullptr, right, id, true).ok();
}

// The room the preview has: the scrolled area less a small border.
bool PreviewArea(int& w, int& h) {
  GtkWidget* area = Widget("frmPS_scrolled");
  if (area == nullptr) return false;
  GtkAllocation a;
  gtk_widget_get_allocation(area, &a);
  w = a.width - 4;
  h = a.height - 4;
  return w > 0 && h > 0;
}

}  // namespace

// A failed encode clears `valid` and leaves the image widget untouched.
void PreviewRender() {
  // Until the first show the layout list is empty, so there is no layout to encode.
  if (!g_ps.initialised) return;
  const int id = SelectedID();
  Log("Encoding into format %ld\n", static_cast<long>(id));
  const Image& left = Main().left;
  float factor = 1.0f;
  const bool fit = Ticked("chkPSResize") && !left.IsEmpty();
  if (fit) {
    int w, h;
    FitToWidget(Widget("frmPS_scrolled"), left.Width(), left.Height(), w, h);
    if (w < 1 || h < 1)
      Log("Invalid destination size: (%dx%d)\n", w, h);
    else
      factor = static_cast<float>(w) / static_cast<float>(left.Width());
  }
  g_ps.valid = EncodeScaled(factor, id, g_ps.preview);
  // Views encoded beside or above each other make a picture larger than one
  // view: the encoded picture must fit as well, both ways.
  int aw, ah;
  if (g_ps.valid && fit && PreviewArea(aw, ah) &&
      (g_ps.preview.Width() > aw || g_ps.preview.Height() > ah)) {
    // The second pass starts again from the full-size panes, hence the product of both factors.
    // With 1920x1080 views, factor 0.5 and an area of 956x536, a side-by-side picture is 1920x540;
    // shrink is 956/1920, about 0.498, and the views are encoded at about 0.249, roughly 478 wide
    // each.
    float shrink = std::min(static_cast<float>(aw) / static_cast<float>(g_ps.preview.Width()),
                            static_cast<float>(ah) / static_cast<float>(g_ps.preview.Height()));
    g_ps.valid = EncodeScaled(factor * shrink, id, g_ps.preview);
  }
  if (g_ps.valid) ShowInWidget(g_ps.preview, Widget("imgPreviewSave"));
}

void PreviewAutoUpdate() {
  if (g_ps.open && Ticked("chkAutoUpdate")) PreviewRender();
}

void ShowPreviewVideoButtons(bool show) {
  if (GtkWidget* w = Widget("btnsVideo")) {
    if (show)
      gtk_widget_show(w);
    else
      gtk_widget_hide(w);
  }
}

// Hiding the box also drops the callback, so a later Close asks nothing.
void ShowAdjustmentBox(bool show, std::function<void(bool)> finish) {
  g_ps.adjustmentShown = show;
  g_ps.finishAdjustment = show ? std::move(finish) : nullptr;
  if (GtkWidget* w = Widget("hboxAdj")) {
    if (show)
      gtk_widget_show(w);
    else
      gtk_widget_hide(w);
  }
}

int AdjustmentStep() { return g_ps.adjustmentStep; }
bool PreviewValid() { return g_ps.valid; }
bool PreviewOpen() { return g_ps.open; }

void WirePreviewSave() {
  // Clearing `initialised` makes the next show fill the layout list again.
  g_ps = PreviewState{};
  GtkWidget* win = Widget("frmPreview3DSave");
  if (win == nullptr) return;
  g_signal_connect(win, "show", G_CALLBACK(OnShow), nullptr);
  g_signal_connect(win, "delete-event", G_CALLBACK(OnDelete), nullptr);
  g_signal_connect(win, "key-press-event", G_CALLBACK(OnKey), nullptr);
  g_signal_connect(win, "check-resize", G_CALLBACK(OnCheckResize), nullptr);
  if (GtkWidget* w = Widget("lblSelectPS")) gtk_label_set_text(GTK_LABEL(w), "Select 3D Format");
  if (GtkWidget* w = Widget("chkAutoUpdate")) gtk_button_set_label(GTK_BUTTON(w), "Auto Update");
  if (GtkWidget* w = Widget("chkPSResize")) gtk_button_set_label(GTK_BUTTON(w), "Scale to Fit");
  // Matches the default of adjustmentStep, and is set before OnStep is connected.
  if (GtkWidget* w = Widget("scrAdjAmount")) gtk_spin_button_set_value(GTK_SPIN_BUTTON(w), 10);
  Connect("cmbFormatPreviewSave", "changed", G_CALLBACK(OnRenderRequest));
  Connect("chkPSResize", "toggled", G_CALLBACK(OnRenderRequest));
  Connect("cmdPSUpdate", "clicked", G_CALLBACK(OnRenderRequest));
  Connect("cmdPSSave", "clicked", G_CALLBACK(OnSave));
  Connect("cmdPSFullscreen", "clicked", G_CALLBACK(OnFullscreen));
  Connect("cmdPSClose", "clicked", G_CALLBACK(+[](GtkButton*, gpointer) { Close(); }));
  Connect("cmdStep", "clicked", G_CALLBACK(+[](GtkButton*, gpointer) { StepBoth(1); }));
  Connect("cmdStepBack", "clicked", G_CALLBACK(+[](GtkButton*, gpointer) { StepBoth(-1); }));
  Connect("cmdPlay", "clicked", G_CALLBACK(OnPlay));
  Connect("cmdStop", "clicked", G_CALLBACK(OnStop));
  // The key value travels inside the user data pointer and OnArrow unpacks it, so buttons and
  // keyboard reach the adjustment by the same call.
  Connect("cmdLeft", "clicked", G_CALLBACK(OnArrow), GUINT_TO_POINTER(65361u));
  Connect("cmdUp", "clicked", G_CALLBACK(OnArrow), GUINT_TO_POINTER(65362u));
  Connect("cmdDown", "clicked", G_CALLBACK(OnArrow), GUINT_TO_POINTER(65364u));
  Connect("cmdRight", "clicked", G_CALLBACK(OnArrow), GUINT_TO_POINTER(65363u));
  Connect("scrAdjAmount", "value-changed", G_CALLBACK(OnStep));
}

}  // namespace vist
