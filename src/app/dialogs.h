// The small dialogs every window uses: modal runs, the file dialogs with the
// program's filters and remembered folders, the image chooser with preview,
// the image-format dialog, the About box and the picture-fitting helpers.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "workflows/video_outputs.h"

namespace vist {

class Image;

// --- modal runs -------------------------------------------------------------
// Shows `window` modally and returns once it is hidden again (a nested main
// loop). The tests replace the loop with a hook that shows the window and
// presses its buttons, so no modal run ever waits for a person.
using ModalHook = std::function<void(GtkWidget* window)>;
void SetModalHook(ModalHook hook);
void RunModal(GtkWidget* window);
// "delete-event" handler: closing a builder window only hides it, because
// the windows live for the whole run.
gboolean HideOnDelete(GtkWidget* w, GdkEvent* event, gpointer data);

// What a failed save tells the person: the file and the system's cause, from
// the failure's reason ("Unable to save file. Cannot save /x/o.png as png:
// Permission denied.").
std::string SaveFailedMessage(const std::string& reason);
// The same for a file that would not open ("Unable to open file. Cannot open
// /x/a.jpg: Not a JPEG file.").
std::string OpenFailedMessage(const std::string& reason);
// What the person is told about a picture read anyway although its file is
// damaged (`damage` as LoadImage says it).
std::string DamagedPictureMessage(const std::string& path, const std::string& damage);

// --- file dialogs -------------------------------------------------------------
// What a file dialog was asked and what the person picked. A hook (tests)
// answers instead of the toolkit's chooser; everything the program does with
// the answer (extensions, remembered folders, log lines) still runs.
struct FileDialogRequest {
  enum Action { Open, Save, Choose } action = Open;
  bool images = false;     // Open: offer the image formats
  int kind = 0;            // Save: 1 image, 2 video, other "All"
  std::string folder;      // initial folder
  std::vector<std::string> filterNames;  // in the order the dialog offers them
  // Answers:
  std::string path;                // Open, Save
  std::vector<std::string> paths;  // Choose
  int filterIndex = 1;             // 1-based index of the chosen filter
};
using FileDialogHook = std::function<bool(FileDialogRequest&)>;
void SetFileDialogHook(FileDialogHook hook);

// Initial folder of the open dialogs and of the image chooser; becomes the
// folder of each confirmed open. The output folder (save dialogs) lives in
// the main window's state because project files store it.
const std::string& InputFolder();
void SetInputFolder(const std::string& folder);

// Open dialog: images offers "All" then the eight image formats, otherwise
// "All" only. The file must exist.
bool OpenFileDialog(std::string& path, bool images);
// Save dialog, title "Save File As". Kind 1: `result` is the image file
// format ID and the name gets its extension; kind 2: `result` is the video
// encoder type and the name gets the entry's extension.
bool SaveFileDialog(std::string& path, int& result, int kind);
// The image chooser frmImageLoad: several files, previews as you go.
bool ChooseImages(std::vector<std::string>& paths);
// The chooser's preview of the highlighted file (the stock "close" icon for
// a file that is no picture).
void ShowChooserPreview(const std::string& file);
// frmImageSave: asks for one of the image file formats; -1 when cancelled.
int RunImageSaveFormat();
// The video save dialog's entries (filter index 1..5): label, pattern,
// encoder type and forced extension; the core's table, which the command
// line checks its names against too.
using VideoSaveEntry = VideoOutputKind;
inline constexpr const auto& kVideoSaveEntries = kVideoOutputKinds;

// --- pictures in widgets ---------------------------------------------------------
// Size of a w x h picture fitted into an aw x ah area: width a multiple of
// 4, height even.
void FitSize(int aw, int ah, int w, int h, int& outW, int& outH);
// FitSize into the widget's allocation less 4 pixels each way.
void FitToWidget(GtkWidget* widget, int w, int h, int& outW, int& outH);
// Shows a picture in an image widget; an empty one logs "Blank image sent for display.\n".
void ShowInWidget(const Image& img, GtkWidget* widget);
// A nearest-neighbour copy of `img` fitted to `area` into `out`; false (with
// "Invalid destination size: (%dx%d)\n") when the area is too small.
bool ScaleToWidget(const Image& img, GtkWidget* area, Image& out);

// --- windows ------------------------------------------------------------------------
void ShowAbout();
// Opens help/index.html in the desktop's browser without waiting for it.
// When no browser takes it the person is told where the help file is.
void OpenHelp();
// Hands a URI to the desktop (the default asks GIO); answers false with the
// reason when nothing opened it. Runs on a thread of its own. Null restores
// the default.
using HelpLauncher = std::function<bool(const std::string& uri, std::string& error)>;
void SetHelpLauncher(HelpLauncher launcher);
// The help file OpenHelp opens (absolute).
std::string HelpFilePath();
// Connects frmImageLoad, frmAbout and frmImageSave.
void WireDialogs();

}  // namespace vist
