/*
 * Holds the process's one GtkBuilder and answers lookups of its widgets by name. AdoptBuilder must
 * run first, as until then lookups give null, false or 0; it also fetches the top-level windows
 * into a table for WindowHandle. The entry readers share one template that parses the text and
 * reports a refusal.
 */
#include "app/builder.h"

#include <string>

#include "platform/numbers.h"
#include "platform/uihost.h"

namespace vist {

namespace {
GtkBuilder* g_builder = nullptr;
// Entry i is the window named by kWindowTable[i], or null if the builder lacks it.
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
  // Objects that are not widgets, such as list stores, give null too.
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

namespace {

// Reads the entry with `read`; a refusal is said in a message box.
template <typename T, typename Read>
std::optional<T> ReadEntry(const char* name, const std::string& what, const char* kind, Read read) {
  GtkWidget* w = Widget(name);
  if (w == nullptr || !GTK_IS_ENTRY(w)) return std::nullopt;
  // Copied because the entry owns its text and may change it while the message box is open.
  const std::string text = gtk_entry_get_text(GTK_ENTRY(w));
  std::optional<T> value = read(text);
  if (!value)
    Host().ShowMessage(what + " must be " + kind + ": " + NotANumberText(text) + ".", MessageKind::Error);
  return value;
}

}  // namespace

std::optional<double> EntryNumber(const char* name, const std::string& what) {
  return ReadEntry<double>(name, what, "a number (such as 12.5 or 12,5)",
                           [](const std::string& t) { return ParseNumber(t); });
}

std::optional<long long> EntryWholeNumber(const char* name, const std::string& what) {
  return ReadEntry<long long>(name, what, "a whole number", [](const std::string& t) { return ParseWholeNumber(t); });
}

GtkWidget* WindowHandle(const char* name) {
  for (int i = 0; i < 17; ++i)
    if (std::string(kWindowTable[i]) == name) return g_windows[i];
  return nullptr;
}

// g_builder is replaced before the table is filled, because Widget looks names up in it.
void AdoptBuilder(GtkBuilder* builder) {
  if (g_builder) g_object_unref(g_builder);
  g_builder = builder;
  for (int i = 0; i < 17; ++i) g_windows[i] = Widget(kWindowTable[i]);
}

}  // namespace vist
