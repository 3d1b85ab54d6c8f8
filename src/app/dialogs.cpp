/*
 * Runs the program's modal and file dialogs and the helpers that fit pictures into widgets.
 * OpenFileDialog, SaveFileDialog and ChooseImages each describe their wish in a FileDialogRequest,
 * which goes to an installed hook or to a GTK dialog. Windows from the builder run through
 * RunModal: their handlers leave the result in a global and hide the window, which ends the loop,
 * and the caller then reads that global. The input folder is kept here and the output folder in
 * Main(), so each dialog starts where the last one ended.
 */
#include "app/dialogs.h"

#include <sys/stat.h>

#include <cctype>
#include <memory>
#include <thread>

#include "app/builder.h"
#include "image/image.h"
#include "image/imagefile.h"
#include "app/main_state.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/uihost.h"
#include "video/video_files.h"

namespace vist {

namespace {

// When set, the hook takes the place of showing the window and waiting for it; g_fileHook does the
// same for the file dialogs.
ModalHook g_modalHook;
FileDialogHook g_fileHook;
std::string g_inputFolder;
bool g_videoHintShown = false;
// Carries the answer from the handlers of frmImageLoad to ChooseImages, which clears it before
// each run.
bool g_chooserAccepted = false;
bool g_chooserFiltersAdded = false;
// Carries the chosen row from the handlers of frmImageSave to RunImageSaveFormat; -1 means that
// nothing was chosen.
int g_saveFormat = -1;

bool FileExists(const std::string& path) {
  // stat answers for folders as well as files, and it follows links, so a link whose target is
  // gone counts as not existing.
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// GTK's patterns match case-sensitively; pictures from cameras are often
// named in capitals, so every pattern is offered both ways.
void AddPattern(GtkFileFilter* filter, const std::string& pattern) {
  gtk_file_filter_add_pattern(filter, pattern.c_str());
  std::string upper = pattern;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // "*.jpg" is also offered as "*.JPG", but a mixed "*.Jpg" is not covered. "*" has no capitals
  // and is added once.
  if (upper != pattern) gtk_file_filter_add_pattern(filter, upper.c_str());
}

GtkFileFilter* NewFilter(const std::string& name, const std::vector<std::string>& patterns) {
  GtkFileFilter* f = gtk_file_filter_new();
  gtk_file_filter_set_name(f, name.c_str());
  for (const std::string& p : patterns) AddPattern(f, p);
  return f;
}

// The image file format the file name's own extension names, or -1.
int TypedImageFormat(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder. In "/a.b/photo" the dot is at 2 and the slash
  // at 4, so the name has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return -1;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // These two spellings are settled here, before the lookup by extension is asked.
  if (ext == "jpeg" || ext == "jpe") return kFormatJpeg;
  return FileFormatFromExtension(ext);
}

struct NamedFilter {
  std::string name;
  std::vector<std::string> patterns;
};

std::vector<NamedFilter> ImageFormatFilters() {
  std::vector<NamedFilter> out;
  for (const FileFormatInfo& f : kFileFormats)
    out.push_back({std::string(f.dialogText), {"*." + std::string(f.extension)}});
  return out;
}

// The order of the entries is part of the result: SaveFileDialog turns the chosen filter's
// position back into a table position. For saves of kind 1 and 2 the list must therefore mirror
// kFileFormats and kVideoSaveEntries, with no "All" entry in front.
std::vector<NamedFilter> FiltersFor(const FileDialogRequest& req) {
  std::vector<NamedFilter> out;
  if (req.action == FileDialogRequest::Save && req.kind == 1) return ImageFormatFilters();
  if (req.action == FileDialogRequest::Save && req.kind == 2) {
    for (const VideoSaveEntry& e : kVideoSaveEntries) out.push_back({e.label, {e.pattern}});
    return out;
  }
  out.push_back({"All", {"*"}});
  if (req.action == FileDialogRequest::Open && req.images)
    for (NamedFilter& f : ImageFormatFilters()) out.push_back(std::move(f));
  if (req.action == FileDialogRequest::Open && !req.images) out.push_back({"Video Files", VideoFilePatterns()});
  return out;
}

// The toolkit's own chooser for Open and Save requests.
bool RunToolkitFileDialog(FileDialogRequest& req) {
  bool save = req.action == FileDialogRequest::Save;
  GtkWidget* dlg = gtk_file_chooser_dialog_new(save ? "Save File As" : "Open File", nullptr,
                                               save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
                                               GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL,
                                               save ? GTK_STOCK_SAVE : GTK_STOCK_OPEN, GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dlg);
  gtk_window_set_keep_above(GTK_WINDOW(dlg), TRUE);
  if (save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_dialog_add_button(GTK_DIALOG(dlg), GTK_STOCK_HELP, GTK_RESPONSE_HELP);
  }
  if (!req.folder.empty()) gtk_file_chooser_set_current_folder(chooser, req.folder.c_str());
  std::vector<GtkFileFilter*> filters;
  for (const NamedFilter& nf : FiltersFor(req)) {
    filters.push_back(NewFilter(nf.name, nf.patterns));
    gtk_file_chooser_add_filter(chooser, filters.back());
  }
  if (!filters.empty()) gtk_file_chooser_set_filter(chooser, filters.front());
  // Help ends gtk_dialog_run without closing the dialog, so the dialog is run again until another
  // answer comes.
  int response;
  while ((response = gtk_dialog_run(GTK_DIALOG(dlg))) == GTK_RESPONSE_HELP) OpenHelp();
  bool ok = response == GTK_RESPONSE_ACCEPT;
  if (ok) {
    gchar* name = gtk_file_chooser_get_filename(chooser);
    // GTK answers null when the choice has no local file name; that counts as a cancel.
    ok = name != nullptr;
    if (name) req.path = name;
    g_free(name);
    GtkFileFilter* chosen = gtk_file_chooser_get_filter(chooser);
    // The filters are recognised by pointer, and the index handed back counts from 1. This has to
    // happen before the dialog is destroyed, because the chooser owns the filters.
    for (size_t i = 0; i < filters.size(); ++i)
      if (filters[i] == chosen) req.filterIndex = static_cast<int>(i) + 1;
  }
  gtk_widget_destroy(dlg);
  return ok;
}

// --- frmImageLoad ---------------------------------------------------------------

void OnChooserPreview(GtkFileChooser* chooser, gpointer) {
  gchar* name = gtk_file_chooser_get_preview_filename(chooser);
  // With nothing to preview, the last preview stays on screen.
  if (name == nullptr) return;
  ShowChooserPreview(name);
  gtk_file_chooser_set_preview_widget_active(chooser, TRUE);
  g_free(name);
}

// Open, a double-click on a file or Return in the location entry. A folder
// (typed, or the one thing selected) opens as the folder, not as a picture.
void AcceptChooser() {
  GtkWidget* w = Widget("frmImageLoad");
  if (w == nullptr) return;
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(w);
  // GTK hands over a list of allocated names, so the folder is copied out before the list is
  // freed.
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  std::string folder;
  // Exactly one name that is a folder means browsing into it; several names are accepted as they
  // are.
  if (names != nullptr && names->next == nullptr &&
      g_file_test(static_cast<const char*>(names->data), G_FILE_TEST_IS_DIR))
    folder = static_cast<const char*>(names->data);
  g_slist_free_full(names, g_free);
  if (!folder.empty()) {
    Log("Opening folder: %s\n", folder.c_str());
    // The window stays open and g_chooserAccepted stays false, so the person goes on choosing
    // inside that folder.
    gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    return;
  }
  Log("OK clicked.\n");
  // Set before hiding, because hiding ends RunModal and ChooseImages then reads the flag.
  g_chooserAccepted = true;
  gtk_widget_hide(w);
}

void OnChooserOpen(GtkButton*, gpointer) { AcceptChooser(); }
void OnChooserFileActivated(GtkFileChooser*, gpointer) { AcceptChooser(); }

void OnChooserCancel(GtkButton*, gpointer) {
  Log("Cancel clicked.\n");
  g_chooserAccepted = false;
  if (GtkWidget* w = Widget("frmImageLoad")) gtk_widget_hide(w);
}

void AddChooserFilters(GtkFileChooser* chooser) {
  // The window outlives each run, so without this flag every opening would add the four filters
  // again.
  if (g_chooserFiltersAdded) return;
  g_chooserFiltersAdded = true;
  // The extensions come from the installed gdk-pixbuf loaders, so the list differs between
  // systems. The loop adds the "*." that a filter pattern needs.
  std::vector<std::string> toolkit;
  GSList* formats = gdk_pixbuf_get_formats();
  for (GSList* l = formats; l; l = l->next) {
    gchar** exts = gdk_pixbuf_format_get_extensions(static_cast<GdkPixbufFormat*>(l->data));
    for (gchar** e = exts; e && *e; ++e) toolkit.push_back(std::string("*.") + *e);
    g_strfreev(exts);
  }
  g_slist_free(formats);
  std::vector<std::string> stereo = {"*.jps", "*.bms", "*.mpo"};
  std::vector<std::string> supported = toolkit, standard = toolkit;
  // These types are added by hand, so they are offered whatever loaders gdk-pixbuf reports.
  supported.push_back("*.psd");
  supported.insert(supported.end(), stereo.begin(), stereo.end());
  standard.push_back("*.psd");
  gtk_file_chooser_add_filter(chooser, NewFilter("Supported Image Formats", supported));
  gtk_file_chooser_add_filter(chooser, NewFilter("Standard Image Files", standard));
  gtk_file_chooser_add_filter(chooser, NewFilter("3D Specific Formats", stereo));
  gtk_file_chooser_add_filter(chooser, NewFilter("All files", {"*"}));
}

// --- frmImageSave ---------------------------------------------------------------

void OnImageSaveSave(GtkButton*, gpointer) {
  GtkWidget* combo = Widget("cmbFileSaveFormat");
  // The row number serves as the format's ID, because RunImageSaveFormat inserts each format at
  // the position given by its ID.
  g_saveFormat = combo ? gtk_combo_box_get_active(GTK_COMBO_BOX(combo)) : -1;
  if (GtkWidget* w = Widget("frmImageSave")) gtk_widget_hide(w);
  Log("File format selected: %d. frmImageSave_save\n", g_saveFormat);
}

void OnImageSaveCancel(GtkButton*, gpointer) {
  g_saveFormat = -1;
  if (GtkWidget* w = Widget("frmImageSave")) gtk_widget_hide(w);
}

gboolean OnImageSaveDelete(GtkWidget*, GdkEvent*, gpointer) {
  // Closing the window counts as Cancel and must also reset g_saveFormat.
  OnImageSaveCancel(nullptr, nullptr);
  return TRUE;
}

void OnAboutClose(GtkButton*, gpointer) {
  if (GtkWidget* w = Widget("frmAbout")) gtk_widget_hide(w);
}

void ConnectClicked(const char* name, GCallback cb) {
  if (GtkWidget* w = Widget(name)) g_signal_connect(w, "clicked", cb, nullptr);
}

}  // namespace

gboolean HideOnDelete(GtkWidget* w, GdkEvent*, gpointer) {
  gtk_widget_hide(w);
  // TRUE stops GTK's default handling, which would destroy a window that is shown again later.
  return TRUE;
}

void SetModalHook(ModalHook hook) { g_modalHook = std::move(hook); }
void SetFileDialogHook(FileDialogHook hook) { g_fileHook = std::move(hook); }

// Shows the window and returns once it is hidden, whoever hides it. The window is not destroyed,
// so its widgets can still be read afterwards, as ChooseImages does with the selected files.
void RunModal(GtkWidget* window) {
  if (window == nullptr) return;
  if (g_modalHook) {
    g_modalHook(window);
    return;
  }
  gtk_window_set_modal(GTK_WINDOW(window), TRUE);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // Connected before the window is shown. A hide during the show handler would find no running
  // loop to quit, which is why the visibility is checked before the loop starts.
  gulong id = g_signal_connect_swapped(window, "hide", G_CALLBACK(g_main_loop_quit), loop);
  gtk_widget_show(window);
  // The show handler may already have hidden the window again.
  if (gtk_widget_get_visible(window)) g_main_loop_run(loop);
  // The window lives on, so a later hide would otherwise call quit on a loop that has been freed.
  g_signal_handler_disconnect(window, id);
  g_main_loop_unref(loop);
}

const std::string& InputFolder() { return g_inputFolder; }
void SetInputFolder(const std::string& folder) { g_inputFolder = folder; }

// On a cancel or an empty answer neither path nor the remembered folder changes.
bool OpenFileDialog(std::string& path, bool images) {
  FileDialogRequest req;
  req.action = FileDialogRequest::Open;
  req.images = images;
  req.folder = g_inputFolder;
  for (const NamedFilter& f : FiltersFor(req)) req.filterNames.push_back(f.name);
  Log("UTF-16 filename: %s\n", req.folder.c_str());
  bool ok = g_fileHook ? g_fileHook(req) : RunToolkitFileDialog(req);
  if (!ok || req.path.empty()) return false;
  path = req.path;
  g_inputFolder = FolderOf(path);
  return true;
}

// What result means depends on kind: an image file format for 1, an encoder type for 2, and
// otherwise the chosen filter counted from 0. It may already have been set when the person refuses
// to replace a file, so callers must go by the return value; path changes only on success.
bool SaveFileDialog(std::string& path, int& result, int kind) {
  FileDialogRequest req;
  req.action = FileDialogRequest::Save;
  req.kind = kind;
  req.folder = Main().outputFolder;
  for (const NamedFilter& f : FiltersFor(req)) req.filterNames.push_back(f.name);
  // The hint appears once per process, before the first dialog for saving a video.
  if (kind == 2 && !g_videoHintShown) {
    g_videoHintShown = true;
    Host().ShowMessage(
        "This program supports three output formats for video: WEBM, WMV and AVI. You can choose between them in "
        "this dialog. Please read the help file for more information.");
  }
  bool ok = g_fileHook ? g_fileHook(req) : RunToolkitFileDialog(req);
  if (!ok || req.path.empty()) {
    Log("Save dialog cancelled\n");
    return false;
  }
  Log("Filter Index %d.\n", req.filterIndex);
  std::string chosen = req.path;
  // Filter positions count from 1 and table positions from 0, so the third filter gives 2.
  result = req.filterIndex - 1;
  if (kind == 1) {
    // A typed extension of a known type chooses that type; otherwise the
    // name gets the extension of the type chosen in the dialog.
    if (int typed = TypedImageFormat(chosen); typed >= 0) {
      if (typed != result) Log("File type %d chosen by the typed extension.\n", typed);
      result = typed;
    } else if (const FileFormatInfo* f = FindFileFormat(result)) {
      EnsureExtension(std::string(f->extension), chosen, true);
    }
  } else if (kind == 2) {
    if (req.filterIndex >= 1 && req.filterIndex <= 5) {
      // The filter's position finds the entry, since FiltersFor offers the video entries in table
      // order and nothing else.
      const VideoSaveEntry& e = kVideoSaveEntries[req.filterIndex - 1];
      result = e.encoderType;
      EnsureExtension(e.extension, chosen, true);
    } else {
      Log("*** Error: Invalid filter index for output video file.\n");
      result = 0;
    }
  }
  // The dialog confirmed overwriting the name as typed; a forced extension
  // names another file, which must not be replaced without asking too.
  if (chosen != req.path && FileExists(chosen) &&
      !Host().AskYesNo("The file " + chosen + " already exists. Do you want to replace it?")) {
    Log("Save dialog cancelled\n");
    return false;
  }
  path = chosen;
  // Shared with the configuration, which stores this folder when it is written.
  Main().outputFolder = FolderOf(path);
  return true;
}

void ShowChooserPreview(const std::string& file) {
  GtkWidget* img = Widget("imgPreview");
  if (img == nullptr) return;
  Log("Previewing: %s\n", file.c_str());
  Image picture, fitted;
  // The test for a regular file comes first, so folders and devices are not opened as pictures. If
  // any of the three steps fails, the stock icon is shown in place of the picture.
  if (g_file_test(file.c_str(), G_FILE_TEST_IS_REGULAR) && LoadImage(file, picture) &&
      ScaleToWidget(picture, Widget("scrolledwindow1"), fitted)) {
    gtk_image_set_from_pixbuf(GTK_IMAGE(img), fitted.Pixbuf());
  } else {
    gtk_image_set_from_stock(GTK_IMAGE(img), GTK_STOCK_CLOSE, GTK_ICON_SIZE_BUTTON);
  }
}

bool ChooseImages(std::vector<std::string>& paths) {
  GtkWidget* dlg = Widget("frmImageLoad");
  FileDialogRequest req;
  req.action = FileDialogRequest::Choose;
  req.folder = g_inputFolder;
  bool ok;
  if (g_fileHook) {
    // A hook that accepts without naming a file is treated as a cancel.
    ok = g_fileHook(req) && !req.paths.empty();
    Log(ok ? "OK clicked.\n" : "Cancel clicked.\n");
    if (ok) g_inputFolder = FolderOf(req.paths.front());
  } else {
    if (dlg == nullptr) return false;
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dlg);
    AddChooserFilters(chooser);
    if (!g_inputFolder.empty()) gtk_file_chooser_set_current_folder(chooser, g_inputFolder.c_str());
    // The window's close button hides it without touching this flag, so the value set here makes
    // closing count as a cancel.
    g_chooserAccepted = false;
    RunModal(dlg);
    ok = g_chooserAccepted;
    if (ok) {
      // The window is hidden but still exists, so the selection can be read now. Each name and
      // then the list itself have to be freed.
      GSList* names = gtk_file_chooser_get_filenames(chooser);
      for (GSList* l = names; l; l = l->next) {
        req.paths.push_back(static_cast<char*>(l->data));
        g_free(l->data);
      }
      g_slist_free(names);
      if (gchar* folder = gtk_file_chooser_get_current_folder(chooser)) {
        // The slash is added because GTK reports the folder without one at its end.
        g_inputFolder = std::string(folder) + "/";
        g_free(folder);
      }
    }
  }
  if (ok) paths = req.paths;
  // Open pressed with nothing selected still answers false.
  return ok && !paths.empty();
}

int RunImageSaveFormat() {
  GtkWidget* dlg = Widget("frmImageSave");
  GtkWidget* combo = Widget("cmbFileSaveFormat");
  if (dlg == nullptr || combo == nullptr) return -1;
  GtkComboBox* box = GTK_COMBO_BOX(combo);
  while (gtk_tree_model_iter_n_children(gtk_combo_box_get_model(box), nullptr) > 0) gtk_combo_box_remove_text(box, 0);
  // Each format goes to the row equal to its ID, which is what lets OnImageSaveSave use the active
  // row as the format.
  for (const FileFormatInfo& f : kFileFormats) gtk_combo_box_insert_text(box, f.id, std::string(f.dialogText).c_str());
  gtk_combo_box_set_active(box, 0);
  // Preset so that every way of closing other than Save answers -1.
  g_saveFormat = -1;
  RunModal(dlg);
  return g_saveFormat;
}

// Finds the largest size with the picture's proportions inside the area aw x ah, then rounds the
// width down to a multiple of 4 and the height to a multiple of 2. A 1920x1080 picture in 400x300
// is limited by the width: 400x225 becomes 400x224. A 600x800 picture is limited by the height:
// 225x300 becomes 224x300. Small pictures are enlarged, and a very narrow one can end at 0, so
// callers check for sizes below 1.
void FitSize(int aw, int ah, int w, int h, int& outW, int& outH) {
  if (w <= 0 || h <= 0 || aw <= 0 || ah <= 0) {
    outW = outH = 0;
    return;
  }
  float fw = static_cast<float>(w), fh = static_cast<float>(h);
  if (fw / fh >= static_cast<float>(aw) / static_cast<float>(ah)) {
    outW = aw;
    outH = static_cast<int>(fh / fw * static_cast<float>(aw));
  } else {
    outW = static_cast<int>(fw / fh * static_cast<float>(ah));
    outH = ah;
  }
  outW -= outW % 4;
  outH -= outH % 2;
}

void FitToWidget(GtkWidget* widget, int w, int h, int& outW, int& outH) {
  outW = outH = 0;
  if (widget == nullptr) return;
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  // Four pixels are kept free in each direction. A widget that was not laid out yet has an
  // allocation of 1x1, which turns into -3 and yields 0x0.
  FitSize(a.width - 4, a.height - 4, w, h, outW, outH);
}

void ShowInWidget(const Image& img, GtkWidget* widget) {
  // An empty picture leaves the widget showing what it had before.
  if (img.IsEmpty()) {
    Log("Blank image sent for display.\n");
    return;
  }
  if (widget) gtk_image_set_from_pixbuf(GTK_IMAGE(widget), img.Pixbuf());
}

bool ScaleToWidget(const Image& img, GtkWidget* area, Image& out) {
  if (img.IsEmpty()) return false;
  int w, h;
  FitToWidget(area, img.Width(), img.Height(), w, h);
  if (w < 1 || h < 1) {
    Log("Invalid destination size: (%dx%d)\n", w, h);
    return false;
  }
  // The copy is what gets scaled, so img keeps its size. When scaling fails, out may already hold
  // the unscaled copy and should not be used.
  if (!out.CopyFrom(img) || !out.Scale(w, h, true)) {
    Log("Unable to scale image to %d,%d. Error in Images::Scale\n", w, h);
    return false;
  }
  return true;
}

void ShowAbout() {
  GtkWidget* about = Widget("frmAbout");
  if (about == nullptr) return;
  gtk_window_set_keep_above(GTK_WINDOW(about), TRUE);
  gtk_widget_show(about);
}

namespace {

bool LaunchWithGio(const std::string& uri, std::string& error) {
  GError* err = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &err)) return true;
  // The text is copied before the GError that owns it is freed.
  error = err ? err->message : "unknown error";
  if (err) g_error_free(err);
  return false;
}

