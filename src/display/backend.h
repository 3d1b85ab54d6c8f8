// The seam between the display dispatcher and the engines that show a pair:
// the OpenGL window on its display thread (methods 1 and 2), the page-flip
// library (methods 3 and 4), or a recording stand-in that keeps what would
// have been shown. The dispatcher picks the engine by the display's method.
#pragma once

#include "platform/status.h"

namespace vist {

class Image;

// Display engines (`DisplayTypeEntry::method`).
enum DisplayMethod : int {
  kMethodGlWindow = 1,     // one picture in an OpenGL window
  kMethodGlQuadBuffer = 2, // quad-buffered stereo OpenGL window
  kMethodPageFlip = 3,     // page-flip library, one surface
  kMethodDualOutput = 4,   // page-flip library, two outputs
};

struct DisplayOpenRequest {
  int method = kMethodGlWindow;
  int lineCode = 0;        // glasses activation code, 0 none
  bool fullScreen = true;
  int width = 0;           // page-flip resolution (methods 3 and 4)
  int height = 0;
  const Image* first = nullptr;  // the first picture; sizes an OpenGL window
};

class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;
  // The screen the display covers; 0 x 0 when there is none.
  virtual void ScreenSize(int& width, int& height) = 0;
  // Opens the output (shows the activation code first). A failure carries
  // the message the viewer is shown.
  virtual Status Open(const DisplayOpenRequest& request) = 0;
  // Shows an encoded picture (`first`; `second` is the right eye or the
  // second output where the method has one) and answers the latest
  // `DisplayEvent`, clearing it.
  virtual int Show(const Image& first, const Image& second, int fitMode, float aspect) = 0;
  // The latest `DisplayEvent`, clearing it; lets the output handle its input.
  virtual int Query() = 0;
  // Shows the deactivation code (lineCode x 10) and closes the output.
  virtual void Close(int lineCode) = 0;
};

// The reason a stand-in gives where no page-flip engine is installed.
constexpr const char* kPageFlipUnavailable =
    "Page-flipped and dual-output displays are not available in this version of the program.";

// Stands in for an engine this build does not have: every open fails with
// `reason`, so callers end their display loops at once.
class UnavailableDisplay final : public DisplayBackend {
 public:
  explicit UnavailableDisplay(const char* reason) : reason_(reason) {}
  void ScreenSize(int& width, int& height) override { width = height = 0; }
  Status Open(const DisplayOpenRequest&) override { return Status::Error(reason_); }
  int Show(const Image&, const Image&, int, float) override;
  int Query() override;
  void Close(int) override {}

 private:
  const char* reason_;
};

}  // namespace vist
