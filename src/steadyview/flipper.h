// The one display of the library: its window on a display thread, the left
// and right surfaces, the second-monitor picture and the event word.
//
// Three parties meet here. The caller's thread draws pictures into the
// surfaces (Put*, Clear) and reads the event word; the display thread owns
// every window-system object: it sets the window up, uploads a surface when
// it has changed, presents left and right in turn (waiting for the refresh
// where the driver can), paints the other monitors, turns input into event
// codes and tears everything down. The surfaces are guarded by one mutex;
// `imagesReady_` is cleared while a Put or Clear changes them, and the
// display thread presents nothing meanwhile.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "steadyview/steadyview.h"
#include "steadyview/surface.h"

namespace steadyview {

// The event word: the latest input as an event code. A close (8) stays until
// it is read; input after it does not replace it.
class EventWord {
 public:
  void Post(int code);
  void PostClosed() { value_.store(STEADYVIEW_EVENT_CLOSED); }
  void Reset() { value_.store(STEADYVIEW_EVENT_NONE); }
  int Take() { return value_.exchange(STEADYVIEW_EVENT_NONE); }

 private:
  std::atomic<int> value_{STEADYVIEW_EVENT_NONE};
};

struct LaunchSettings {
  int width = 0, height = 0;
  bool fullScreen = true;
  bool desktopMode = false;  // Launch2: the size of the main monitor's desktop
};

class FlipWindow {
 public:
  FlipWindow() = default;
  ~FlipWindow();
  FlipWindow(const FlipWindow&) = delete;
  FlipWindow& operator=(const FlipWindow&) = delete;

  bool Launch(const LaunchSettings& settings);
  bool Close();
  bool Running() const { return running_.load(); }
  // Why the last Launch failed (read after it returned); empty when it did not.
  const std::string& LastFailure() const { return failure_; }

  // What the Put calls do to the surfaces (false when no display runs).
  enum class Put { Pair, PairKeepSecond, Single, Dual };
  bool PutPictures(Put kind, const BitmapView& left, const BitmapView* right);
  void Clear();

  EventWord& Events() { return events_; }
  bool Stats(SteadyviewStats& out);
  bool ReadSurface(int which, unsigned int* out, unsigned long words);

 private:
  struct Screen;  // the window-system objects, display thread only
  void Run();
  bool SetUp(Screen& screen);
  void TearDown(Screen& screen);
  void HandleInput(Screen& screen);
  void PresentFrame(Screen& screen);
  void PaintOtherMonitors(Screen& screen);
  void CloseOtherMonitors(Screen& screen);

  std::mutex launchMutex_;  // Launch and Close against each other
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> ready_{false};
  std::atomic<bool> closeRequested_{false};
  std::atomic<bool> imagesReady_{false};
  EventWord events_;
  LaunchSettings settings_;
  std::string failure_;  // written by Launch and the display thread before Launch returns

  // Guarded by surfaceMutex_.
  std::mutex surfaceMutex_;
  int width_ = 0, height_ = 0;
  std::unique_ptr<Surface> left_, right_;
  std::unique_ptr<OwnedBitmap> second_;
  bool blanked_ = false;
  unsigned long generation_ = 0;  // bumped by every change of the above
  SteadyviewStats stats_{};
};

}  // namespace steadyview
