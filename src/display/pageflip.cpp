/*
 * Drives the page-flip library through function pointers looked up by name, so the library need
 * not be present when the program starts. Load fills the pointers, Open launches the display, and
 * each Show converts two pictures to the library's row format, hands them over and answers the
 * translated event. A non-null launch_ means loaded, while running_ means a launch succeeded and
 * no close has followed. Glasses codes take the same path as pictures, after the launch and before
 * the close.
 */
#include "display/pageflip.h"

#include <algorithm>

#include "display/display_events.h"
#include "image/image.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "stereo/vuzix.h"

namespace vist {

namespace {

// Library code -> DisplayEvent, indexed by the library's code.
constexpr int kEventTranslation[] = {
    kEventNone,          // 0 none
    kEventEscape,        // 1 Escape
    kEventLeftButton,    // 2
    kEventMiddleButton,  // 3
    kEventRightButton,   // 4
    kEventLeftArrow,     // 5
    kEventRightArrow,    // 6
    kEventSKey,          // 7
    kEventEscape,        // 8 the display was closed
};

}  // namespace

// The code is the table index, so a new library code needs its entry at that position; code 5
// answers kEventLeftArrow, which is 4. Codes outside the table count as no event.
int TranslatePageFlipEvent(int code) {
  if (code < 0 || code >= static_cast<int>(std::size(kEventTranslation))) return kEventNone;
  if (code == STEADYVIEW_EVENT_CLOSED) Log("Quit event processed.\n");
  return kEventTranslation[code];
}

int ToPageFlipRows(const Image& picture, int x0, int y0, int width, int height, std::vector<uint8_t>& out) {
  // Rounds the row up to a multiple of four: 5 pixels take 15 bytes, giving a stride of 16. The
  // zero fill below leaves the padding bytes defined.
  const int stride = (width * 3 + 3) / 4 * 4;
  out.assign(static_cast<size_t>(stride) * height, 0);
  const int bpp = picture.BytesPerPixel();
  for (int y = 0; y < height; ++y) {
    // Nothing is clipped here, so the area must lie inside the picture.
    const uint8_t* src = picture.Row(y0 + y) + static_cast<size_t>(x0) * bpp;
    // Source row 0 lands in the last output row; with a height of 4 it goes to row 3.
    uint8_t* dst = &out[static_cast<size_t>(height - 1 - y) * stride];
    for (int x = 0; x < width; ++x, src += bpp, dst += 3) {
      // Swaps the first and third channels; stepping src by bpp skips the fourth byte of 4-byte
      // pictures.
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
    }
  }
  return stride;
}

PageFlipDisplay::~PageFlipDisplay() { Unload(); }

bool PageFlipDisplay::Load(const std::string& name) {
  Unload();
  loadFailure_.clear();
  if (!library_.Load(name) || library_.Symbol("Launch") == nullptr) {
    Log("Error accessing DirectX DLL.\n");
    if (!library_.Error().empty()) Log("%s\n", library_.Error().c_str());
    loadFailure_ = library_.Error().empty() ? "the page-flip library " + name + " has no Launch" : library_.Error();
    library_.Unload();
    return false;
  }
  lastError_ = reinterpret_cast<const char* (*)()>(library_.Symbol("Steadyview_LastError"));
  launch_ = reinterpret_cast<LaunchFn>(library_.Symbol("Launch"));
  launch2_ = reinterpret_cast<Launch2Fn>(library_.Symbol("Launch2"));
  putImages_ = reinterpret_cast<PutImagesFn>(library_.Symbol("PutImages"));
  putImagesDual_ = reinterpret_cast<PutImagesDualFn>(library_.Symbol("PutImagesDual"));
  putImage_ = reinterpret_cast<PutImageFn>(library_.Symbol("PutImage"));
  getEvent_ = reinterpret_cast<GetEventFn>(library_.Symbol("GetEvent"));
  displayClose_ = reinterpret_cast<DisplayCloseFn>(library_.Symbol("DisplayClose"));
  clear_ = reinterpret_cast<ClearFn>(library_.Symbol("Clear"));
  // Steadyview_LastError is left out of this test because Open copes without it.
  if (!launch2_ || !putImages_ || !putImagesDual_ || !putImage_ || !getEvent_ || !displayClose_ || !clear_) {
    // A library without all its calls is as good as none.
    Log("Error accessing DirectX DLL.\n");
    // Clears launch_ again, so Loaded() answers false after a partial lookup.
    Unload();
    loadFailure_ = "the page-flip library " + name + " lacks some of its calls";
    return false;
  }
  Log("DirectX DLL loaded correctly.\n");
  return true;
}

void PageFlipDisplay::Unload() {
  // The close call lives in the library, so it must run before the library is unloaded.
  if (running_ && displayClose_) displayClose_();
  running_ = false;
  launch_ = nullptr;
  lastError_ = nullptr;
  launch2_ = nullptr;
  putImages_ = putImagesDual_ = nullptr;
  putImage_ = nullptr;
  getEvent_ = nullptr;
  displayClose_ = nullptr;
  clear_ = nullptr;
  library_.Unload();
}

void PageFlipDisplay::ScreenSize(int& width, int& height) {
  width = launchWidth_;
  height = launchHeight_;
}

Status PageFlipDisplay::Open(const DisplayOpenRequest& request) {
  if (!Loaded())
    return Status::Error("Error accessing DirectX DLL.")
        .WithDetail(loadFailure_.empty() ? "the page-flip library is not loaded" : loadFailure_);
  method_ = request.method;
  launchWidth_ = request.width;
  launchHeight_ = request.height;
  running_ = launch_(request.width, request.height, 1);
  if (!running_) {
    Log("Unable to launch the page-flip display at %dx%d.\n", request.width, request.height);
    // A missing function, a null answer and an empty text all fall back to the message naming the
    // size.
    const char* why = lastError_ ? lastError_() : nullptr;
    return Status::Error("Unable to open display window.")
        .WithDetail(why && *why ? std::string("the page-flip display did not start: ") + why
                                : "the page-flip display did not start at " + std::to_string(request.width) + "x" +
                                      std::to_string(request.height));
  }
  if (request.lineCode != 0) ShowLineCode(request.lineCode);
  return Status::Ok();
}

// The remembered size starts at 0 x 0, so the first picture also clears the display.
void PageFlipDisplay::ClearIfSizeChanges(int width, int height) {
  if (width != lastWidth_ || height != lastHeight_) {
    clear_();
    ++sizeClears_;
  }
  lastWidth_ = width;
  lastHeight_ = height;
}

void PageFlipDisplay::ShowLineCode(int code) {
  Image pattern;
  if (!GenLineCode(code, pattern) || launchWidth_ <= 0 || launchHeight_ <= 0) return;
  // The code's rows stretched across the top of a black picture.
  Image full;
  if (!full.CreateRGB(launchWidth_, launchHeight_)) return;
  std::fill(full.Pixels(), full.Pixels() + full.DataLength(), 0);
  for (int y = 0; y < std::min(pattern.Height(), launchHeight_); ++y) {
    const uint8_t* c = pattern.Row(y);
    uint8_t* row = full.Row(y);
    // Only the first pixel of each pattern row is used, repeated over the full launch width.
    for (int x = 0; x < launchWidth_; ++x) std::copy(c, c + 3, row + static_cast<size_t>(x) * 3);
  }
  std::vector<uint8_t> rows;
  const int stride = ToPageFlipRows(full, 0, 0, full.Width(), full.Height(), rows);
  ClearIfSizeChanges(full.Width(), full.Height());
  putImage_(rows.data(), full.Width(), full.Height(), stride);
  // Blocks the caller for lineCodeMs while the code is displayed.
  SleepMs(lineCodeMs);
  clear_();
}

int PageFlipDisplay::ShowTwo(const Image& left, const Image& right, PutImagesFn put) {
  if (!Loaded() || !running_) return kEventNoDisplay;
  if (left.IsEmpty() || right.IsEmpty()) return kEventNoDisplay;
  // Both cut about their centres to the size they share.
  const int w = std::min(left.Width(), right.Width()), h = std::min(left.Height(), right.Height());
  std::vector<uint8_t> l, r;
  // A left picture 1000 wide beside a right one 800 wide is cut from column 100, the right from
  // column 0. Both share w, so one stride serves both.
  const int stride = ToPageFlipRows(left, (left.Width() - w) / 2, (left.Height() - h) / 2, w, h, l);
  ToPageFlipRows(right, (right.Width() - w) / 2, (right.Height() - h) / 2, w, h, r);
  ClearIfSizeChanges(w, h);
  if (!put(l.data(), r.data(), w, h, stride)) return kEventNoDisplay;
  return TranslatePageFlipEvent(getEvent_());
}

int PageFlipDisplay::PageFlipShowPair(const Image& left, const Image& right) {
  return ShowTwo(left, right, putImages_);
}

int PageFlipDisplay::PageFlipShowDual(const Image& left, const Image& right) {
  return ShowTwo(left, right, putImagesDual_);
}

// The fit mode and aspect are ignored; the method kept by the last Open picks the call.
int PageFlipDisplay::Show(const Image& first, const Image& second, int, float) {
  return method_ == kMethodDualOutput ? PageFlipShowDual(first, second) : PageFlipShowPair(first, second);
}

int PageFlipDisplay::Query() {
  if (!Loaded()) return kEventNoDisplay;
  return TranslatePageFlipEvent(getEvent_());
}

void PageFlipDisplay::Close(int lineCode) {
  if (!Loaded()) return;
  // The off code is ten times the activation code, so 3 shows 30. It needs a running display,
  // hence it precedes the close.
  if (running_ && lineCode != 0) ShowLineCode(lineCode * 10);
  displayClose_();
  running_ = false;
}

}  // namespace vist
