// The main window's own operations on the pane pair.
#pragma once

#include <string>

namespace vist {

// Redraws both panes at the current zoom.
void RefreshPanes();
// Zooms both panes to fit their viewports; optionally centres the divider.
void BestFit(bool moveDivider);
// Back to the splash pair: file names, black 10 x 10 panes, sliders, splash.
void ResetPanes();
// Opens a project (".prj") or a stereo picture of layout `format` into the panes.
bool LoadStartupFile(const std::string& path, long format);
// Index 1 sets txtLeft, 2 txtRight, 3 both.
void UpdateImageFileName(int index, const std::string& path);
// Connects the main window's own signals and sets its labels.
void WireMainWindow();

}  // namespace vist
