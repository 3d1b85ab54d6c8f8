// The program's side of the page-flip display library (libsteadyview.so,
// loaded by name at start-up): display methods 3 (the pair alternating on
// one display) and 4 (left on the main monitor, right on the others). Turns
// pictures into the library's bottom-up BGR rows, shows the glasses' line
// codes through it and translates its event codes into `DisplayEvent`s.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/backend.h"
#include "platform/dynload.h"
#include "steadyview/steadyview.h"

namespace vist {

// The library's event code as a `DisplayEvent`.
int TranslatePageFlipEvent(int code);

// Bottom-up BGR rows (3 bytes a pixel, rows padded to 4 bytes) of the
// width x height area of `picture` at (x, y). Answers the row stride.
int ToPageFlipRows(const Image& picture, int x, int y, int width, int height, std::vector<uint8_t>& out);

class PageFlipDisplay final : public DisplayBackend {
 public:
  PageFlipDisplay() = default;
  ~PageFlipDisplay() override;

  // Loads the library and looks up its calls; a missing library or `Launch`
  // logs "Error accessing DirectX DLL.\n" and leaves methods 3 and 4 unusable.
  bool Load(const std::string& name = "Steadyview.dll");
  // Closes a display that is still up and unloads the library.
  void Unload();
  bool Loaded() const { return launch_ != nullptr; }

  // How long a glasses code stays on the display.
  int lineCodeMs = 1000;

  // DisplayBackend: Open is `PageFlipOpen`, Show `PageFlipShowPair` (method
  // 3) or `PageFlipShowDual` (method 4), Query `PageFlipQuery`, Close
  // `PageFlipClose`.
  void ScreenSize(int& width, int& height) override;
  Status Open(const DisplayOpenRequest& request) override;
  int Show(const Image& first, const Image& second, int fitMode, float aspect) override;
  int Query() override;
  void Close(int lineCode) override;

  int PageFlipShowPair(const Image& left, const Image& right);
  int PageFlipShowDual(const Image& left, const Image& right);

  // The size of the last picture handed over (0 x 0 before the first).
  int LastWidth() const { return lastWidth_; }
  int LastHeight() const { return lastHeight_; }
  // How often the display was cleared because a picture of another size came.
  int SizeClears() const { return sizeClears_; }

 private:
  int ShowTwo(const Image& left, const Image& right, PutImagesFn put);
  void ClearIfSizeChanges(int width, int height);
  void ShowLineCode(int code);

  DynLib library_;
  std::string loadFailure_;  // why the last Load failed
  const char* (*lastError_)() = nullptr;  // the library's Steadyview_LastError, when it has one
  LaunchFn launch_ = nullptr;
  Launch2Fn launch2_ = nullptr;
  PutImagesFn putImages_ = nullptr;
  PutImagesDualFn putImagesDual_ = nullptr;
  PutImageFn putImage_ = nullptr;
  GetEventFn getEvent_ = nullptr;
  DisplayCloseFn displayClose_ = nullptr;
  ClearFn clear_ = nullptr;

  int method_ = kMethodPageFlip;
  bool running_ = false;
  int launchWidth_ = 0, launchHeight_ = 0;
  int lastWidth_ = 0, lastHeight_ = 0;
  int sizeClears_ = 0;
};

}  // namespace vist
