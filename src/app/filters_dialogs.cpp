// The parameter dialogs: colour channels (frmRepair16) and levels (frmGamma17).
#include <gtk/gtk.h>

#include <cmath>

#include "app/filters_window.h"
#include "app/builder.h"
#include "image/image.h"
#include "app/main_state.h"
#include "platform/log.h"
#include "processing/filter_list.h"
#include "processing/tone.h"

namespace vist {

namespace {

// Toggles in parameter order: P0 red left, P1 red right, P2 green left, ...
constexpr const char* kChannelToggles[6] = {"optRedLeft16",   "optRedRight16", "optGreenLeft16",
                                            "optGreenRight16", "optBlueLeft16", "optBlueRight16"};

// Set only while RunModal below is waiting. There is a single pointer, so only one of these
// dialogs may run at a time.
GMainLoop* g_dialogLoop = nullptr;

// Runs a dialog window modally until its Apply button ends the loop.
void RunModal(const char* window) {
  // A missing window returns at once, and the callers then read whatever their widgets hold.
  // Otherwise this blocks in a nested main loop, and the window is hidden, not destroyed, so its
  // widgets can still be read afterwards.
  GtkWidget* win = Widget(window);
  if (win == nullptr) return;
  gtk_window_set_modal(GTK_WINDOW(win), TRUE);
  g_dialogLoop = g_main_loop_new(nullptr, FALSE);
  gtk_widget_show(win);
  g_main_loop_run(g_dialogLoop);
  g_main_loop_unref(g_dialogLoop);
  g_dialogLoop = nullptr;
  gtk_window_set_modal(GTK_WINDOW(win), FALSE);
  gtk_widget_hide(win);
}

// Only asks the loop to stop; the cleanup happens in RunModal once g_main_loop_run returns.
// Without a running dialog it does nothing.
void EndModal() {
  if (g_dialogLoop) g_main_loop_quit(g_dialogLoop);
}

// Shows img scaled (nearest) to fit the viewport in the image widget.
void ShowFitted(Image& img, const char* viewport, const char* imageWidget) {
  // Scales the caller's picture in place, so pass a working copy and never a pane's own image.
  GtkWidget* vp = Widget(viewport);
  GtkWidget* target = Widget(imageWidget);
  if (vp == nullptr || target == nullptr || img.IsEmpty()) return;
  GtkAllocation a;
  gtk_widget_get_allocation(vp, &a);
  int boxW = a.width, boxH = a.height;
  if (boxW <= 1 || boxH <= 1) gtk_widget_get_size_request(vp, &boxW, &boxH);  // not laid out yet
  int w = 0, h = 0;
  Image::FittedSize(img.Width(), img.Height(), boxW, boxH, w, h);
  if (w <= 0 || h <= 0) {
    Log("Invalid destination size: (%dx%d)\n", w, h);
    return;
  }
  img.Scale(w, h, true);
  gtk_image_set_from_pixbuf(GTK_IMAGE(target), img.Pixbuf());
}

// A toggle missing from the window counts as off.
bool Toggled(const char* name) {
  GtkWidget* w = Widget(name);
  return w && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w));
}

// --- channels --------------------------------------------------------------------

void ChannelFlags(FilterParams& flags) {
  for (int i = 0; i < 6; ++i) flags[i] = Toggled(kChannelToggles[i]) ? 1.0f : 0.0f;
}

// Works on a fresh copy of the pane's picture each time, so switching a channel back on brings its
// data back. An empty image stands in for the side that is not being previewed.
void RefreshChannelPreview(bool left) {
  Image view;
  if (!view.CopyFrom(left ? Main().left : Main().right)) return;
  FilterParams flags;
  ChannelFlags(flags);
  // The colour filter clears the unselected channels of the image on its side.
  Image none;
  if (left) ColourFilter(view, none, flags);
  else ColourFilter(none, view, flags);
  ShowFitted(view, left ? "viewLeft16" : "viewRight16", left ? "imgLeft16" : "imgRight16");
}

