/*
 * Runs the main window: it brings pictures into the two panes from dialogs, drops and startup
 * files, saves them, and keeps the view in step. The pictures and the zoom live in the state
 * behind Main(), while the file names are read back from the txtLeft and txtRight entries. The
 * loading functions change that state first and then draw it with RefreshPanes, mostly after
 * BestFit has chosen a zoom. WireMainWindow connects the GTK signals and skips widgets it cannot
 * find, so it has to run once the widgets exist.
 */
#include "app/mainwindow.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "app/chooser.h"
#include "app/config_window.h"
#include "app/dialogs.h"
#include "app/display.h"
#include "app/gtkhost.h"
#include "app/previewsave.h"
#include "app/project_commands.h"
#include "app/builder.h"
#include "image/image.h"
#include "image/imagefile.h"
#include "app/main_state.h"
#include "platform/log.h"
#include "platform/uihost.h"
#include "workflows/adjustments.h"
#include "processing/filter_list.h"
#include "stereo/stereo.h"
#include "video/vidtools.h"
#include "video/video_files.h"
#include "workflows/project.h"

namespace vist {

namespace {

// While this is empty, PassKeyToAdjustment drops the keys it is given.
KeyReceiver g_keyReceiver;
// The pane names that belong to the undo copies.
std::string g_undoNames[2];

constexpr const char* kSavedOk = "File saved successfully.";

// Scales a copy, so the pane keeps its full resolution however often the zoom changes. The lower
// limit of 1 keeps thin pictures drawable: a width of 3 at zoom 0.25 gives 0.75, which is cut to 0
// and raised to 1. For an empty picture the widget keeps what it showed before.
void ShowPane(const Image& img, const char* widget) {
  if (img.IsEmpty()) return;
  Image view;
  view.CopyFrom(img);
  float zoom = Main().zoom;
  view.Scale(std::max(1, static_cast<int>(img.Width() * zoom)), std::max(1, static_cast<int>(img.Height() * zoom)),
             true);
  ShowInWidget(view, Widget(widget));
}

// Loads into a scratch picture first: a file that fails to load must not
// leave its pane empty behind a view that still shows the old picture.
// A picture read anyway although its file is damaged is shown, and the
// person is told what it lacks.
Status LoadPictureTellingDamage(const std::string& path, Image& picture) {
  if (path.empty()) return Status::Error("no file was given");
  std::string damage;
  const Status loaded = LoadImage(path, picture, &damage);
  if (loaded && !damage.empty()) Host().ShowMessage(DamagedPictureMessage(path, damage));
  return loaded;
}

Status LoadIntoPane(const std::string& path, int index) {
  Image picture;
  const Status loaded = LoadPictureTellingDamage(path, picture);
  if (!loaded) return loaded;
  // Both callers have already turned away an index other than 1 or 2.
  UpdateMainImage(index) = std::move(picture);
  return Status::Ok();
}

bool ZoomOut() {
  GtkWidget* out = Widget("chkZoomOut");
  return out != nullptr && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(out));
}

// The zoom the spin stands for: a reduction factor with "Zoom Out", else a
// magnification capped at 4.
float ZoomFromSpin() {
  // A spin value of 4 means zoom 0.25 with "Zoom Out" ticked and 4 without it. A missing spin
  // counts as 1, and so does a value of 0 or less while zooming out, where the division would
  // fail.
  GtkWidget* spin = Widget("spinbutton1");
  float value = spin ? static_cast<float>(gtk_spin_button_get_value(GTK_SPIN_BUTTON(spin))) : 1.0f;
  if (ZoomOut()) return value > 0 ? 1.0f / value : 1.0f;
  return std::min(value, 4.0f);
}

void SetEntry(const char* name, const std::string& text) {
  if (GtkWidget* w = Widget(name)) gtk_entry_set_text(GTK_ENTRY(w), text.c_str());
}

void PaneInfoText(std::string& out, const char* name, const Image& img) {
  char line[256];
  if (img.IsEmpty())
    std::snprintf(line, sizeof line, "No image in %s panel.\n", name);
  else
    std::snprintf(line, sizeof line, "%s Panel: Width - %d, Height - %d, BPP - %d, Stride - %d.\n", name, img.Width(),
                  img.Height(), img.BytesPerPixel(), img.RowStride());
  out += line;
}

// Saves `img` through the image save dialog; answers the path saved or "".
// With `right`, the pair is encoded into the stereo layout the file type holds.
std::string SaveThroughDialog(const Image& img, const Image* right) {
  std::string path;
  int format = 0;
  // The empty answer stands for a cancelled dialog as well as for a failed save. Failures have
  // been reported by the time it is returned, so callers just stop without a message of their own.
  if (!SaveFileDialog(path, format, 1)) return "";
  Image stereo;
  // Points at the caller's picture and moves to the local one only after encoding, so a plain save
  // makes no copy.
  const Image* toSave = &img;
  if (right != nullptr) {
    // Stereo JPEG and bitmap files hold the cross-eyed layout, all others parallel.
    long layout = StereoFormatForFileFormat(format);
    Log("Encoding into format %ld\n", layout);
    float aspect = 0;
    if (const Status encoded = Encode3DImage(aspect, img, stereo, nullptr, *right, static_cast<int>(layout), false);
        !encoded) {
      Host().ShowMessage(SaveFailedMessage(encoded.reason()));
      return "";
    }
    toSave = &stereo;
  }
  Log("Saving file: %s\n", path.c_str());
  if (const Status saved = SaveImage(path, *toSave, format); !saved) {
    Host().ShowMessage(SaveFailedMessage(saved.reason()));
    return "";
  }
  return path;
}

}  // namespace

