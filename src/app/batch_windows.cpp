/*
 * Runs three windows that collect picture files in tree-view lists and hand them to the batch
 * combine, batch convert and slideshow jobs. A menu command presents a window, its show handler
 * builds the lists and fills the combos the first time, and the buttons then change the rows. A
 * run button copies the rows out, reads the other widgets into a job and keeps the outcome for the
 * accessors at the end. State sits in one static struct per window, with flags that stop nested
 * runs. WireBatchWindows needs the builder loaded first, because it finds the widgets by name.
 */
#include "app/batch_windows.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/builder.h"
#include "app/catalogue_combo.h"
#include "app/dialogs.h"
#include "app/display.h"
#include "app/filters_window.h"
#include "app/main_state.h"
#include "app/mainwindow.h"
#include "app/menus.h"
#include "batch/batch_jobs.h"
#include "batch/slideshow.h"
#include "image/fileformats.h"
#include "image/image.h"
#include "image/imagefile.h"
#include "platform/log.h"
#include "platform/uihost.h"
#include "stereo/catalogue.h"

namespace vist {

namespace {

constexpr const char* kSelectFirst = "Please select an image first.";
constexpr const char* kSelectFormat = "Select 3D Format";

// A one- or more-column list of files in a tree view made in code inside a
// scrolled area. Column 0 is the path.
struct FileList {
  // Null until Make has run. Selecting, clearing and reading the rows cope with that, but Append
  // and AppendSlide need a made store, so the window must have been shown before rows are added.
  GtkListStore* store = nullptr;
  GtkWidget* view = nullptr;

  bool Made() const { return store != nullptr; }
  // Makes the view with its text columns titled `titles` (and, for a
  // slideshow, the hidden layout ID) inside `scrolled`.
  void Make(const char* scrolled, const std::vector<const char*>& titles, bool withFormatId) {
    // A second call keeps the existing view and its rows.
    if (Made()) return;
    if (withFormatId)
      store = gtk_list_store_new(3, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_INT);
    else
      store = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_INT);
    view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    // View column i shows store column i, so the titles cover the leading text columns and the
    // trailing integer stays out of sight: {"Files", "Format"} shows columns 0 and 1 of a
    // slideshow store and hides the ID in column 2.
    for (size_t i = 0; i < titles.size(); ++i) {
      GtkCellRenderer* cell = gtk_cell_renderer_text_new();
      gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, titles[i], cell, "text",
                                                  static_cast<int>(i), nullptr);
    }
    if (GtkWidget* area = Widget(scrolled)) gtk_container_add(GTK_CONTAINER(area), view);
    gtk_widget_show(view);
  }
  // Fits the two-column store, where column 1 is an integer. A slideshow store has a string there,
  // so its rows go through AppendSlide.
  void Append(const std::string& path) {
    GtkTreeIter it;
    gtk_list_store_append(store, &it);
    gtk_list_store_set(store, &it, 0, path.c_str(), 1, 0, -1);
  }
  void AppendSlide(const SlideRow& row) {
    GtkTreeIter it;
    gtk_list_store_append(store, &it);
    // The values are read by the store's column types, so they must keep the string, string, int
    // order set in Make; -1 ends the list.
    gtk_list_store_set(store, &it, 0, row.path.c_str(), 1, row.formatName.c_str(), 2, row.format, -1);
  }
  // False before Make as well as when no row is selected, so callers need just one test.
  bool Selected(GtkTreeIter& it) const {
    if (!Made()) return false;
    GtkTreeModel* model = nullptr;
    return gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), &model, &it);
  }
  // An empty string stands for "nothing selected"; Preview relies on that.
  std::string SelectedPath() const {
    GtkTreeIter it;
    if (!Selected(it)) return "";
    gchar* text = nullptr;
    // gtk_tree_model_get hands out its own copy of the string, which has to be freed once it is in
    // `path`.
    gtk_tree_model_get(GTK_TREE_MODEL(store), &it, 0, &text, -1);
    std::string path = text ? text : "";
    g_free(text);
    return path;
  }
  void RemoveSelected() {
    GtkTreeIter it;
    if (!Selected(it)) {
      Host().ShowMessage(kSelectFirst);
      return;
    }
    gtk_list_store_remove(store, &it);
  }
  void Clear() {
    if (Made()) gtk_list_store_clear(store);
  }
  // Walks the rows from top to bottom, so a job gets the files in the order the list shows them. A
  // list not made yet gives an empty vector.
  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    if (!Made()) return paths;
    GtkTreeIter it;
    for (gboolean more = gtk_tree_model_get_iter_first(GTK_TREE_MODEL(store), &it); more;
         more = gtk_tree_model_iter_next(GTK_TREE_MODEL(store), &it)) {
      gchar* text = nullptr;
      gtk_tree_model_get(GTK_TREE_MODEL(store), &it, 0, &text, -1);
      paths.push_back(text ? text : "");
      g_free(text);
    }
    return paths;
  }
  std::vector<SlideRow> Slides() const {
    std::vector<SlideRow> rows;
    if (!Made()) return rows;
    GtkTreeIter it;
    for (gboolean more = gtk_tree_model_get_iter_first(GTK_TREE_MODEL(store), &it); more;
         more = gtk_tree_model_iter_next(GTK_TREE_MODEL(store), &it)) {
      gchar *path = nullptr, *name = nullptr;
      gint format = 0;
      gtk_tree_model_get(GTK_TREE_MODEL(store), &it, 0, &path, 1, &name, 2, &format, -1);
      // Null strings become empty ones, since a std::string cannot be built from a null pointer.
      rows.push_back({path ? path : "", name ? name : "", format});
      g_free(path);
      g_free(name);
    }
    return rows;
  }
};

