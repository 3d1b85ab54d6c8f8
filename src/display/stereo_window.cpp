/*
 * Drives one display window through a WindowSurface, which supplies the drawing and calls back
 * into Reshape, Input and Closed. The eye picture has to be filled before OpenClose opens the
 * window, because its size, capped to the screen, becomes the requested window size. Draw then
 * places the pictures by the size last reported and presents the frame.
 */
#include "display/stereo_window.h"

#include <algorithm>

#include "platform/log.h"
#include "stereo/vuzix.h"

namespace vist {

StereoWindow::StereoWindow(WindowSurface& surface) : surface_(surface) { surface_.window = this; }

Status StereoWindow::OpenClose(int kind, int code, bool fullScreen, bool stereo) {
  const bool closing = kind == kWindowClose;
  if (closing) {
    if (!open_) return Status::Ok();
    // Cleared before the code passes, so that a Draw arriving while the window closes returns at
    // once.
    open_ = false;
  } else {
    // Drops an event left from an earlier window, such as the escape set by Closed.
    event_ = kEventNone;
    closedByViewer_ = false;
    if (eye.IsEmpty()) return Status::Error("There is no picture to show.");
    const int w = std::min(eye.Width(), surface_.ScreenWidth());
    const int h = std::min(eye.Height(), surface_.ScreenHeight());
    Log("Requesting glut window of size %ld by %ld\n", static_cast<long>(w), static_cast<long>(h));
    stereo_ = stereo;
    // Set before Create, so a size the surface reports through Reshape while creating is not
    // overwritten.
    width_ = std::max(w, 1);
    height_ = std::max(h, 1);
    if (!surface_.Create(w, h, fullScreen, stereo))
      return Status::Error("Unable to open display window.").WithDetail(surface_.CreateFailure());
    Log("Successfully created OpenGL window. ");
    Log("Successful init OpenGL\n");
    open_ = true;
  }
  // The glasses need to see the code for a while: ten frames, 100 ms apart.
  bool finished = false;
  // Opening with code 2 draws it in passes 0 to 9 and finishes in pass 10; code 0 finishes in pass
  // 0. Closing with code 2 draws code 20 ten times, then destroys the window, which ends the loop
  // through Exists.
  for (int i = 0, j = 0; !finished && surface_.Exists(); ++i) {
    surface_.PumpEvents();
    if (!closing) {
      if (code != 0 && i < kLineCodePasses)
        DrawLineCode(code);
      else
        finished = true;
    } else if (code != 0 && j < kLineCodePasses) {
      DrawLineCode(code * 10);
      ++j;
    } else if (surface_.Exists()) {
      Log("Force closing GL window.\n");
      surface_.Destroy();
    }
    surface_.Sleep(kLineCodePassMs);
  }
  surface_.PumpEvents();
  Log("OpenGL routines exited.\n");
  // A window the window manager closed while the code was shown.
  if (!closing && !surface_.Exists()) {
    open_ = false;
    return Status::Error("Unable to open display window.").WithDetail("the window was closed while it opened");
  }
  return Status::Ok();
}

void StereoWindow::Reshape(int width, int height) {
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
}

void StereoWindow::Input(const DisplayInput& input) { event_ = EventForInput(input, event_.load()); }

void StereoWindow::Closed() {
  open_ = false;
  closedByViewer_ = true;
  event_ = kEventEscape;
}

// The window is checked again because the PumpEvents just before may have closed it.
void StereoWindow::DrawLineCode(int code) {
  if (!surface_.Exists()) return;
  Image column;
  if (!GenLineCode(code, column)) return;
  surface_.Clear();
  surface_.DrawPixels(Eye::Both, column, PlaceLineCode(width_, height_));
  surface_.SwapBuffers();
}

void StereoWindow::Draw(int fitMode, float aspect) {
  if (!open_ || !surface_.Exists() || eye.IsEmpty()) return;
  surface_.Clear();
  placement_ = PlacePicture(width_, height_, eye.Width(), eye.Height(), fitMode, aspect);
  surface_.DrawPixels(stereo_ ? Eye::Left : Eye::Both, eye, placement_);
  if (stereo_ && !rightEye.IsEmpty()) {
    // Both eyes share one placement, worked out from the left size. The resized picture replaces
    // rightEye, so later draws skip the scaling; if the resize fails, rightEye stays as it was.
    if (rightEye.Width() != eye.Width() || rightEye.Height() != eye.Height()) {
      Image resized;
      if (resized.CopyFrom(rightEye) && resized.Scale(eye.Width(), eye.Height(), false)) {
        Log("Right image resized from %dx%d to %dx%d.\n", rightEye.Width(), rightEye.Height(), eye.Width(),
            eye.Height());
        rightEye = std::move(resized);
      }
    }
    surface_.DrawPixels(Eye::Right, rightEye, placement_);
  }
  surface_.SwapBuffers();
}

}  // namespace vist