void RefreshPanes() {
  ShowPane(Main().left, "imgLeft");
  ShowPane(Main().right, "imgRight");
  ShowSliders();
  ShowPreviewVideoButtons(AnyVideoShown());
  PreviewAutoUpdate();
  // Lets GTK draw before the caller goes on. Other handlers can run in here too, so the state
  // should be complete before RefreshPanes is called.
  PumpGtk(100);
}

void BestFit(bool moveDivider) {
  MainState& m = Main();
  // Answers the largest zoom at which the whole picture fits its viewport, less 4 pixels each way,
  // or 0 when there is no picture or viewport.
  auto fitOf = [](const Image& img, const char* viewport) {
    GtkWidget* vp = Widget(viewport);
    if (img.IsEmpty() || vp == nullptr) return 0.0f;
    GtkAllocation a;
    gtk_widget_get_allocation(vp, &a);
    return std::min(static_cast<float>(a.width - 4) / img.Width(), static_cast<float>(a.height - 4) / img.Height());
  };
  // One zoom serves both panes and the larger fit wins, so the other picture may exceed its
  // viewport. An 804 by 604 viewport with a 1600 by 1200 picture gives 0.5; that ticks "Zoom Out"
  // and puts 2 in the spin.
  float z = std::max(fitOf(m.left, "viewport1"), fitOf(m.right, "viewport2"));
  GtkWidget* out = Widget("chkZoomOut");
  GtkWidget* spin = Widget("spinbutton1");
  if (z > 0 && out && spin) {
    // Has to come before the spin is set: OnZoomChanged reads this box, and while it is unticked a
    // reduction factor of 8 would be cut to 4.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(out), z < 1);
    float target = z < 1 ? 1.0f / z : z;
    if (target != m.zoom) gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), target);
    // When the spin already showed the target its handler did not run, yet
    // "Zoom Out" may just have changed what that value means.
    m.zoom = ZoomFromSpin();
  }
  RefreshPanes();
  if (GtkWidget* main = Widget("frmMain")) Log("Resizable: %d.\n", gtk_window_get_resizable(GTK_WINDOW(main)));
  if (moveDivider) {
    if (GtkWidget* paned = Widget("hpaned1")) {
      gint max = 0;
      g_object_get(paned, "max-position", &max, nullptr);
      gtk_paned_set_position(GTK_PANED(paned), max / 2);
      Log("Bar max position: %d.\n", max);
    }
  }
}

void UpdateImageFileName(int index, const std::string& path) {
  if (index < 1 || index > 3) {
    Host().ShowMessage("An error occurred in UpdateImageFileName. Invalid reference.");
    return;
  }
  // The index works as a pair of bits, 1 for left and 2 for right, so 3 writes the same name into
  // both entries.
  if (index & 1) SetEntry("txtLeft", path);
  if (index & 2) SetEntry("txtRight", path);
}

