// The OpenGL stereo window's procedures: opening and closing with the
// glasses' activation codes, placing and drawing the eye pictures, turning
// input into `DisplayEvent`s. They run over a WindowSurface, the drawing
// primitives: a GLUT window on the display thread (gl_window.cpp) or a
// picture in memory (recording.cpp), so both back ends share every rule.
#pragma once

#include <atomic>
#include <string>

#include "display/display_events.h"
#include "display/placement.h"
#include "image/image.h"
#include "platform/status.h"

namespace vist {

class StereoWindow;

// Which back buffer a picture goes to.
enum class Eye { Both, Left, Right };

class WindowSurface {
 public:
  virtual ~WindowSurface() = default;
  virtual int ScreenWidth() = 0;
  virtual int ScreenHeight() = 0;
  // Makes the window; `stereo` asks for left and right back buffers. The
  // window reports its size through StereoWindow::Reshape. False when no
  // such window can be made (the cause is logged).
  virtual bool Create(int width, int height, bool fullScreen, bool stereo) = 0;
  // Why the last Create failed, in words; empty when unknown.
  virtual std::string CreateFailure() const { return {}; }
  virtual bool Exists() = 0;
  virtual void Destroy() = 0;
  // Clears the back buffer(s) to black.
  virtual void Clear() = 0;
  virtual void DrawPixels(Eye eye, const Image& picture, const Placement& placement) = 0;
  virtual void SwapBuffers() = 0;
  // Hands pending window events to the window (Reshape, Input).
  virtual void PumpEvents() = 0;
  virtual void Sleep(int ms) = 0;
  // The window whose callbacks this surface calls.
  StereoWindow* window = nullptr;
};

// Kinds of the open/close procedure.
constexpr int kWindowOpen = 1;
constexpr int kWindowClose = 2;

// How many frames of an activation code the glasses see, and how far apart.
constexpr int kLineCodePasses = 10;
constexpr int kLineCodePassMs = 100;

class StereoWindow {
 public:
  explicit StereoWindow(WindowSurface& surface);

  // Opens (kind 1) the window sized by `eye`, showing activation `code` for
  // ten passes, or closes it (kind 2) showing the off code (code x 10) for
  // ten passes first. `stereo` chooses quad-buffered output at open.
  Status OpenClose(int kind, int code, bool fullScreen, bool stereo = false);
  // Draws `eye` (and in stereo mode `rightEye`) with the fit mode and aspect.
  void Draw(int fitMode, float aspect);
  // Lets the window handle its pending events.
  void Pump() { surface_.PumpEvents(); }

  // Surface callbacks.
  void Reshape(int width, int height);
  void Input(const DisplayInput& input);
  void Closed();  // the window went away (closed by the window manager)

  bool IsOpen() const { return open_; }
  bool Stereo() const { return stereo_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  const Placement& LastPlacement() const { return placement_; }
  // The latest event, cleared. A window the viewer closed keeps answering
  // 7 until it is opened again, so no caller waits on a window that is gone.
  int TakeEvent() {
    const int e = event_.exchange(kEventNone);
    return e == kEventNone && closedByViewer_ ? static_cast<int>(kEventEscape) : e;
  }
  int PeekEvent() const { return event_.load(); }

  // Filled by copying at hand-over; drawn by Draw.
  Image eye;
  Image rightEye;

 private:
  void DrawLineCode(int code);

  WindowSurface& surface_;
  std::atomic<int> event_{kEventNone};
  std::atomic<bool> closedByViewer_{false};
  bool open_ = false;
  bool stereo_ = false;
  int width_ = 1;
  int height_ = 1;
  Placement placement_;
};

}  // namespace vist
