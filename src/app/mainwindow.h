// The main window's own operations on the pane pair.
#pragma once

#include <functional>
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

// One level of undo over the pair (Edit > Undo restores, and can again).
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
// "Open 2D Video": the video slots arrive with the video workflows; until
// then this says so and answers false.
bool load2DVideo(const std::string& path, int index);
// Loads a picture into the load image and lets the format chooser split it
// into the panes. `format` receives the chosen layout. False only when the
// file could not be loaded.
bool OpenImageWithPreview(const std::string& path, int& format);
// File > Open 3D Image.
void Open3DImage();
// A dropped text (file:// URIs or plain paths) onto pane 1 or 2.
bool LoadDND(const std::string& text, int index);
// The file name a dropped text names: the first line, URI escapes decoded.
std::string DroppedPath(const std::string& text);
// "Save 2D" and File > Save Stereo Image.
void SavePane(int index);
void SaveStereoImage();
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