std::string PaneFileName(int index) {
  GtkWidget* w = Widget(index == 1 ? "txtLeft" : "txtRight");
  return w && (index == 1 || index == 2) ? gtk_entry_get_text(GTK_ENTRY(w)) : "";
}

bool LoadStartupFile(const std::string& path, long format) {
  if (IsProjectFileName(path)) return OpenProject(path);
  Image temp;
  // Loading into a scratch picture leaves the panes alone if the file cannot be read. A picture
  // that fails is only answered with false here, without a message box.
  if (!LoadImage(path, temp)) return false;
  MainState& m = Main();
  if (!Decode3DImage(temp, m.left, m.right, static_cast<int>(format), false)) return false;
  BestFit(true);
  RefreshPanes();
  return true;
}

bool LoadStartupPair(const std::string& leftPath, const std::string& rightPath) {
  // Both files are read before either pane is touched, so a failure of the second does not leave a
  // mixed pair.
  Image left, right;
  for (auto [path, target] : {std::pair{&leftPath, &left}, std::pair{&rightPath, &right}}) {
    if (!LoadImage(*path, *target)) {
      Log("Unable to open file %s. LoadStartupPair.\n", path->c_str());
      return false;
    }
  }
  Main().left = std::move(left);
  Main().right = std::move(right);
  UpdateImageFileName(1, leftPath);
  UpdateImageFileName(2, rightPath);
  BestFit(true);
  RefreshPanes();
  return true;
}

// The panes are first made small and black so that they hold a picture even if the splash file
// cannot be loaded, as that result is ignored. LoadStartupFile writes no names for a single
// picture, so the entries keep kNoFileName.
void ResetPanes() {
  UpdateImageFileName(3, kNoFileName);
  MainState& m = Main();
  m.left.CreateRGB(10, 10);
  m.left.SetColour(0, 0, 0);
  m.right.CreateRGB(10, 10);
  m.right.SetColour(0, 0, 0);
  Video().CloseAllVideos();
  SetSliderRange(0, 1);
  SetSliderRange(0, 2);
  Filters().Clear();  // empty unless the filters window exists (it makes the list)
  LoadStartupFile("./graphics/splash-am.jpg", 0);
  RefreshPanes();
}

void SaveUndo() {
  SaveUndoCopies();
  // The names are taken together with the copies so that RestoreUndo can bring back both.
  g_undoNames[0] = PaneFileName(1);
  g_undoNames[1] = PaneFileName(2);
}

void RestoreUndo() {
  // The pictures are restored first, whether or not names were stored. An empty left name counts
  // as no names stored, and both entries then stay as they are.
  if (RestoreUndoCopies() && !g_undoNames[0].empty()) {
    UpdateImageFileName(1, g_undoNames[0]);
    UpdateImageFileName(2, g_undoNames[1]);
  }
  RefreshPanes();
}

void AddAlphaBoth() {
  Main().left.AddAlpha();
  Main().right.AddAlpha();
  RefreshPanes();
}

void RemoveAlphaBoth() {
  Main().left.RemoveAlpha();
  Main().right.RemoveAlpha();
  RefreshPanes();
}

std::string ImageInfoText() {
  std::string text;
  PaneInfoText(text, "Left", Main().left);
  PaneInfoText(text, "Right", Main().right);
  text += "\n";
  return text + VideoInfoText();
}

void ShowImageInfo() { Host().ShowMessage(ImageInfoText()); }

void load_2d_image(int index) {
  if (AdjustmentActive()) {
    Host().ShowMessage(kAdjustmentActive2D);
    return;
  }
  if (index != 1 && index != 2) {
    Host().ShowMessage("An error occurred in load_2d_image. Invalid reference.");
    return;
  }
  // Done before the dialog opens, so the video stays closed even if the person then cancels.
  if (AnyVideoShown()) ResetPanes();
  std::string path;
  if (OpenFileDialog(path, true)) {
    Log("Loading file: %s\n", path.c_str());
    if (const Status loaded = LoadIntoPane(path, index)) {
      UpdateImageFileName(index, path);
      BestFit(false);
    } else {
      Log("Unable to open file %s. load_2d_image.\n", path.c_str());
      Host().ShowMessage(OpenFailedMessage(loaded.reason()));
    }
  }
  RefreshPanes();
}

