// A display back end that shows nothing: it keeps what would have been drawn,
// frame by frame, as pictures, and delivers inputs a test scripts. It serves
// every method, so every display type can be tried without a screen; the
// OpenGL methods run the real window procedures over a window in memory.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "display/backend.h"
#include "display/stereo_window.h"

namespace vist {

// One presented frame: the window's pixels (the left back buffer and, in
// stereo mode, the right one), or for the page-flip methods the two pictures
// handed over.
struct RecordedFrame {
  Image left;
  Image right;  // empty unless the frame has a second picture
};

class RecordingDisplay final : public DisplayBackend {
 public:
  RecordingDisplay(int screenWidth = 1280, int screenHeight = 1024);
  ~RecordingDisplay() override;

  void ScreenSize(int& width, int& height) override;
  Status Open(const DisplayOpenRequest& request) override;
  int Show(const Image& first, const Image& second, int fitMode, float aspect) override;
  int Query() override;
  void Close(int lineCode) override;

  // Whether the "driver" offers a quad-buffered window (Xvfb does not).
  bool stereoPossible = true;
  // Delivers `input` at the window's pump `afterPumps` pumps from now
  // (0: the next one). Inputs wait in order.
  void Inject(const DisplayInput& input, int afterPumps = 0);
  void PressKey(int key, int afterPumps = 0) { Inject({DisplayInput::Key, key, true}, afterPumps); }

  // What happened, in order: "open method=1 code=2 full=1 window=640x480",
  // "show 400x200", "close code=2", ...
  std::vector<std::string> calls;
  // Every presented frame since the recording began.
  std::vector<RecordedFrame> frames;
  // Window size and placement of the OpenGL window (methods 1 and 2).
  int WindowWidth() const { return window_.Width(); }
  int WindowHeight() const { return window_.Height(); }
  bool WindowOpen() const { return window_.IsOpen(); }
  const Placement& LastPlacement() const { return window_.LastPlacement(); }
  int pumps = 0;

 private:
  class MemorySurface;
  struct Pending {
    DisplayInput input;
    int atPump;
  };
  friend class MemorySurface;

  void DeliverInputs();

  int screenW_, screenH_;
  MemorySurface* surface_;
  StereoWindow window_;
  int method_ = 0;
  std::deque<Pending> pending_;
  int pageFlipEvent_ = kEventNone;
};

}  // namespace vist