struct CombineWindow {
  bool filled = false;
  FileList left, right;
  std::string previewed;  // shared by both lists
  BatchResult last;
} g_combine;

struct ConvertWindow {
  bool filled = false;
  FileList files;
  std::string previewed;
  std::string videoPath;
  // Cleared on each show while videoPath keeps its old text, so ConvertRun tests this flag before
  // it uses the path.
  bool videoChosen = false;
  int encoderType = 0;
  BatchResult last;
} g_convert;

struct SlideshowWindow {
  bool filled = false;
  FileList slides;
  SlideshowOutcome last;
  // Guards the slideshow alone; g_batchRunning covers combine and convert together.
  bool running = false;
} g_slides;

// A batch run pumps the GUI through the progress window: a second click on
// its button must not start another run inside the first.
bool g_batchRunning = false;

void Connect(const char* name, const char* signal, GCallback cb) {
  if (GtkWidget* w = Widget(name)) g_signal_connect(w, signal, cb, nullptr);
}

// The function pointer itself travels as the signal's user data, and the small callback casts it
// back and calls it. This is why `action` takes no arguments and why the lambdas given here must
// not capture anything.
void OnClick(const char* name, void (*action)()) {
  if (GtkWidget* w = Widget(name))
    g_signal_connect(w, "clicked", G_CALLBACK(+[](GtkButton*, gpointer a) { reinterpret_cast<void (*)()>(a)(); }),
                     reinterpret_cast<gpointer>(action));
}

void HideOnClose(const char* window, const char* button) {
  Connect(window, "delete-event", G_CALLBACK(HideOnDelete));
  // The swapped connection passes the window, not the button, as first argument, so
  // gtk_widget_hide hides the window. Hiding keeps the lists for the next show.
  if (GtkWidget* b = Widget(button))
    g_signal_connect_swapped(b, "clicked", G_CALLBACK(gtk_widget_hide), Widget(window));
}

void SetLabel(const char* name, const std::string& text) {
  if (GtkWidget* w = Widget(name)) gtk_label_set_text(GTK_LABEL(w), text.c_str());
}

std::string EntryText(const char* name) {
  GtkWidget* w = Widget(name);
  return w ? gtk_entry_get_text(GTK_ENTRY(w)) : "";
}

// GTK also answers -1 when no row is active, so a missing combo and an empty choice look the same
// to the callers.
int Active(const char* combo) {
  GtkWidget* w = Widget(combo);
  return w ? gtk_combo_box_get_active(GTK_COMBO_BOX(w)) : -1;
}

// The rows follow the order of kFileFormats, and the run functions take the row number as the file
// format, so the two must stay in step. Each call appends a full set of rows, so it belongs under
// the `filled` flags.
void FillFileTypes(const char* combo) {
  GtkWidget* w = Widget(combo);
  if (w == nullptr) return;
  for (const FileFormatInfo& f : kFileFormats)
    gtk_combo_box_append_text(GTK_COMBO_BOX(w), std::string(f.dialogText).c_str());
  gtk_combo_box_set_active(GTK_COMBO_BOX(w), kFormatJpeg);
}

void FillLayouts(const char* combo, bool withDisplayTypes) {
  if (GtkWidget* w = Widget(combo)) {
    PopulateCombo(GTK_COMBO_BOX(w), withDisplayTypes);
    gtk_combo_box_set_active(GTK_COMBO_BOX(w), 0);
  }
}

