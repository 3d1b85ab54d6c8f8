#include "app/mainwindow.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>

#include "app/gtkhost.h"
#include "app/startup.h"
#include "image/image.h"
#include "image/imagefile.h"
#include "image/panes.h"
#include "platform/log.h"
#include "platform/uihost.h"
#include "stereo/stereo.h"

namespace vist {

namespace {

void ShowInWidget(const Image& img, GtkWidget* widget) {
  if (img.IsEmpty()) {
    Log("Blank image sent for display.\n");
    return;
  }
  if (widget) gtk_image_set_from_pixbuf(GTK_IMAGE(widget), img.Pixbuf());
}

void ShowPane(const Image& img, const char* widget) {
  if (img.IsEmpty()) return;
  Image view;
  view.CopyFrom(img);
  float zoom = Main().zoom;
  view.Scale(std::max(1, static_cast<int>(img.Width() * zoom)), std::max(1, static_cast<int>(img.Height() * zoom)),
             true);
  ShowInWidget(view, Widget(widget));
}

bool EndsWithNoCase(const std::string& s, const std::string& end) {
  if (s.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - end.size() + i])) != end[i]) return false;
  return true;
}

}  // namespace

void RefreshPanes() {
  ShowPane(Main().left, "imgLeft");
  ShowPane(Main().right, "imgRight");
  // No video slot exists yet in this window's life: the sliders stay hidden.
  if (GtkWidget* box = Widget("boxSliders")) gtk_widget_hide(box);
  if (GtkWidget* lock = Widget("chkLockLR")) gtk_widget_set_sensitive(lock, FALSE);
  PumpGtk(100);
}

void BestFit(bool moveDivider) {
  MainState& m = Main();
  auto fitOf = [](const Image& img, const char* viewport) {
    GtkWidget* vp = Widget(viewport);
    if (img.IsEmpty() || vp == nullptr) return 0.0f;
    GtkAllocation a;
    gtk_widget_get_allocation(vp, &a);
    return std::min(static_cast<float>(a.width - 4) / img.Width(), static_cast<float>(a.height - 4) / img.Height());
  };
  float z = std::max(fitOf(m.left, "viewport1"), fitOf(m.right, "viewport2"));
  GtkWidget* out = Widget("chkZoomOut");
  GtkWidget* spin = Widget("spinbutton1");
  if (z > 0 && out && spin) {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(out), z < 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), z < 1 ? 1.0 / z : z);
  }
  if (z > 0) m.zoom = z;
  if (moveDivider) {
    GtkWidget* paned = Widget("hpaned1");
    if (paned) {
      GtkAllocation a;
      gtk_widget_get_allocation(paned, &a);
      gtk_paned_set_position(GTK_PANED(paned), a.width / 2);
    }
  }
  RefreshPanes();
}

void UpdateImageFileName(int index, const std::string& path) {
  if (index < 1 || index > 3) {
    Host().ShowMessage("An error occurred in UpdateImageFileName. Invalid reference.");
    return;
  }
  if (index & 1)
    if (GtkWidget* w = Widget("txtLeft")) gtk_entry_set_text(GTK_ENTRY(w), path.c_str());
  if (index & 2)
    if (GtkWidget* w = Widget("txtRight")) gtk_entry_set_text(GTK_ENTRY(w), path.c_str());
}

bool LoadStartupFile(const std::string& path, long format) {
  if (EndsWithNoCase(path, "prj")) {
    Log("Project files cannot be opened yet: %s\n", path.c_str());
    Host().ShowMessage("Opening project files is not available yet.");
    return false;
  }
  Image temp;
  if (!LoadImage(path, temp)) return false;
  MainState& m = Main();
  if (!Decode3DImage(temp, m.left, m.right, static_cast<int>(format), false)) return false;
  BestFit(true);
  RefreshPanes();
  return true;
}

void ResetPanes() {
  UpdateImageFileName(3, "Open a file");
  MainState& m = Main();
  m.left.CreateRGB(10, 10);
  m.left.SetColour(0, 0, 0);
  m.right.CreateRGB(10, 10);
  m.right.SetColour(0, 0, 0);
  for (const char* name : {"sclTimeLeft", "sclTimeRight"}) {
    if (GtkWidget* s = Widget(name)) {
      gtk_range_set_range(GTK_RANGE(s), 0, 0);
      gtk_range_set_value(GTK_RANGE(s), 0);
    }
  }
  m.leftPosition = m.rightPosition = 0;
  LoadStartupFile("./graphics/splash-am.jpg", 0);
  RefreshPanes();
}

namespace {

gboolean OnMainDelete(GtkWidget*, GdkEvent*, gpointer) {
  Log("Going down.\n");
  gtk_main_quit();
  return TRUE;
}

void OnZoomChanged(GtkSpinButton* spin, gpointer) {
  float zoom = static_cast<float>(gtk_spin_button_get_value(spin));
  GtkWidget* out = Widget("chkZoomOut");
  if (out && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(out))) {
    zoom = zoom > 0 ? 1.0f / zoom : 1.0f;
  } else if (zoom > 4) {
    gtk_spin_button_set_value(spin, 4);  // re-enters this handler with 4
    return;
  }
  Main().zoom = zoom;
  RefreshPanes();
}

void OnBestFit(GtkWidget*, gpointer) { BestFit(false); }

void SetToolLabel(const char* name, const char* label) {
  if (GtkWidget* w = Widget(name)) gtk_tool_button_set_label(GTK_TOOL_BUTTON(w), label);
}

}  // namespace

void WireMainWindow() {
  if (GtkWidget* main = Widget("frmMain"))
    g_signal_connect(main, "delete-event", G_CALLBACK(OnMainDelete), nullptr);
  if (GtkWidget* spin = Widget("spinbutton1"))
    g_signal_connect(spin, "value-changed", G_CALLBACK(OnZoomChanged), nullptr);
  for (const char* name : {"cmdFit", "lblBestFit"})
    if (GtkWidget* w = Widget(name)) g_signal_connect(w, "clicked", G_CALLBACK(OnBestFit), nullptr);
  SetToolLabel("tlbSave1", "Save 2D");
  SetToolLabel("tlbSave2", "Save 2D");
  SetToolLabel("tlbLoad1", "Open 2D");
  SetToolLabel("tlbLoad2", "Open 2D");
  SetToolLabel("tlbOpenVid1", "Open 2D Video");
  SetToolLabel("tlbOpenVid2", "Open 2D Video");
  SetToolLabel("tlbProcess", "Process");
  SetToolLabel("tlbManual", "Manual");
  SetToolLabel("tlbSmart", "Smart");
  SetToolLabel("tlbDepthmap", "Depthmap");
  SetToolLabel("tlbSwap", "Swap");
  SetToolLabel("tlbFilters", "Filters");
  SetToolLabel("tlbAdjustments", "Adjustments");
  if (GtkWidget* w = Widget("lblBestFit")) gtk_button_set_label(GTK_BUTTON(w), "Best Fit");
  if (GtkWidget* w = Widget("lblZoom")) gtk_label_set_text(GTK_LABEL(w), "Zoom Factor");
  if (GtkWidget* w = Widget("chkZoomOut")) gtk_button_set_label(GTK_BUTTON(w), "Zoom Out");
  if (GtkWidget* w = Widget("chkLockLR")) gtk_button_set_label(GTK_BUTTON(w), "Lock");
}

}  // namespace vist
