// The OpenGL stereo window: a GLUT window that lives on its own display
// thread, started once and never stopped. The caller's thread talks to it
// through a one-slot command word: 1 open or close, 2 draw, 3 pump events.
// Every GLUT call happens on the display thread.
#pragma once

#include "display/backend.h"

namespace vist {

class GlDisplay;

// Starts the display thread the first time (initialising GLUT there) and
// waits until it is ready; later calls answer the same display. When there
// is no X display or GLUT cannot start, the thread still runs and every open
// fails with "Unable to open display window.".
GlDisplay& StartGlDisplay();

class GlDisplay final : public DisplayBackend {
 public:
  void ScreenSize(int& width, int& height) override;
  Status Open(const DisplayOpenRequest& request) override;
  int Show(const Image& first, const Image& second, int fitMode, float aspect) override;
  int Query() override;
  void Close(int lineCode) override;

  // Whether GLUT started on the display thread.
  bool Usable() const;
  // Ok when it did; else the failure every open answers, with its cause
  // ("no X display (DISPLAY is empty)") as the detail.
  Status Availability() const;
  // Blocks until the display thread has no command left (tests: a picture
  // handed over has been drawn).
  void WaitIdle();

  struct State;

 private:
  friend GlDisplay& StartGlDisplay();
  GlDisplay();
  State* s_;
};

}  // namespace vist
