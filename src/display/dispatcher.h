// The display dispatcher: shows a stereo pair on the output a display ID
// names and reports the viewer's keys and clicks back as `DisplayEvent`s.
// IDs 0-27 are layouts, shown encoded in a plain OpenGL window; IDs 28-37 are
// display types, shown by their method's engine (the OpenGL window, the
// page-flip library). At most one display is open at a time.
#pragma once

#include <cstdint>
#include <functional>

#include "display/backend.h"
#include "display/display_events.h"
#include "display/placement.h"
#include "image/image.h"
#include "platform/status.h"

namespace vist {

// What a caller asks to be shown.
struct DisplayRequest {
  const Image* left = nullptr;
  const Image* right = nullptr;
  bool fast = false;  // the stereo encoder's cheap resampling
  bool swap = false;  // exchange the eyes (on top of the display's own swap)
  int fitMode = kFitScale;
};

// How an ID is shown: its engine, glasses code and whether it covers the
// screen. Method 0 for an ID that names nothing.
struct DisplaySettings {
  int method = 0;
  int lineCode = 0;
  bool fullScreen = true;
};
DisplaySettings DisplaySettingsOf(int id);

class DisplayDispatcher {
 public:
  // `gl` shows methods 1 and 2 and tells the screen size; `pageFlip` shows
  // methods 3 and 4. Neither is owned.
  DisplayDispatcher(DisplayBackend& gl, DisplayBackend& pageFlip) : gl(&gl), pageFlip(&pageFlip) {}

  DisplayBackend* gl;
  DisplayBackend* pageFlip;
  // The page-flip resolution (0: the screen's), or where to ask for it when
  // a page-flip display opens (the configuration's override).
  int pageFlipWidth = 0;
  int pageFlipHeight = 0;
  std::function<void(int& width, int& height)> pageFlipResolution;
  // How often ShowPairUntilEvent asks for an event.
  int pollMs = 100;

  bool IsOpen() const { return open_; }
  int OpenID() const { return openId_; }
  // Why the last show failed (answered 8); success otherwise.
  const Status& LastFailure() const { return failure_; }
  // The pictures the last show encoded (the first and second output).
  const Image& First() const { return first_; }
  const Image& Second() const { return second_; }

 private:
  friend int ShowOnDisplay(DisplayDispatcher&, const DisplayRequest&, int);
  friend int displayImage(DisplayDispatcher&, int, const Image&, const Image&, int, float);
  friend int DisplayQuery(DisplayDispatcher&, int);
  friend void CloseDisplay(DisplayDispatcher&, int);
  DisplayBackend* BackendFor(int method) const;
  int Fail(Status why);

  bool open_ = false;
  int openId_ = -1;
  Status failure_;
  Image first_, second_;
};

// Encodes the pair for `id` and shows it, opening the display on first use.
// Answers the latest event: 0 none yet, 8 when encoding or opening failed
// (the viewer is told why).
int ShowOnDisplay(DisplayDispatcher& display, const DisplayRequest& request, int id);
// Shows already encoded pictures on `id`, opening it when needed.
int displayImage(DisplayDispatcher& display, int id, const Image& first, const Image& second, int fitMode,
                 float aspect);
// The latest event without waiting; 8 when no display is open.
int DisplayQuery(DisplayDispatcher& display, int id);
// Closes the open display (showing the glasses' off code first).
void CloseDisplay(DisplayDispatcher& display, int id);
// The Display menu's view: shows the pair on `id` scaled to fit until the
// viewer presses a key or clicks (or `timeoutMs` passes, when above 0), then
// closes it. Answers the event that ended it (0 on a timeout).
int ShowPairUntilEvent(DisplayDispatcher& display, const Image& right, const Image& left, int id,
                       int64_t timeoutMs = 0);

}  // namespace vist
