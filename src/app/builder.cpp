/*
 * Keeps the process's one GtkBuilder and a table of its top-level windows. Widget lookups ask the
 * builder on each call, while WindowHandle reads the table that AdoptBuilder fills, so both answer
 * null until AdoptBuilder has run.
 */
#include "app/builder.h"

#include <string>

namespace vist {

namespace {
GtkBuilder* g_builder = nullptr;
GtkWidget* g_windows[17] = {};
}  // namespace

const char* const kWindowTable[17] = {
    "frmMain", "frmAbout", "frmPreview3D", "frmPreview3DSave", "frmVideoPlay1", "frmVideoEdit3",
    "frmVideoSync4", "frmVideoCombine5", "frmVideoToStereo6", "frmVideoToStereoMan11", "frmBatchCombine8",
    "frmBatchConvert10", "frmSlideshow12", "frmConfig13", "frmWizard15", "frmRepair16", "frmGamma17",
};

GtkBuilder* Builder() { return g_builder; }

GtkWidget* Widget(const char* name) {
  if (g_builder == nullptr) return nullptr;
  GObject* o = gtk_builder_get_object(g_builder, name);
  // An object that is not a widget, such as a list store, also answers null.
  return o && GTK_IS_WIDGET(o) ? GTK_WIDGET(o) : nullptr;
}

bool Ticked(const char* name) {
  GtkWidget* w = Widget(name);
  return w != nullptr && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w));
}

double ScaleValue(const char* name) {
  GtkWidget* w = Widget(name);
  return w ? gtk_range_get_value(GTK_RANGE(w)) : 0.0;
}

GtkWidget* WindowHandle(const char* name) {
  for (int i = 0; i < 17; ++i)
    if (std::string(kWindowTable[i]) == name) return g_windows[i];
  return nullptr;
}

void AdoptBuilder(GtkBuilder* builder) {
  // This drops the process's reference, so widget pointers kept from the old builder must not be
  // used afterwards.
  if (g_builder) g_object_unref(g_builder);
  g_builder = builder;
  for (int i = 0; i < 17; ++i) g_windows[i] = Widget(kWindowTable[i]);
}

}  // namespace vist
