// The Preview and Save window frmPreview3DSave: the pane pair encoded in a
// chosen stereo layout, saved as a picture, shown full screen; it also hosts
// the video step buttons and the interactive adjustment box.
#pragma once

#include <functional>

namespace vist {

// File > Preview and Save: shows the window kept above the others.
void ShowPreviewSave();
// Re-encodes the pair in the selected layout and redraws (once initialised).
void PreviewRender();
// RefreshPanes: re-renders when the window is open with "Auto Update" ticked.
void PreviewAutoUpdate();
// Shown while videos are open.
void ShowPreviewVideoButtons(bool show);
// The adjustments show their arrow box here and say how closing ends them
// (keep true: apply, false: cancel).
void ShowAdjustmentBox(bool show, std::function<void(bool keep)> finish = nullptr);
// The step the arrow buttons move an adjustment by (the "Step" spin).
int AdjustmentStep();
// Whether the last render produced a picture, and whether the window is open.
bool PreviewValid();
bool PreviewOpen();

void WirePreviewSave();

}  // namespace vist