// True means that the file was read, even if the format chooser was then cancelled; only
// `accepted` tells these two cases apart. The file names and the zoom change only after the choice
// is accepted.
bool OpenImageWithPreview(const std::string& path, int& format, bool* accepted) {
  MainState& m = Main();
  if (accepted) *accepted = false;
  if (AnyVideoShown()) ResetPanes();
  Log("Loading file: %s\n", path.c_str());
  if (const Status loaded = LoadPictureTellingDamage(path, m.load); !loaded) {
    Log("Unable to open file %s. OpenImageWithPreview.\n", path.c_str());
    Host().ShowMessage(OpenFailedMessage(loaded.reason()));
    return false;
  }
  if (!RunFormatChooser(false, format)) return true;
  if (accepted) *accepted = true;
  UpdateImageFileName(3, path);
  BestFit(true);
  RefreshPanes();
  return true;
}

void Open3DImage() {
  if (AdjustmentActive()) {
    Host().ShowMessage(kAdjustmentActive3D);
    return;
  }
  std::string path;
  int format = 0;
  if (OpenFileDialog(path, true)) OpenImageWithPreview(path, format);
}

std::string DroppedPath(const std::string& text) {
  // Only the first of the dropped lines is opened.
  std::string line = text.substr(0, text.find_first_of("\r\n"));
  // Plain text is taken as a path unchanged. A URI that GLib cannot convert gives an empty path,
  // which LoadPictureTellingDamage turns into an error.
  if (line.rfind("file:", 0) != 0) return line;
  gchar* name = g_filename_from_uri(line.c_str(), nullptr, nullptr);
  if (name == nullptr) return "";
  std::string path = name;
  g_free(name);
  return path;
}

bool LoadDND(const std::string& text, int index) {
  Log("dropped text: %s\n", text.c_str());
  std::string path = DroppedPath(text);
  // Starts as Ok because the video branch sets no Status: a video that loads falls through to
  // BestFit and the true answer. The pane index is checked before the kind of file, so a bad
  // target is refused for projects and videos as well.
  Status loaded = Status::Ok();
  if (index != 1 && index != 2) {
    Log("Unknown drag and drop target. LoadDND\n");
    loaded = Status::Error("the picture was not dropped on a pane");
  } else if (IsProjectFileName(path)) {
    // The project reports its own failures and draws the panes itself.
    return OpenProject(path);
  } else if (IsVideoFileName(path)) {
    // The video loader reports its own failures.
    if (!load2DVideo(path, index)) return false;
  } else {
    loaded = LoadIntoPane(path, index);
    if (loaded) UpdateImageFileName(index, path);
  }
  const bool ok = loaded.ok();
  if (ok) {
    BestFit(false);
  } else {
    Host().ShowMessage(OpenFailedMessage(loaded.reason()));
  }
  RefreshPanes();
  return ok;
}

void SavePane(int index) {
  if (index != 1 && index != 2) return;
  const Image& img = UpdateMainImage(index);
  if (img.IsEmpty()) {
    Host().ShowMessage("There is no image to save.");
    return;
  }
  std::string path = SaveThroughDialog(img, nullptr);
  if (path.empty()) return;
  UpdateImageFileName(index, path);
  Host().ShowMessage(kSavedOk);
}

void SaveStereoImage() {
  MainState& m = Main();
  if (m.left.IsEmpty() || m.right.IsEmpty()) {
    Host().ShowMessage("You must have two valid images loaded first, one in each pane.");
    return;
  }
  std::string path = SaveThroughDialog(m.left, &m.right);
  if (path.empty()) return;
  UpdateImageFileName(3, path);
  Host().ShowMessage(kSavedOk);
}

void Quit() {
  Log("Going down.\n");
  // The settings are written before the main loop is told to end.
  WriteConfig();
  UnloadPageFlip();
  // GTK treats gtk_main_quit as an error when no main loop is running.
  if (gtk_main_level() > 0) gtk_main_quit();
}

