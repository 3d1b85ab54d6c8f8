#include "app/wizard_window.h"

#include <gtk/gtk.h>

#include "app/builder.h"
#include "app/dialogs.h"
#include "app/filters_window.h"
#include "app/main_state.h"
#include "app/mainwindow.h"
#include "app/menus.h"
#include "app/previewsave.h"
#include "app/to3d_windows.h"
#include "image/image.h"
#include "image/imagefile.h"
#include "platform/log.h"
#include "processing/filter_catalogue.h"
#include "workflows/filter_dispatch.h"

namespace vist {

namespace {

struct WizardPicture {
  const char* widget;
  const char* file;
};
constexpr WizardPicture kPictures[] = {
    {"imgHeader15", "./graphics/wizard/header.png"},   {"imgDMap15", "./graphics/wizard/dmap.jpg"},
    {"imgLand15", "./graphics/wizard/landscape.bmp"},  {"imgPort15", "./graphics/wizard/liberty.bmp"},
    {"imgGeneric15", "./graphics/wizard/people.bmp"}, {"imgGlasses15", "./graphics/wizard/glass_blue.png"},
};

// Runs catalogue function `id` on the panes as one user command: an undo
// point, the function (not quiet, not fast) with `slot`'s parameters, and the
// redraw. A fresh run state: a still is a run of its own.
void OnPanes(int id, FilterParams& params) {
  MainState& m = Main();
  SaveUndo();
  FilterRunState still;
  filterProcess(m.left, m.right, id, false, false, params, still);
  RefreshPanes();
}

// A new slot at the pool's cursor with the rendering's magnitude 0.2 and
// background level 255 (and, for the depth-map step, P2 = 0): an entry made
// before keeps its own parameters.
FilterParams& RenderSlot() {
  FilterParams& p = Pool().At(Pool().Take());
  p = FilterParams{};
  p[0] = 0.2f;
  p[1] = 255.0f;
  p[2] = 0.0f;
  return p;
}

void Landscape() { OnPanes(kFilterLandscapeDepth, RenderSlot()); }
void Portrait() { OnPanes(kFilterPortraitDepth, RenderSlot()); }
void Generic() {
  FilterParams none;
  OnPanes(kFilterDepthCue, none);
}
void DepthMapTo3D() { OnPanes(kFilterMake3D, RenderSlot()); }
void AlignVertically() {
  FilterParams none;
  OnPanes(kFilterAutoVerticalAlign, none);
}
void AlignRotation() {
  FilterParams none;
  OnPanes(kFilterAutoRotate, none);
}
void Repair() {
  RunFilterCommand(kFilterRepairAnaglyph);
  RefreshPanes();
}
void PreviewAndSave() {
  ShowPreviewSave();
  if (GtkWidget* w = Widget("frmPreview3DSave")) gtk_window_set_keep_above(GTK_WINDOW(w), TRUE);
}
void VideoTo3D() {
  RequestAutoTo3DStart();
  RunCommand("2D to 3D (Auto)", "2D to 3D (Auto)");
}

void OnClick(const char* name, void (*action)()) {
  if (GtkWidget* w = Widget(name))
    g_signal_connect(w, "clicked", G_CALLBACK(+[](GtkButton*, gpointer a) { reinterpret_cast<void (*)()>(a)(); }),
                     reinterpret_cast<gpointer>(action));
}

void Close() {
  if (GtkWidget* w = Widget("frmWizard15")) gtk_widget_hide(w);
}

}  // namespace

void WireWizard() {
  for (const WizardPicture& p : kPictures) {
    Image picture;
    if (LoadImage(p.file, picture).ok())
      ShowInWidget(picture, Widget(p.widget));
    else
      ShowInWidget(Image{}, nullptr);  // logs "Blank image sent for display."
  }
  if (GtkWidget* w = Widget("frmWizard15")) g_signal_connect(w, "delete-event", G_CALLBACK(HideOnDelete), nullptr);
  OnClick("cmdClose15", Close);
  for (const char* b : {"cmdLoadLeftA15", "cmdLoadLeftB15", "cmdLoadLeftC15"}) OnClick(b, [] { load_2d_image(1); });
  for (const char* b : {"cmdLoadRightB15", "cmdLoadRightC15"}) OnClick(b, [] { load_2d_image(2); });
  OnClick("cmdLoad3D15", Open3DImage);
  OnClick("cmdLoad3DVid15", [] { load2DVideo("", 1); });
  for (const char* b : {"cmdSaveA15", "cmdSaveB15", "cmdSaveC15", "cmdSaveD15"}) OnClick(b, PreviewAndSave);
  OnClick("cmdSaveVid15", VideoTo3D);
  OnClick("cmdLandscape15", Landscape);
  OnClick("cmdPortrait15", Portrait);
  OnClick("cmdGeneric15", Generic);
  OnClick("cmdConvert15", DepthMapTo3D);
  OnClick("cmdAlign15", AlignVertically);
  OnClick("cmdRotate15", AlignRotation);
  OnClick("cmdRepair15", Repair);
  if (GtkWidget* w = Widget("chkShow15")) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), TRUE);
}

void ShowWizard() {
  if (GtkWidget* w = Widget("frmWizard15")) {
    gtk_widget_show(w);
    gtk_window_present(GTK_WINDOW(w));
  }
}

}  // namespace vist
