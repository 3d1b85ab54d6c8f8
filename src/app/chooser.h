// The format chooser frmPreview3D: shows a stereo picture as stored, guesses
// its layout and shows the two eyes the selected layout yields; accepting
// puts them into the panes.
#pragma once

namespace vist {

// Runs the chooser modally on the main window's load image. `videoMode`
// shows the frame slider. `format` receives the layout last selected.
// True when the person accepted (the panes then hold the two eyes).
bool RunFormatChooser(bool videoMode, int& format);

// The frame the chooser's slider last asked for (the player presets its
// start from it); 0 each time an open-with-preview runs the chooser.
long ChooserFrame();

// Pictures at or above this many bytes (row stride x height) skip detection
// and are taken as "Parallel": detection on them is slow and rarely needed.
constexpr long kDetectLimitBytes = 1244160;

void WireFormatChooser();

}  // namespace vist
