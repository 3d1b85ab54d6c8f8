/*
 * Turns a display ID into settings, encodes the pair for it and drives the matching backend.
 * ShowOnDisplay encodes into the dispatcher's own pictures and passes them to displayImage, which
 * opens the output when needed and shows them. The open flag and open ID are shared state: queries
 * and closing follow them, not the ID the caller passes.
 */
#include "display/dispatcher.h"

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/uihost.h"
#include "stereo/catalogue.h"
#include "stereo/stereo.h"

namespace vist {

// An ID outside both ranges keeps method 0, for which BackendFor answers null.
DisplaySettings DisplaySettingsOf(int id) {
  DisplaySettings s;
  if (id >= 0 && id < kNumStereoFormats) {
    s.method = kMethodGlWindow;
  } else if (id >= kFirstDisplayType && id <= kLastDisplayType) {
    const DisplayTypeInfo& t = kDisplayTypeTable[id - kFirstDisplayType];
    s.method = t.method;
    s.lineCode = t.lineCode;
    s.fullScreen = t.fullScreen;
  }
  return s;
}

DisplayBackend* DisplayDispatcher::BackendFor(int method) const {
  switch (method) {
    case kMethodGlWindow:
    case kMethodGlQuadBuffer:
      return gl;
    case kMethodPageFlip:
    case kMethodDualOutput:
      return pageFlip;
    default:
      return nullptr;
  }
}

// The status is moved into failure_ first, so the message has to be read from there and not from
// the argument.
int DisplayDispatcher::Fail(Status why) {
  failure_ = std::move(why);
  Host().ShowMessage(failure_.reason());
  return kEventNoDisplay;
}

int ShowOnDisplay(DisplayDispatcher& display, const DisplayRequest& request, int id) {
  if (request.left == nullptr || request.right == nullptr) return display.Fail(Status::Error("There is no picture to show."));
  int screenW = 0, screenH = 0;
  // The OpenGL engine supplies the screen size for page-flip IDs too.
  display.gl->ScreenSize(screenW, screenH);
  const DisplaySettings settings = DisplaySettingsOf(id);
  int fitMode = request.fitMode, boxW = screenW, boxH = screenH;
  if (!settings.fullScreen) {
    // A window of the pair's own size when the pair fits on the screen.
    const Image &l = *request.left, &r = *request.right;
    // The comparison is strict: a picture exactly as wide as the screen is scaled instead. A 0 x 0
    // screen also ends up scaling.
    if (l.Width() < screenW && r.Width() < screenW && l.Height() < screenH && r.Height() < screenH) {
      fitMode = kFitNaturalWhenItFits;
      boxW = boxH = 0;
    } else {
      fitMode = kFitScale;
    }
  }
  float aspect = 1.0f;
  // Encoding comes before any open or close, so a failure here leaves a display that is already up
  // as it was.
  if (const Status encoded = Encode3DImage(aspect, *request.left, display.first_, &display.second_, *request.right,
                                           id, request.fast, boxW, boxH, request.swap);
      !encoded)
    return display.Fail(encoded);
  return displayImage(display, id, display.first_, display.second_, fitMode, aspect);
}

int displayImage(DisplayDispatcher& display, int id, const Image& first, const Image& second, int fitMode,
                 float aspect) {
  const DisplaySettings settings = DisplaySettingsOf(id);
  DisplayBackend* backend = display.BackendFor(settings.method);
  if (backend == nullptr) {
    Log("Invalid method in displayImage.\n");
    return display.Fail(Status::Error("Unknown display type " + std::to_string(id) + "."));
  }
  // One display at a time: another ID closes the one that is up.
  if (display.open_ && display.openId_ != id) CloseDisplay(display, display.openId_);
  if (!display.open_) {
    DisplayOpenRequest open;
    open.method = settings.method;
    open.lineCode = settings.lineCode;
    open.fullScreen = settings.fullScreen;
    open.first = &first;
    if (settings.method == kMethodGlQuadBuffer) Log("Setting quadbuffered stereo display.\n");
    if (settings.method == kMethodPageFlip || settings.method == kMethodDualOutput) {
      // The screen size is the starting value. The callback, when set, receives it and may change
      // it, and the fixed width and height are then ignored; those count only when both are above
      // 0.
      display.gl->ScreenSize(open.width, open.height);
      if (display.pageFlipResolution) {
        display.pageFlipResolution(open.width, open.height);
      } else if (display.pageFlipWidth > 0 && display.pageFlipHeight > 0) {
        open.width = display.pageFlipWidth;
        open.height = display.pageFlipHeight;
      }
    }
    // The open state is recorded only after success, so a failed open leaves nothing to query or
    // close and the next show tries again.
    if (const Status opened = backend->Open(open); !opened) return display.Fail(opened);
    display.open_ = true;
    display.openId_ = id;
  }
  display.failure_ = Status::Ok();
  return backend->Show(first, second, fitMode, aspect);
}

int DisplayQuery(DisplayDispatcher& display, int id) {
  (void)id;  // the display that is open answers
  int event = kEventNoDisplay;
  if (display.open_) {
    // The backend is looked up from the ID that was opened, so a different ID from the caller
    // still reaches the right engine.
    DisplayBackend* backend = display.BackendFor(DisplaySettingsOf(display.openId_).method);
    event = backend ? backend->Query() : kEventNoDisplay;
  }
  if (event != kEventNone) Log("DisplayQuery got response: %d\n", event);
  return event;
}

// With nothing open this only resets the state, so it can be called after a failed show.
void CloseDisplay(DisplayDispatcher& display, int id) {
  (void)id;  // the display that is open is the one to close
  if (display.open_) {
    const DisplaySettings settings = DisplaySettingsOf(display.openId_);
    if (DisplayBackend* backend = display.BackendFor(settings.method))
      backend->Close(settings.lineCode);
    else
      Log("Unknown display type on close.\n");
  }
  display.open_ = false;
  display.openId_ = -1;
}

// The right picture comes before the left in the parameters. A failed show answers
// kEventNoDisplay, which skips the loop.
int ShowPairUntilEvent(DisplayDispatcher& display, const Image& right, const Image& left, int id, int64_t timeoutMs) {
  DisplayRequest request;
  request.left = &left;
  request.right = &right;
  request.fitMode = kFitScale;
  int event = ShowOnDisplay(display, request, id);
  Log("got response from image: %ld\n", static_cast<long>(event));
  const int64_t start = NowMs();
  while (event == kEventNone) {
    // The time is checked before each sleep, so the wait can run over: 250 ms with a 100 ms poll
    // ends at about 300. The event is still kEventNone then, which is the timeout's answer.
    if (timeoutMs > 0 && NowMs() - start >= timeoutMs) break;
    SleepMs(display.pollMs);
    event = DisplayQuery(display, id);
  }
  CloseDisplay(display, id);
  return event;
}

}  // namespace vist
