// The main window's own operations on the pane pair.
#pragma once

#include <functional>
#include <string>

namespace vist {

// The refusals while an interactive adjustment is active: the 2D loads say
// the first, the 3D and multi-image opens the second.
inline constexpr const char* kAdjustmentActive2D =
    "You have an adjustment active. Please accept or cancel it before proceeding.";
inline constexpr const char* kAdjustmentActive3D =
    "Another adjustment is already active. Apply or Cancel that adjustment before applying another.";

// Redraws both panes at the current zoom.
void RefreshPanes();
// Zooms both panes to fit their viewports; optionally centres the divider.
void BestFit(bool moveDivider);
// Back to the splash pair: file names, black 10 x 10 panes, sliders, splash.
void ResetPanes();
// Opens a project (".prj") or a stereo picture of layout `format` into the panes.
bool LoadStartupFile(const std::string& path, long format);
// Opens two pictures as the left and the right view. When either cannot be
// loaded the panes keep what they held (logged, as start-up files are).
bool LoadStartupPair(const std::string& leftPath, const std::string& rightPath);
// Index 1 sets txtLeft, 2 txtRight, 3 both.
void UpdateImageFileName(int index, const std::string& path);
// What txtLeft (1) or txtRight (2) shows.
std::string PaneFileName(int index);
// The name a pane shows before anything was opened.
inline constexpr const char* kNoFileName = "Open a file";

// One level of undo over the pair and the pane names (Edit > Undo restores,
// and can again).
void SaveUndo();
void RestoreUndo();
// Edit > Add / Remove alpha channel on both panes.
void AddAlphaBoth();
void RemoveAlphaBoth();
// The text Edit > Image Info shows, and the command itself.
std::string ImageInfoText();
void ShowImageInfo();

// "Open 2D": asks for a picture and loads it into pane 1 or 2.
void load_2d_image(int index);
// "Open 2D Video": opens a video (asking for it when `path` is empty) into
// slot 0 for pane 1 or slot 1 for pane 2 and shows its first frame.
bool load2DVideo(const std::string& path, int index);
// Loads a picture into the load image and lets the format chooser split it
// into the panes. `format` receives the chosen layout, `accepted` (when
// given) whether the person accepted. False only when the file could not be
// loaded.
bool OpenImageWithPreview(const std::string& path, int& format, bool* accepted = nullptr);
// File > Open 3D Image.
void Open3DImage();
// A dropped text (file:// URIs or plain paths) onto pane 1 or 2.
bool LoadDND(const std::string& text, int index);
// The file name a dropped text names: the first line, URI escapes decoded.
std::string DroppedPath(const std::string& text);
// "Save 2D" and File > Save Stereo Image.
void SavePane(int index);
void SaveStereoImage();
// --- videos in the panes (video_panes.cpp) -----------------------------------
// Opens a 3D video into slot 0; with preview the format chooser (with its
// frame slider) picks the layout into `format`, else `format` is used. False
// when the video cannot be opened or the chooser was cancelled.
bool OpenVideoWithPreview(int& format, const std::string& path, bool withPreview);
// File > Open 3D Video and File > Open Multiple 3D Images (an image list
// browsed with the left slider as if its files were frames).
void Open3DVideo();
void OpenMultiple3DImages();
// Video > Convert 3D Video: the convert window for a 3D video, the join
// window for two 2D videos.
void ShowVideoConversion();
// Slider index 1 (left) or 2 (right): value 0, range 0 .. count - 1.
void SetSliderRange(long count, int index);
// Slider 0 (left) or 1 (right) to its stored position, without its handler.
void SetSliderValue(int which);
// Pane 0 (left slot, or both panes from a 3D video) or 1 (right) to `frame`.
bool GoToFrame(int which, long frame);
// Both panes by `delta` frames (the Preview and Save window's step buttons).
bool StepBoth(int delta);
// Both panes to `frame` (the left) and the right by the same number of frames.
void GoToFrameBoth(long frame);
// Keeps the unfiltered pair and replays the filter list on the panes.
void ReapplyFilters();
// A video slot or an image list is open.
bool AnyVideoShown();
// Shows the sliders (the right one and the lock only for two 2D videos) or
// hides them when nothing is open.
void ShowSliders();
// The video part of Image Info.
std::string VideoInfoText();
// Installs the slots' hooks, the sliders and the video commands.
void WireVideoPanes();

// Quit: the main window's close and File > Quit.
void Quit();

// Key presses of the main and preview windows go to the active interactive
// adjustment; the adjustments install the receiver when they land.
using KeyReceiver = std::function<void(unsigned key)>;
void SetAdjustmentKeyReceiver(KeyReceiver receiver);
void PassKeyToAdjustment(unsigned key);

// Connects the main window's own signals, sets its labels and makes the
// viewports drop targets.
void WireMainWindow();

}  // namespace vist
