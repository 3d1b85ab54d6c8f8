#include "app/adjust_window.h"

#include "app/mainwindow.h"
#include "app/menus.h"
#include "app/previewsave.h"
#include "app/builder.h"
#include "app/main_state.h"
#include "workflows/adjustments.h"

namespace vist {

namespace {

GtkWidget* g_menu = nullptr;

// The preview window as the adjustments see it.
class PreviewAdjustmentView : public AdjustmentView {
 public:
  void SetKeyLabels(const KeyLabels& labels) override {
    // The images carry the labels; their buttons repeat them, because a
    // pointer resting on the button is where users look for a hint.
    const struct {
      const char* image;
      const char* button;
      const char* text;
    } keys[] = {{"imgLeftPV", "cmdLeft", labels.left},
                {"imgRightPV", "cmdRight", labels.right},
                {"imgUp", "cmdUp", labels.up},
                {"imgDown", "cmdDown", labels.down}};
    for (const auto& k : keys)
      for (const char* name : {k.image, k.button})
        if (GtkWidget* w = Widget(name)) gtk_widget_set_tooltip_text(w, k.text);
  }
  void ShowAdjustmentWindow() override {
    // Closing the preview window asks whether to keep the adjustment.
    ShowAdjustmentBox(true, [](bool keep) {
      if (keep)
        ApplyAdjustment(AppSession());
      else
        CancelAdjustment(AppSession());
    });
    ShowPreviewSave();
  }
  void RefreshPanes() override { vist::RefreshPanes(); }
};

PreviewAdjustmentView g_view;

void OnItem(GtkMenuItem*, gpointer type) { StartAdjustment(AppSession(), GPOINTER_TO_INT(type)); }

GtkWidget* BuildAdjustmentsMenu() {
  GtkWidget* menu = gtk_menu_new();
  for (const AdjustmentInfo& a : AdjustmentCatalogue())
    AppendPictureItem(menu, a.name, a.icon, a.tooltip, G_CALLBACK(OnItem), a.type);
  gtk_widget_show_all(menu);
  // The menu is no builder object: it lives until the next wiring.
  g_object_ref_sink(menu);
  return menu;
}

}  // namespace

GtkWidget* AdjustmentsMenu() { return g_menu; }

void WireAdjustments() {
  if (g_menu) {
    gtk_widget_destroy(g_menu);
    g_object_unref(g_menu);
  }
  g_menu = BuildAdjustmentsMenu();
  SetCommand("tlbAdjustments", [] {
    gtk_menu_popup(GTK_MENU(g_menu), nullptr, nullptr, nullptr, nullptr, 0, gtk_get_current_event_time());
  });
  AppSession().adjustment.view = &g_view;
  // Every key press of the main and preview windows, and the arrow buttons,
  // move the active adjustment by the step the spin shows now.
  SetAdjustmentKeyReceiver([](unsigned key) {
    AppSession().adjustment.step = AdjustmentStep();
    AdjustmentProcess(AppSession(), key);
  });
}

}  // namespace vist
