#include "app/project_commands.h"

#include <gtk/gtk.h>

#include "app/builder.h"
#include "app/dialogs.h"
#include "app/main_state.h"
#include "app/mainwindow.h"
#include "app/menus.h"
#include "platform/log.h"
#include "platform/uihost.h"
#include "processing/filter_list.h"
#include "video/vidtools.h"
#include "workflows/project.h"

namespace vist {

namespace {

constexpr const char* kNeedsVideos =
    "You must have either a valid 3D video [Use File > Open 3D Video], or two 2D videos [Use 'Open 2D Video' "
    "buttons], open to use this function. To convert a 2D video to 3D use the Video > To 3D function.";

bool ThreeD() { return Video().State().stereoVideoMode != 0; }

GtkToggleButton* Lock() {
  GtkWidget* w = Widget("chkLockLR");
  return w ? GTK_TOGGLE_BUTTON(w) : nullptr;
}

// The panes of two 2D videos as far apart as the project keeps them: the
// right one ahead by the offset, or the left one ahead when the offset is
// negative, so that both name frames that exist. Each pane shows the frame
// its slider names. A 3D video's panes do not move.
void PlaceSliders(int offset) {
  MainState& m = Main();
  if (ThreeD()) {
    // One video feeds both panes; the right position only keeps the number.
    m.rightPosition += offset;
    return;
  }
  if (offset >= 0) {
    m.rightPosition += offset;
    if (Video().IsVideoOpen(VIDEO_RIGHT)) GoToFrame(1, static_cast<long>(m.rightPosition));
  } else {
    m.leftPosition -= offset;
    if (Video().IsVideoOpen(VIDEO_LEFT)) GoToFrame(0, static_cast<long>(m.leftPosition));
  }
  SetSliderValue(0);
  SetSliderValue(1);
}

}  // namespace

void SaveProject() {
  const bool threeD = ThreeD();
  const bool open = threeD ? Video().IsVideoOpen(VIDEO_LEFT)
                           : Video().IsVideoOpen(VIDEO_LEFT) && Video().IsVideoOpen(VIDEO_RIGHT);
  if (!open) {
    Host().ShowMessage(kNeedsVideos);
    return;
  }
  std::string chosen;
  int ignored = 0;
  if (!SaveFileDialog(chosen, ignored, 0)) return;
  const std::string path = ProjectFileName(chosen);
  // The dialog asked about the name as typed; the name with ".prj" is
  // another file, which is not replaced without asking either.
  if (path != chosen && g_file_test(path.c_str(), G_FILE_TEST_EXISTS) &&
      !Host().AskYesNo("The file " + path + " already exists. Do you want to replace it?")) {
    Log("Save dialog cancelled\n");
    return;
  }
  ProjectData project;
  project.leftPath = PaneFileName(1);
  project.rightPath = PaneFileName(2);
  project.format = threeD ? Video().GetVideoStereoFormat() : kProjectTwoVideos;
  project.outputFolder = Main().outputFolder;
  project.sliderOffset = Main().sliderOffset;
  project.locked = Lock() && gtk_toggle_button_get_active(Lock());
  if (const Status saved = WriteProject(path, project, Filters(), Pool()); !saved) {
    Log("%s\n", saved.reason().c_str());
    Host().ShowMessage("Unable to open project file for output. " + saved.reason(), MessageKind::Error);
    return;
  }
  Log("Project saved: %s\n", path.c_str());
  Host().ShowMessage("File saved successfully.");
}

bool OpenProject(const std::string& path) {
  // The project's videos replace the panes an adjustment is working on.
  if (AdjustmentActive()) {
    Host().ShowMessage(kAdjustmentActive3D);
    return false;
  }
  ProjectData project;
  if (const Status read = ReadProject(path, project); !read) {
    Log("Unable to open project file: %s\n", read.reason().c_str());
    Host().ShowMessage("Unable to open project file. " + read.reason(), MessageKind::Error);
    return false;
  }
  Log("Project file: %s\n", path.c_str());
  Log("Left: %s\n", project.leftPath.c_str());
  Log("Right: %s\n", project.rightPath.c_str());
  Log("Format: %d\n", project.format);
  // The project's videos replace whatever is open, not only the slots they use.
  if (AnyVideoShown()) ResetPanes();
  if (project.format == kProjectTwoVideos) {
    load2DVideo(project.leftPath, 1);
    load2DVideo(project.rightPath, 2);
  } else {
    int format = project.format;
    OpenVideoWithPreview(format, project.leftPath, false);
  }
  Log("Output Folder: %s\n", project.outputFolder.c_str());
  Main().outputFolder = project.outputFolder;
  Log("Filters: %s\n", project.filterFile.c_str());
  if (!project.filterFile.empty()) {
    if (const Status loaded = LoadFilterSet(project.filterFile, Filters(), Pool()); !loaded) {
      Log("%s\n", loaded.reason().c_str());
      Host().ShowMessage("The project's filter list could not be read: " + loaded.reason(), MessageKind::Error);
    }
  }
  // Ticking the lock stores the offset of the positions shown; the project's
  // own offset replaces it.
  if (GtkToggleButton* lock = Lock()) gtk_toggle_button_set_active(lock, project.locked);
  Main().sliderOffset = project.sliderOffset;
  Log("Slider offset: %d, lock: %d\n", project.sliderOffset, project.locked ? 1 : 0);
  if (AnyVideoShown()) {
    PlaceSliders(project.sliderOffset);
    ReapplyFilters();
  }
  return true;
}

void OpenProjectCommand() {
  std::string path;
  if (OpenFileDialog(path, false)) OpenProject(path);
}

void WireProjectCommands() {
  SetCommand("Open Project", OpenProjectCommand);
  SetCommand("Save Project", SaveProject);
}

}  // namespace vist