HelpLauncher g_helpLauncher = LaunchWithGio;

}  // namespace

// An empty launcher brings back the default, so g_helpLauncher can be called at any time.
void SetHelpLauncher(HelpLauncher launcher) { g_helpLauncher = launcher ? std::move(launcher) : LaunchWithGio; }

std::string HelpFilePath() { return AbsolutePath("help/index.html"); }

void OpenHelp() {
  std::string file = HelpFilePath();
  // g_filename_to_uri accepts absolute paths only, which is why HelpFilePath makes the path
  // absolute.
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  if (uri == nullptr) return;
  std::string text = uri;
  g_free(uri);
  // The browser may take its time to start; the program does not wait for it.
  std::thread([text, file, launch = g_helpLauncher] {
    // The thread is detached and may outlive OpenHelp, so it works on its own copies of the texts
    // and of the launcher.
    Log("Launching: %s\n", text.c_str());
    std::string error;
    if (launch(text, error)) return;
    Log("Unable to open the help: %s\n", error.c_str());
    // The person is told from the main loop, not from this thread.
    auto* message = new std::string("The help could not be opened in a web browser (" + error +
                                    "). The help file is " + file + "; open it in a browser of your choice.");
    g_idle_add(
        [](gpointer data) -> gboolean {
          // The idle callback takes over the string allocated by the thread and frees it when it
          // ends. G_SOURCE_REMOVE makes it run once, so the string is not freed twice.
          std::unique_ptr<std::string> text(static_cast<std::string*>(data));
          Host().ShowMessage(*text);
          return G_SOURCE_REMOVE;
        },
        message);
  }).detach();
}