// Showing a hidden window emits "show", so its lists and combos are ready before it is brought to
// the front. If the window is already visible, no signal comes and it is just raised, with its
// present choices kept.
void Present(const char* name) {
  if (GtkWidget* w = Widget(name)) {
    gtk_widget_show(w);
    gtk_window_present(GTK_WINDOW(w));
  }
}

// Appends the pictures the person picks; false when none was picked.
bool AddChosen(FileList& list) {
  std::vector<std::string> paths;
  // A cancelled chooser counts as zero files, whatever it left in the vector.
  if (!ChooseImages(paths)) paths.clear();
  Log("Num files selected: %d\n", static_cast<int>(paths.size()));
  for (const std::string& p : paths) {
    Log("Adding file: %s\n", p.c_str());
    // Paths are not compared with the rows already there, so the same file can stand in a list
    // twice.
    list.Append(p);
  }
  return !paths.empty();
}

// Shows the file selected in `list` in `image`, as stored, unless it was the
// last one previewed.
void Preview(const FileList& list, std::string& previewed, const char* image) {
  // This runs for every event that reaches a list's scrolled area, so the test against `previewed`
  // is what keeps a mere mouse movement from loading the picture again.
  const std::string path = list.SelectedPath();
  if (path.empty() || path == previewed) return;
  Image picture, fitted;
  if (LoadImage(path, picture).ok() && ScaleToWidget(picture, Widget(image), fitted))
    ShowInWidget(fitted, Widget(image));
  Log("Previewing: %s\n", path.c_str());
  // Set even when loading failed; otherwise an unreadable file would be tried again on every event
  // while it stays selected.
  previewed = path;
}

void ShowFilters() { ShowFiltersDialog(false, nullptr); }

// --- frmBatchCombine8 --------------------------------------------------------------

void CombineShow(GtkWidget*, gpointer) {
  // The combos are appended to, not replaced, so they are filled on the first show alone. Later
  // shows keep the files and choices from before.
  if (!g_combine.filled) {
    g_combine.filled = true;
    FillLayouts("cmbFormat8", false);
    FillFileTypes("cmbExt8");
    SetLabel("lblFormat8", kSelectFormat);
    g_combine.left.Make("scrLeft8", {"Left Eye"}, false);
    g_combine.right.Make("scrRight8", {"Right Eye"}, false);
  }
}

// The guard is set before any work and cleared once BatchCombine returns, whether it succeeded or
// not. Both batch windows share it, so a convert cannot start while a combine is running.
void CombineRun() {
  if (g_batchRunning) return;
  g_batchRunning = true;
  BatchCombineJob job;
  // Despite its name, IDToComboPos gets the active combo row here, and its answer is used as the
  // job's format.
  job.outputFormat = IDToComboPos(Active("cmbFormat8"));
  job.prefix = EntryText("txtPrefix8");
  // With no active row (-1) the output falls back to JPEG, the row FillFileTypes preselects.
  job.fileFormat = Active("cmbExt8") < 0 ? kFormatJpeg : Active("cmbExt8");
  FilterRunState running;
  const Status outcome = BatchCombine(g_combine.left.Paths(), g_combine.right.Paths(), Filters(), Pool(), running,
                                      job, g_combine.last);
  if (!outcome) Log("Batch combine ended: %s\n", outcome.reason().c_str());
  g_batchRunning = false;
}

// --- frmBatchConvert10 -------------------------------------------------------------

void ConvertShow(GtkWidget*, gpointer) {
  if (!g_convert.filled) {
    g_convert.filled = true;
    FillLayouts("cmbInputFormat10", false);
    FillLayouts("cmbOutputFormat10", false);
    FillFileTypes("cmbExt10");
    SetLabel("lblInputFormat10", std::string("Input: ") + kSelectFormat);
    SetLabel("lblOutputFormat10", std::string("Output: ") + kSelectFormat);
    g_convert.files.Make("scrList10", {"Files"}, false);
  }
  // Done on every show, unlike the filling above: a video file picked earlier must be picked again
  // after the window was closed and reopened, and the label says so.
  g_convert.videoChosen = false;
  SetLabel("lblVideoFilename10", "Not Selected");
}

void ConvertChooseVideo() {
  std::string path;
  int type = 0;
  // Cancelling keeps the file and encoder type chosen before.
  if (!SaveFileDialog(path, type, 2)) return;
  g_convert.videoPath = path;
  g_convert.encoderType = type;
  g_convert.videoChosen = true;
  Log("Video output file selected: %s\n", path.c_str());
  SetLabel("lblVideoFilename10", path);
}

