// Project files (".prj"): the video work of the main window in seven text
// lines, with the filter list in a filter set file of its own beside it.
//
//   1 left file           5 filter set file (the project's path + ".flt")
//   2 right file          6 slider offset (right minus left, in frames)
//   3 stereo layout       7 lock, 0 or 1
//   4 output folder
//
// Layout -1 means two 2D videos (left and right eye in separate files); any
// other value one 3D video in the left file, in that layout.
#pragma once

#include <string>

#include "platform/status.h"

namespace vist {

class FilterList;
class ParamPool;

constexpr int kProjectTwoVideos = -1;

struct ProjectData {
  std::string leftPath;
  std::string rightPath;
  int format = kProjectTwoVideos;
  std::string outputFolder;
  std::string filterFile;
  int sliderOffset = 0;
  bool locked = false;
};

// The name a project is saved under: a name that does not end in "prj"
// (in any case) loses its file name's own extension, if it has one, and
// gets ".prj". Only a dot inside the file name counts, never one in a folder
// name, and a leading dot (".clip") is no extension.
std::string ProjectFileName(const std::string& chosen);
// True for a path whose last three characters are "prj" in any case.
bool IsProjectFileName(const std::string& path);
// The filter set file saved beside a project: its path followed by ".flt".
std::string ProjectFilterFile(const std::string& projectPath);

// Writes the project to `path` and its filter list to ProjectFilterFile(path)
// (the set first, so a project never names a set that was not written);
// `project.filterFile` is ignored. Both files are written whole to a
// temporary and renamed over the old ones. A path or folder holding a line
// break cannot be kept in a file of lines and is refused.
Status WriteProject(const std::string& path, const ProjectData& project, const FilterList& filters,
                    const ParamPool& pool);

// The text of the project file at `path` (its line 5 names the filter set
// beside it); refuses names that hold a line break.
Status ProjectText(const std::string& path, const ProjectData& project, std::string& text);
// The seven lines of `bytes`, a project file at `path`, as ReadProject reads
// them; `lines` gets the number of lines found (at most 7).
Status ParseProject(const std::string& path, const std::string& bytes, ProjectData& project, int& lines);

// Reads the seven lines; a trailing carriage return is dropped. Lines that
// are missing leave their value empty or 0 (the layout then reads 0). A
// number line that is there must hold a whole number (blanks around it
// allowed): anything else ("12abc", "", "2.5") refuses the file with the line
// and its text, and leaves `project` empty. `lines` (when given) gets the
// number of lines found. Names that are not absolute are taken as relative to the project's
// own folder (a project written by hand). Fails also when the file cannot be opened or read, or is far larger
// than any project (1 MiB).
Status ReadProject(const std::string& path, ProjectData& project, int* lines = nullptr);

}  // namespace vist