// Connects the handlers to the widgets of the current builder, so it has to run after
// AdoptBuilder, once for each builder. A second call on the same widgets would connect every
// handler twice.
void WireDialogs() {
  g_chooserFiltersAdded = false;  // a new builder brings a new chooser
  if (GtkWidget* load = Widget("frmImageLoad")) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(load);
    // The chooser shows the scrolled window as its preview area, and ShowChooserPreview scales
    // pictures to that same widget.
    if (GtkWidget* preview = Widget("scrolledwindow1")) gtk_file_chooser_set_preview_widget(chooser, preview);
    g_signal_connect(load, "update-preview", G_CALLBACK(OnChooserPreview), nullptr);
    g_signal_connect(load, "file-activated", G_CALLBACK(OnChooserFileActivated), nullptr);
    g_signal_connect(load, "delete-event", G_CALLBACK(HideOnDelete), nullptr);
    ConnectClicked("cmdILOpen", G_CALLBACK(OnChooserOpen));
    ConnectClicked("cmdILCancel", G_CALLBACK(OnChooserCancel));
  }
  if (GtkWidget* about = Widget("frmAbout")) {
    if (GtkWidget* img = Widget("imgAbout")) gtk_image_set_from_file(GTK_IMAGE(img), "./graphics/splash-am.jpg");
    if (GtkWidget* lbl = Widget("lblAbout")) gtk_label_set_text(GTK_LABEL(lbl), "Version 5.88");
    g_signal_connect(about, "delete-event", G_CALLBACK(HideOnDelete), nullptr);
    ConnectClicked("cmdClose", G_CALLBACK(OnAboutClose));
  }
  if (GtkWidget* save = Widget("frmImageSave")) {
    // This window has its own close handler because HideOnDelete would not reset g_saveFormat.
    g_signal_connect(save, "delete-event", G_CALLBACK(OnImageSaveDelete), nullptr);
    ConnectClicked("cmdISSave", G_CALLBACK(OnImageSaveSave));
    ConnectClicked("cmdISCancel", G_CALLBACK(OnImageSaveCancel));
  }
}

namespace {

// "Unable to save file. " + the reason as a sentence.
std::string FailureSentence(const char* head, const std::string& reason, const char* fallback) {
  // With the reason "disk full" and the head "Unable to save file." the result is "Unable to save
  // file. Disk full." The fallback must not be empty, since the first and last characters are
  // accessed below.
  std::string cause = reason.empty() ? fallback : reason;
  cause[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(cause[0])));
  // A reason that already ends in a full stop does not get a second one.
  if (cause.back() != '.') cause += '.';
  return std::string(head) + " " + cause;
}

}  // namespace

std::string SaveFailedMessage(const std::string& reason) {
  return FailureSentence("Unable to save file.", reason, "the file could not be written");
}

std::string OpenFailedMessage(const std::string& reason) {
  return FailureSentence("Unable to open file.", reason, "the file could not be read");
}

std::string DamagedPictureMessage(const std::string& path, const std::string& damage) {
  return "The picture " + path + " is damaged: " + damage + ". It is shown as far as it could be read.";
}

}  // namespace vist