void ConvertRun() {
  if (g_batchRunning) return;
  g_batchRunning = true;
  BatchConvertJob job;
  job.toVideo = Ticked("chkToVideo10");
  // Without a choice since the last show the path is empty, even if videoPath still holds an older
  // one.
  job.videoPath = g_convert.videoChosen ? g_convert.videoPath : "";
  job.encoderType = g_convert.encoderType;
  // Only a video needs a frame rate; text that is no number is refused
  // rather than quietly made 30.
  if (job.toVideo) {
    // EntryNumber has already told the person what is wrong when it gives nullopt for bad text, so
    // no second message is needed here.
    const std::optional<double> fps = EntryNumber("txtFPS10", "The frame rate");
    if (!fps) {
      // This early way out has to release the guard too; otherwise neither batch window could
      // start a run again until the windows are wired anew.
      g_batchRunning = false;
      return;
    }
    job.frameRate = *fps;
  }
  job.inputFormat = IDToComboPos(Active("cmbInputFormat10"));
  job.outputFormat = IDToComboPos(Active("cmbOutputFormat10"));
  job.prefix = EntryText("txtPrefix10");
  job.fileFormat = Active("cmbExt10") < 0 ? kFormatJpeg : Active("cmbExt10");
  FilterRunState running;
  const Status outcome = BatchConvert(g_convert.files.Paths(), Filters(), Pool(), running, job, g_convert.last);
  if (!outcome) Log("Batch convert ended: %s\n", outcome.reason().c_str());
  g_batchRunning = false;
}

// --- frmSlideshow12 ----------------------------------------------------------------

void SlidesShow(GtkWidget*, gpointer) {
  if (!g_slides.filled) {
    g_slides.filled = true;
    g_slides.slides.Make("scrList12", {"Files", "Format"}, true);
    // Display types are included here, unlike in the combine and convert windows, because the
    // choice names the display that SlidesView runs on.
    if (GtkWidget* w = Widget("cmbOutputFormat12")) PopulateCombo(GTK_COMBO_BOX(w), true);
    SetLabel("lblFormat12", kSelectFormat);
  }
  // Each show goes back to the first row, while the slides in the list are kept.
  if (GtkWidget* w = Widget("cmbOutputFormat12")) gtk_combo_box_set_active(GTK_COMBO_BOX(w), 0);
}

void SlidesAdd() {
  std::vector<std::string> paths;
  if (!ChooseImages(paths)) paths.clear();
  Log("Num files selected: %d\n", static_cast<int>(paths.size()));
  if (paths.empty()) return;
  // One answer serves the whole selection: with three files picked, the chooser opens for the
  // first one and all three rows get its layout.
  int format = 0;
  bool accepted = false;
  // The chooser asks the layout of the first picture; it stands for all of
  // them. Cancelling it adds nothing.
  if (!OpenImageWithPreview(paths.front(), format, &accepted) || !accepted) return;
  // The name is stored for the visible column and the ID for the run, so both must come from the
  // same `format`.
  const std::string name = NameOfID(format);
  Log("Format selected: %ld - %s\n", static_cast<long>(format), name.c_str());
  for (const std::string& p : paths) {
    Log("Adding file: %s\n", p.c_str());
    g_slides.slides.AppendSlide({p, name, format});
  }
}

void SlidesSave() {
  std::string path;
  int type = 0;
  if (!SaveFileDialog(path, type, 0)) return;
  Log("Saving slideshow: %s\n", path.c_str());
  // Writes the rows as they stand in the list, layout included, so that SlidesLoad can rebuild
  // them without asking for a layout again.
  const Status saved = WriteSlideshowFile(path, g_slides.slides.Slides());
  if (!saved) {
    Log("%s\n", saved.reason().c_str());
    Host().ShowMessage(
        "Unable to save file. You may not have permissions to access the selected folder. By default users only have "
        "access to their 'My Documents' folder.");
    return;
  }
  Host().ShowMessage("File saved successfully.");
}

void SlidesLoad() {
  g_slides.slides.Clear();
  std::string path;
  if (!OpenFileDialog(path, false)) return;
  Log("Loading slideshow: %s\n", path.c_str());
  // The rows are read into a vector first and appended after the whole read succeeded, so a failed
  // read puts no partial rows into the list.
  std::vector<SlideRow> rows;
  if (!ReadSlideshowFile(path, rows)) {
    Host().ShowMessage("Unable to open file.");
    return;
  }
  for (const SlideRow& r : rows) g_slides.slides.AppendSlide(r);
  Host().ShowMessage("File loaded successfully.");
}