// The user data carries the side: nonzero for left, zero for right.
void OnChannelToggled(GtkToggleButton*, gpointer left) { RefreshChannelPreview(GPOINTER_TO_INT(left) != 0); }

void ClearPreviews() {
  for (const char* name : {"imgLeft16", "imgRight16"})
    if (GtkWidget* w = Widget(name)) gtk_image_clear(GTK_IMAGE(w));
}

void OnChannelApply(GtkButton*, gpointer) {
  ClearPreviews();
  EndModal();
}

// --- levels ------------------------------------------------------------------------

void ReadLevels(float& mn, float& mx, float& g) {
  // Minimum and maximum are rounded down to whole levels, so 12.7 reads as 12. The preview and the
  // final result both come through here and therefore agree.
  mn = static_cast<float>(std::floor(ScaleValue("scrMin17")));
  mx = static_cast<float>(std::floor(ScaleValue("scrMax17")));
  g = static_cast<float>(ScaleValue("scrGamma17"));
}

void RefreshLevelsPreview() {
  Image view;
  if (!view.CopyFrom(Main().left)) return;
  float mn, mx, g;
  ReadLevels(mn, mx, g);
  GammaLevels(view, static_cast<int>(mn), static_cast<int>(mx), g);
  ShowFitted(view, "viewport17", "image17");
}

void OnLevelsShow(GtkWidget*, gpointer) { RefreshLevelsPreview(); }
void OnLevelsPreview(GtkButton*, gpointer) { RefreshLevelsPreview(); }
void OnLevelsApply(GtkButton*, gpointer) { EndModal(); }

// TRUE stops GTK from destroying the window on close, so the dialog ends only through its Apply
// button.
gboolean KeepOpen(GtkWidget*, GdkEvent*, gpointer) { return TRUE; }

}  // namespace

// The toggles start from a preset worked out from the two pictures, not from the incoming flags,
// which are only written.
void RunChannelDialog(FilterParams& flags) {
  FilterParams preset;
  PresetChannelFlags(Main().left, Main().right, preset);
  for (int i = 0; i < 6; ++i)
    if (GtkWidget* w = Widget(kChannelToggles[i])) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), preset[i] != 0);
  // "toggled" fires only for buttons whose state changes, so both previews are drawn here in case
  // the preset matched the old state.
  RefreshChannelPreview(true);
  RefreshChannelPreview(false);
  RunModal("frmRepair16");
  ChannelFlags(flags);
}

// The arguments are output only: the sliders keep their positions from the last run. The first
// preview comes from the window's "show" handler.
void RunLevelsDialog(float& minimum, float& maximum, float& gamma) {
  RunModal("frmGamma17");
  ReadLevels(minimum, maximum, gamma);
}

void WireParamDialogs() {
  // Even parameters belong to the left picture: index 2 (green left) passes 1, index 3 (green
  // right) passes 0.
  for (int i = 0; i < 6; ++i)
    if (GtkWidget* w = Widget(kChannelToggles[i]))
      g_signal_connect(w, "toggled", G_CALLBACK(OnChannelToggled), GINT_TO_POINTER(i % 2 == 0));
  for (const char* name : {"frmRepair16", "frmGamma17"})
    if (GtkWidget* w = Widget(name)) g_signal_connect(w, "delete-event", G_CALLBACK(KeepOpen), nullptr);
  if (GtkWidget* w = Widget("cmdApply16")) g_signal_connect(w, "clicked", G_CALLBACK(OnChannelApply), nullptr);
  if (GtkWidget* w = Widget("frmGamma17")) g_signal_connect(w, "show", G_CALLBACK(OnLevelsShow), nullptr);
  if (GtkWidget* w = Widget("cmdPreview17")) g_signal_connect(w, "clicked", G_CALLBACK(OnLevelsPreview), nullptr);
  if (GtkWidget* w = Widget("cmdApply17")) g_signal_connect(w, "clicked", G_CALLBACK(OnLevelsApply), nullptr);
}

}  // namespace vist
