// The video player window frmVideoPlay1: plays a 3D file, the two streams of
// a dual-stream file, a DVD title, or the videos open in the main window, on
// any display, with sound. The playback itself is PlayVideo
// (workflows/video_play.h); the window reads its widgets into a request and
// writes back where playback stopped.
#pragma once

namespace vist {

// Video > Player.
void ShowPlayerWindow();
void WirePlayerWindow();

}  // namespace vist