void SetAdjustmentKeyReceiver(KeyReceiver receiver) { g_keyReceiver = std::move(receiver); }

void PassKeyToAdjustment(unsigned key) {
  if (g_keyReceiver) g_keyReceiver(key);
}

namespace {

gboolean OnMainDelete(GtkWidget*, GdkEvent*, gpointer) {
  Quit();
  // TRUE stops GTK from destroying the window itself; Quit ends the main loop instead.
  return TRUE;
}

gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer) {
  PassKeyToAdjustment(event->keyval);
  // FALSE lets the key travel on, so typing into entries and shortcuts still work.
  return FALSE;
}

void OnZoomChanged(GtkSpinButton* spin, gpointer) {
  if (!ZoomOut() && gtk_spin_button_get_value(spin) > 4) {
    gtk_spin_button_set_value(spin, 4);  // re-enters this handler with 4
    // The nested call has already set the zoom and drawn the panes.
    return;
  }
  Main().zoom = ZoomFromSpin();
  RefreshPanes();
}

void OnBestFit(GtkWidget*, gpointer) { BestFit(false); }

void OnDrop(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint info, guint time,
            gpointer index) {
  bool ok = false;
  // GTK reports a negative length when the drag delivered no data. The info values 0 to 2 are
  // those listed in kTargets.
  if (data != nullptr && gtk_selection_data_get_length(data) >= 0 && info <= 2) {
    const guchar* bytes = gtk_selection_data_get_data(data);
    std::string text(bytes ? reinterpret_cast<const char*>(bytes) : "",
                     bytes ? static_cast<size_t>(gtk_selection_data_get_length(data)) : 0);
    ok = LoadDND(text, GPOINTER_TO_INT(index));
  }
  // FALSE tells the source to keep its data, even if the drag was a move.
  gtk_drag_finish(context, ok, FALSE, time);
}

}  // namespace

void WireMainWindow() {
  if (GtkWidget* main = Widget("frmMain")) {
    g_signal_connect(main, "delete-event", G_CALLBACK(OnMainDelete), nullptr);
    g_signal_connect(main, "key-press-event", G_CALLBACK(OnKeyPress), nullptr);
  }
  if (GtkWidget* spin = Widget("spinbutton1"))
    g_signal_connect(spin, "value-changed", G_CALLBACK(OnZoomChanged), nullptr);
  // Despite its name lblBestFit is used as a button, so it has a "clicked" signal like cmdFit.
  for (const char* name : {"cmdFit", "lblBestFit"})
    if (GtkWidget* w = Widget(name)) g_signal_connect(w, "clicked", G_CALLBACK(OnBestFit), nullptr);
  WireVideoPanes();
  // The last number of each entry arrives in OnDrop as info. A new target needs a wider check
  // there and a higher count in gtk_drag_dest_set.
  static const GtkTargetEntry kTargets[] = {
      {const_cast<gchar*>("text/plain"), 0, 0},
      {const_cast<gchar*>("text/uri-list"), 0, 1},
      {const_cast<gchar*>("STRING"), 0, 2},
  };
  for (int i = 1; i <= 2; ++i) {
    GtkWidget* vp = Widget(i == 1 ? "viewport1" : "viewport2");
    if (vp == nullptr) continue;
    gtk_drag_dest_set(vp, GTK_DEST_DEFAULT_ALL, kTargets, 3,
                      static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE));
    // The pane index travels inside the user data pointer itself, so there is nothing to allocate
    // or free; OnDrop unpacks it.
    g_signal_connect(vp, "drag-data-received", G_CALLBACK(OnDrop), GINT_TO_POINTER(i));
  }
  if (GtkWidget* w = Widget("lblBestFit")) gtk_button_set_label(GTK_BUTTON(w), "Best Fit");
  if (GtkWidget* w = Widget("lblZoom")) gtk_label_set_text(GTK_LABEL(w), "Zoom Factor");
  if (GtkWidget* w = Widget("chkZoomOut")) gtk_button_set_label(GTK_BUTTON(w), "Zoom Out");
  if (GtkWidget* w = Widget("chkLockLR")) gtk_button_set_label(GTK_BUTTON(w), "Lock");
}

}  // namespace vist