void SlidesView() {
  // A second click during a running show is ignored.
  if (g_slides.running) return;
  g_slides.running = true;
  SlideshowRun run;
  run.displayId = IDToComboPos(Active("cmbOutputFormat12"));
  FilterRunState running;
  // Slides() hands over a copy of the rows, so adding or removing rows during the show does not
  // change what is being shown.
  g_slides.last = RunSlideshow(AppDisplay(), g_slides.slides.Slides(), Filters(), Pool(), running, run);
  g_slides.running = false;
}

}  // namespace

std::vector<std::string> BatchCombineList(bool right) {
  // Builds a fresh vector from the tree view at each call; it is empty before the window's first
  // show.
  return right ? g_combine.right.Paths() : g_combine.left.Paths();
}
std::vector<std::string> BatchConvertList() { return g_convert.files.Paths(); }
std::vector<SlideRow> SlideshowList() { return g_slides.slides.Slides(); }
// The references point at the static window state: they hold default values before the first run,
// and a later run changes what they show.
const BatchResult& LastBatchCombine() { return g_combine.last; }
const BatchResult& LastBatchConvert() { return g_convert.last; }
const SlideshowOutcome& LastSlideshow() { return g_slides.last; }

void WireBatchWindows() {
  // The windows' widgets live as long as the builder; their lists are made
  // on the first show.
  g_combine = CombineWindow{};
  g_convert = ConvertWindow{};
  g_slides = SlideshowWindow{};
  g_batchRunning = false;

  Connect("frmBatchCombine8", "show", G_CALLBACK(CombineShow));
  HideOnClose("frmBatchCombine8", "cmdCancel8");
  OnClick("cmdAddLeft8", [] { AddChosen(g_combine.left); });
  OnClick("cmdAddRight8", [] { AddChosen(g_combine.right); });
  OnClick("cmdRemoveLeft8", [] { g_combine.left.RemoveSelected(); });
  OnClick("cmdRemoveRight8", [] { g_combine.right.RemoveSelected(); });
  OnClick("cmdClearLeft8", [] { g_combine.left.Clear(); });
  OnClick("cmdClearRight8", [] { g_combine.right.Clear(); });
  OnClick("cmdFilters8", ShowFilters);
  OnClick("cmdCombine8", CombineRun);
  // Returning FALSE lets the event go on to its normal handling, so clicks and scrolling still
  // work in the list. The same holds for the other list handlers below.
  Connect("scrLeft8", "event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
            Preview(g_combine.left, g_combine.previewed, "imgPreview8");
            return FALSE;
          }));
  Connect("scrRight8", "event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
            Preview(g_combine.right, g_combine.previewed, "imgPreview8");
            return FALSE;
          }));

  Connect("frmBatchConvert10", "show", G_CALLBACK(ConvertShow));
  HideOnClose("frmBatchConvert10", "cmdCancel10");
  OnClick("cmdAdd10", [] { AddChosen(g_convert.files); });
  OnClick("cmdRemove10", [] { g_convert.files.RemoveSelected(); });
  OnClick("cmdClear10", [] { g_convert.files.Clear(); });
  OnClick("cmdFilters10", ShowFilters);
  OnClick("cmdVideoFilename10", ConvertChooseVideo);
  OnClick("cmdConvert10", ConvertRun);
  Connect("scrList10", "event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
            Preview(g_convert.files, g_convert.previewed, "imgPreview10");
            return FALSE;
          }));
  if (GtkWidget* e = Widget("expander5")) gtk_widget_hide(e);

  Connect("frmSlideshow12", "show", G_CALLBACK(SlidesShow));
  HideOnClose("frmSlideshow12", "cmdClose12");
  OnClick("cmdAdd12", SlidesAdd);
  OnClick("cmdRemove12", [] { g_slides.slides.RemoveSelected(); });
  OnClick("cmdClear12", [] { g_slides.slides.Clear(); });
  OnClick("cmdLoad12", SlidesLoad);
  OnClick("cmdSave12", SlidesSave);
  OnClick("cmdFilters12", ShowFilters);
  OnClick("cmdView12", SlidesView);
  // The list's events only read the selection.
  Connect("scrList12", "event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
            (void)g_slides.slides.SelectedPath();
            return FALSE;
          }));

  // The menu commands just present the windows; their "show" handlers do the setting up.
  SetCommand("Combine", [] { Present("frmBatchCombine8"); });
  SetCommand("Convert", [] { Present("frmBatchConvert10"); });
  SetCommand("Slideshow", [] { Present("frmSlideshow12"); });
}

}  // namespace vist
