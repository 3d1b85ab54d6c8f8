// Project > Save Project and Project > Open Project: the main window's video
// work in a project file (workflows/project.h holds the file).
#pragma once

#include <string>

namespace vist {

// Needs a 3D video (or image list) in the left slot, or a 2D video in each
// slot; asks for a name (".prj" is added) and writes the project and its
// filter list beside it.
void SaveProject();
// Opens the videos a project names, its output folder, filter list, slider
// offset and lock. Answers false when the project file cannot be read.
bool OpenProject(const std::string& path);
// Project > Open Project: the open dialog, then OpenProject.
void OpenProjectCommand();
// Registers the Project menu's commands.
void WireProjectCommands();

}  // namespace vist
