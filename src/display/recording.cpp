/*
 * Plays the part of a stereo display in memory, keeping the frames shown and a text line for each
 * open, show and close. Most methods run the real StereoWindow over a surface made of images; the
 * page-flip and dual-output methods bypass it and hold their event here. Injected inputs wait in a
 * queue and are delivered by pump count, which makes their timing repeatable.
 */
#include "display/recording.h"

#include <cstdio>

namespace vist {

// The window in memory: an RGB picture per back buffer and per front buffer.
class RecordingDisplay::MemorySurface final : public WindowSurface {
 public:
  explicit MemorySurface(RecordingDisplay& owner) : owner_(owner) {}
  int ScreenWidth() override { return owner_.screenW_; }
  int ScreenHeight() override { return owner_.screenH_; }
  bool Create(int width, int height, bool fullScreen, bool stereo) override {
    // Lets a caller play a driver without stereo windows.
    if (stereo && !owner_.stereoPossible) return false;
    if (fullScreen) {
      width = owner_.screenW_;
      height = owner_.screenH_;
    }
    if (!left_.CreateRGB(width, height)) return false;
    if (stereo) {
      if (!right_.CreateRGB(width, height)) return false;
    } else {
      // An empty right buffer marks a mono window; clearing, drawing and swapping test for it.
      right_.Release();
    }
    exists_ = true;
    window->Reshape(width, height);
    return true;
  }
  bool Exists() override { return exists_; }
  void Destroy() override {
    exists_ = false;
    left_.Release();
    right_.Release();
  }
  void Clear() override {
    left_.SetColour(0, 0, 0);
    if (!right_.IsEmpty()) right_.SetColour(0, 0, 0);
  }
  // Eye::Both reaches both buffers; a right-eye picture in a mono window is dropped.
  void DrawPixels(Eye eye, const Image& picture, const Placement& placement) override {
    if (eye != Eye::Right) DrawPixelsInMemory(left_, picture, placement);
    if (eye != Eye::Left && !right_.IsEmpty()) DrawPixelsInMemory(right_, picture, placement);
  }
  // The frame gets copies of the back buffers, so later drawing does not alter what was recorded.
  void SwapBuffers() override {
    RecordedFrame f;
    f.left.CopyFrom(left_);
    if (!right_.IsEmpty()) f.right.CopyFrom(right_);
    owner_.frames.push_back(std::move(f));
  }
  void PumpEvents() override { owner_.DeliverInputs(); }
  void Sleep(int) override {}

  // The window manager closed the window.
  void CloseByUser() {
    if (!exists_) return;
    // Destroyed first, so that Exists() is already false when the window hears of the closing.
    Destroy();
    window->Closed();
  }

 private:
  RecordingDisplay& owner_;
  Image left_, right_;
  bool exists_ = false;
};

// window_ is built from *surface_, so the class must declare surface_ before it.
RecordingDisplay::RecordingDisplay(int screenWidth, int screenHeight)
    : screenW_(screenWidth), screenH_(screenHeight), surface_(new MemorySurface(*this)), window_(*surface_) {}

RecordingDisplay::~RecordingDisplay() { delete surface_; }

void RecordingDisplay::ScreenSize(int& width, int& height) {
  width = screenW_;
  height = screenH_;
}

// With pumps at 3, afterPumps 2 makes the input due at count 5, the third pump from now; 0 means
// the next pump.
void RecordingDisplay::Inject(const DisplayInput& input, int afterPumps) {
  pending_.push_back({input, pumps + afterPumps});
}

void RecordingDisplay::DeliverInputs() {
  // Looks at the front alone, so an input due earlier waits behind one queued before it.
  while (!pending_.empty() && pending_.front().atPump <= pumps) {
    // A copy, because the pop on the next line destroys the queue entry.
    const DisplayInput input = pending_.front().input;
    pending_.pop_front();
    if (method_ == kMethodPageFlip || method_ == kMethodDualOutput) {
      pageFlipEvent_ = EventForInput(input, pageFlipEvent_);
    } else if (input.kind == DisplayInput::Closed) {
      surface_->CloseByUser();
    } else {
      window_.Input(input);
    }
  }
  // Counted after delivery, so the first pump runs with a count of 0.
  ++pumps;
}

Status RecordingDisplay::Open(const DisplayOpenRequest& request) {
  method_ = request.method;
  char line[160];
  if (method_ == kMethodPageFlip || method_ == kMethodDualOutput) {
    std::snprintf(line, sizeof line, "open method=%d code=%d resolution=%dx%d", method_, request.lineCode,
                  request.width, request.height);
    calls.push_back(line);
    pageFlipEvent_ = kEventNone;
    return Status::Ok();
  }
  // The page-flip branch above succeeds without a picture; a window needs one, and a failure here
  // leaves no line in calls.
  if (request.first == nullptr || !window_.eye.CopyFrom(*request.first))
    return Status::Error("There is no picture to show.");
  // Drops the right-eye picture of an earlier display, which the new one must not show.
  window_.rightEye.Release();
  Status opened = window_.OpenClose(kWindowOpen, request.lineCode, request.fullScreen,
                                    request.method == kMethodGlQuadBuffer);
  std::snprintf(line, sizeof line, "open method=%d code=%d full=%d window=%dx%d%s", method_, request.lineCode,
                request.fullScreen ? 1 : 0, window_.Width(), window_.Height(), opened ? "" : " failed");
  calls.push_back(line);
  return opened;
}

int RecordingDisplay::Show(const Image& first, const Image& second, int fitMode, float aspect) {
  char line[96];
  std::snprintf(line, sizeof line, "show %dx%d fit=%d", first.Width(), first.Height(), fitMode);
  calls.push_back(line);
  if (method_ == kMethodPageFlip || method_ == kMethodDualOutput) {
    // Recorded whole and unscaled, since no window buffer is involved; fit mode and aspect have no
    // effect on the frame.
    RecordedFrame f;
    f.left.CopyFrom(first);
    f.right.CopyFrom(second);
    frames.push_back(std::move(f));
    DeliverInputs();
    int e = pageFlipEvent_;
    // Taking the event clears it, so one input is not reported by two calls.
    pageFlipEvent_ = kEventNone;
    return e;
  }
  window_.eye.CopyFrom(first);
  if (window_.Stereo()) window_.rightEye.CopyFrom(second);
  window_.Draw(fitMode, aspect);
  // Pumping before the event is taken lets an input due now be answered by this same call.
  window_.Pump();
  return window_.TakeEvent();
}

int RecordingDisplay::Query() {
  if (method_ == kMethodPageFlip || method_ == kMethodDualOutput) {
    DeliverInputs();
    int e = pageFlipEvent_;
    pageFlipEvent_ = kEventNone;
    return e;
  }
  window_.Pump();
  return window_.TakeEvent();
}

void RecordingDisplay::Close(int lineCode) {
  calls.push_back("close code=" + std::to_string(lineCode));
  // These methods made no window, so recording the call is all there is to do.
  if (method_ == kMethodPageFlip || method_ == kMethodDualOutput) return;
  (void)window_.OpenClose(kWindowClose, lineCode, false);
}

}  // namespace vist
