#include "steadyview/flipper.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace steadyview {

namespace {

using Clock = std::chrono::steady_clock;

// The period of the presenting loop where the driver does not wait for the
// refresh itself.
constexpr auto kFramePeriod = std::chrono::milliseconds(5);
// The other monitors are painted again at least this often (another window
// may have drawn over them).
constexpr auto kRepaintPeriod = std::chrono::milliseconds(250);

// Prints why the display cannot be made and answers it, for LastFailure.
std::string Report(const char* what) {
  std::printf("Steadyview: %s: %s\n", what, SDL_GetError());
  return std::string(what) + ": " + SDL_GetError();
}

int EventForKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_ESCAPE: return STEADYVIEW_EVENT_ESCAPE;
    case SDLK_LEFT:
    case SDLK_KP_4: return STEADYVIEW_EVENT_LEFT_ARROW;
    case SDLK_RIGHT:
    case SDLK_KP_6: return STEADYVIEW_EVENT_RIGHT_ARROW;
    case SDLK_s: return STEADYVIEW_EVENT_S_KEY;
    default: return STEADYVIEW_EVENT_NONE;
  }
}

int EventForButton(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return STEADYVIEW_EVENT_LEFT_BUTTON;
    case SDL_BUTTON_RIGHT: return STEADYVIEW_EVENT_RIGHT_BUTTON;
    case SDL_BUTTON_MIDDLE: return STEADYVIEW_EVENT_MIDDLE_BUTTON;
    default: return STEADYVIEW_EVENT_NONE;
  }
}

// Every monitor, the main one first.
std::vector<SDL_Rect> Monitors() {
  std::vector<SDL_Rect> out;
  const int displays = SDL_GetNumVideoDisplays();
  for (int i = 0; i < displays; ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(i, &r) == 0) out.push_back(r);
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (out.size() != 1 || driver == nullptr || std::string(driver) != "x11") return out;
  Display* x = XOpenDisplay(nullptr);
  if (x == nullptr) return out;
  int count = 0;
  XineramaScreenInfo* heads = XineramaIsActive(x) ? XineramaQueryScreens(x, &count) : nullptr;
  if (heads != nullptr && count > 1) {
    // The head at the display's origin is the main one; heads that start
    // there too (a head spanning all, mirrored heads) are not other monitors.
    int primary = -1;
    for (int i = 0; i < count; ++i)
      if (heads[i].x_org == out[0].x && heads[i].y_org == out[0].y &&
          (primary < 0 || heads[i].width * heads[i].height < heads[primary].width * heads[primary].height))
        primary = i;
    if (primary < 0) primary = 0;
    const XineramaScreenInfo& p = heads[primary];
    std::vector<SDL_Rect> found{{p.x_org, p.y_org, p.width, p.height}};
    for (int i = 0; i < count; ++i)
      if (heads[i].x_org != p.x_org || heads[i].y_org != p.y_org)
        found.push_back({heads[i].x_org, heads[i].y_org, heads[i].width, heads[i].height});
    if (found.size() > 1) out = found;
  }
  if (heads != nullptr) XFree(heads);
  XCloseDisplay(x);
  return out;
}

}  // namespace

void EventWord::Post(int code) {
  if (code == STEADYVIEW_EVENT_NONE) return;
  int current = value_.load();
  while (current != STEADYVIEW_EVENT_CLOSED && !value_.compare_exchange_weak(current, code)) {
  }
}

// One other monitor and the borderless window that covers it.
struct OtherMonitor {
  SDL_Rect bounds{};
  SDL_Window* window = nullptr;
};

struct FlipWindow::Screen {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* left = nullptr;
  SDL_Texture* right = nullptr;
  bool hasRight = false;
  bool videoUp = false;  // this launch started SDL's video
  bool ready = false;    // set up to the end: a display was shown
  bool showLeftNext = true;
  int lastEye = -1;  // 0 left, 1 right, -1 none or a single picture
  unsigned long uploaded = ~0ul;
  std::vector<OtherMonitor> others;
  unsigned long othersPainted = ~0ul;
  unsigned long monitorsAsked = ~0ul;
  Clock::time_point othersPaintedAt{};
};

namespace {

// Whether SDL's video was kept up after a display (for the process's life).
std::atomic<bool>& VideoKept() {
  static std::atomic<bool> kept{false};
  return kept;
}

}  // namespace

FlipWindow::~FlipWindow() { Close(); }

bool FlipWindow::Launch(const LaunchSettings& settings) {
  std::lock_guard<std::mutex> lock(launchMutex_);
  failure_.clear();
  if (running_.load()) {
    failure_ = "a display already runs";
    return false;
  }
  if (thread_.joinable()) thread_.join();  // a display the viewer closed
  if (!settings.desktopMode && (settings.width < 1 || settings.height < 1 || settings.width > kMaxSide ||
                                settings.height > kMaxSide)) {
    failure_ = "no picture area of " + std::to_string(settings.width) + "x" + std::to_string(settings.height) +
               " (1 to " + std::to_string(kMaxSide) + " a side)";
    return false;
  }
  settings_ = settings;
  ready_ = false;
  closeRequested_ = false;
  running_ = true;
  thread_ = std::thread([this] { Run(); });
  while (!ready_.load() && running_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!ready_.load()) {
    thread_.join();
    return false;
  }
  return true;
}

bool FlipWindow::Close() {
  std::lock_guard<std::mutex> lock(launchMutex_);
  const bool wasRunning = running_.load();
  closeRequested_ = true;
  while (running_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (thread_.joinable()) thread_.join();
  return wasRunning;
}

void FlipWindow::Run() {
  Screen screen;
  if (SetUp(screen)) {
    ready_ = true;
    events_.Reset();
    while (!closeRequested_.load()) {
      const Clock::time_point start = Clock::now();
      HandleInput(screen);
      if (closeRequested_.load()) break;
      PresentFrame(screen);
      PaintOtherMonitors(screen);
      const Clock::duration spent = Clock::now() - start;
      if (spent < kFramePeriod) std::this_thread::sleep_for(kFramePeriod - spent);
    }
  }
  TearDown(screen);
  // SDL keeps this thread's error text in storage of its own, which only
  // this call frees before the thread ends.
  SDL_TLSCleanup();
  events_.PostClosed();
  running_ = false;
}

bool FlipWindow::SetUp(Screen& s) {
  // The program owns its signals; the display must not minimise when the
  // viewer's focus goes to another window.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  // SDL's video, once it showed a display, stays up for the life of the
  // process (see TearDown): later launches find it ready.
  if (!VideoKept().load()) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      failure_ = Report("no video");
      return false;
    }
    s.videoUp = true;
  }
  // Without a display SDL falls back to drawing in memory: nobody would see
  // the pictures nor be able to end the view. Only asked for by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && (std::string(driver) == "offscreen" || std::string(driver) == "dummy") &&
      (wanted == nullptr || std::string(wanted) != driver)) {
    std::printf("Steadyview: no display to show on (video driver %s)\n", driver);
    failure_ = std::string("no display to show on (video driver ") + driver + ")";
    return false;
  }
  int width = settings_.width, height = settings_.height;
  if (settings_.desktopMode) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
      failure_ = Report("no desktop mode");
      return false;
    }
    width = mode.w;
    height = mode.h;
  }
  // The monitors: SDL's displays, or the X server's Xinerama heads where SDL
  // sees one display spanning several monitors. The first is the main one.
  const std::vector<SDL_Rect> monitors = Monitors();
  const bool ownHeads = SDL_GetNumVideoDisplays() < 2 && monitors.size() > 1;
  if (ownHeads && settings_.fullScreen) {
    // A borderless window over the main head: SDL's full screen would cover
    // every monitor.
    const SDL_Rect& main = monitors[0];
    s.window = SDL_CreateWindow("Steadyview", main.x, main.y, main.w, main.h, SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
  } else {
    const Uint32 flags =
        SDL_WINDOW_HIDDEN | (settings_.fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS : 0u);
    s.window = SDL_CreateWindow("Steadyview", SDL_WINDOWPOS_UNDEFINED_DISPLAY(0), SDL_WINDOWPOS_UNDEFINED_DISPLAY(0),
                                width, height, flags);
  }
  if (s.window == nullptr) {
    failure_ = Report("no window");
    return false;
  }
  s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (s.renderer == nullptr) s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
  if (s.renderer == nullptr) {
    failure_ = Report("no renderer");
    return false;
  }
  s.left = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
  s.right = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (s.left == nullptr || s.right == nullptr) {
    failure_ = Report("no surface");
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(surfaceMutex_);
    width_ = width;
    height_ = height;
    left_ = std::make_unique<Surface>(width, height);
    right_ = std::make_unique<Surface>(width, height);
    second_.reset();
    blanked_ = false;
    ++generation_;
    stats_ = SteadyviewStats{};
    stats_.displayWidth = width;
    stats_.displayHeight = height;
  }
  imagesReady_ = true;

  if (settings_.fullScreen) SDL_ShowCursor(SDL_DISABLE);
  SDL_ShowWindow(s.window);
  SDL_RaiseWindow(s.window);
  SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
  s.ready = true;
  return true;
}

void FlipWindow::TearDown(Screen& s) {
  ready_ = false;
  CloseOtherMonitors(s);
  if (s.left) SDL_DestroyTexture(s.left);
  if (s.right) SDL_DestroyTexture(s.right);
  if (s.renderer) SDL_DestroyRenderer(s.renderer);
  if (s.window) SDL_DestroyWindow(s.window);
  if (settings_.fullScreen && s.ready) SDL_ShowCursor(SDL_ENABLE);
  {
    std::lock_guard<std::mutex> lock(surfaceMutex_);
    left_.reset();
    right_.reset();
    second_.reset();
    ++generation_;
  }
  imagesReady_ = false;
  // A video start that showed a display is kept: quitting SDL's video
  // unloads the OpenGL driver, which costs the next launch its reload and
  // loses the driver's own allocations. One that failed is undone, so the
  // next launch tries afresh.
  if (s.videoUp) {
    if (s.ready) VideoKept().store(true);
    else SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  s = Screen{};
}

void FlipWindow::HandleInput(Screen& s) {
  const Uint32 mainId = SDL_GetWindowID(s.window);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        closeRequested_ = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.windowID == mainId && e.window.event == SDL_WINDOWEVENT_CLOSE) closeRequested_ = true;
        if (e.window.windowID != mainId && e.window.event == SDL_WINDOWEVENT_EXPOSED) s.othersPainted = ~0ul;
        break;
      case SDL_KEYDOWN:
        if (e.key.windowID == mainId) events_.Post(EventForKey(e.key.keysym.sym));
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.windowID == mainId) events_.Post(EventForButton(e.button.button));
        break;
      default:
        break;
    }
  }
}

void FlipWindow::PresentFrame(Screen& s) {
  if (!imagesReady_.load()) return;
  {
    std::lock_guard<std::mutex> lock(surfaceMutex_);
    if (s.uploaded != generation_) {
      if (left_) SDL_UpdateTexture(s.left, nullptr, left_->pixels.data(), left_->width * 4);
      if (right_) SDL_UpdateTexture(s.right, nullptr, right_->pixels.data(), right_->width * 4);
      s.hasRight = right_ != nullptr;
      s.uploaded = generation_;
    }
  }
  SDL_Texture* shown = s.left;
  int eye = -1;
  if (s.hasRight) {
    eye = s.showLeftNext ? 0 : 1;
    shown = s.showLeftNext ? s.left : s.right;
    s.showLeftNext = !s.showLeftNext;
  }
  SDL_RenderClear(s.renderer);
  SDL_RenderCopy(s.renderer, shown, nullptr, nullptr);
  SDL_RenderPresent(s.renderer);
  std::lock_guard<std::mutex> lock(surfaceMutex_);
  ++stats_.frames;
  if (eye < 0) {
    ++stats_.singleFrames;
  } else {
    ++(eye == 0 ? stats_.leftFrames : stats_.rightFrames);
    if (s.lastEye >= 0) ++(eye != s.lastEye ? stats_.eyeChanges : stats_.sameEyeRepeats);
  }
  s.lastEye = eye;
}

void FlipWindow::PaintOtherMonitors(Screen& s) {
  // Only while one picture is shown and there is a second one to show.
  std::unique_lock<std::mutex> lock(surfaceMutex_);
  if (s.hasRight || !second_) {
    lock.unlock();
    CloseOtherMonitors(s);
    return;
  }
  if (s.others.empty()) {
    // The monitors as they are now (one may have been plugged in since the
    // launch), asked once per change of the pictures.
    if (s.monitorsAsked == generation_) return;
    s.monitorsAsked = generation_;
    const std::vector<SDL_Rect> monitors = Monitors();
    for (size_t i = 1; i < monitors.size(); ++i) s.others.push_back(OtherMonitor{monitors[i], nullptr});
    if (s.others.empty()) return;
  }
  const Clock::time_point now = Clock::now();
  if (s.othersPainted == generation_ && now - s.othersPaintedAt < kRepaintPeriod) return;
  int painted = 0;
  for (OtherMonitor& m : s.others) {
    if (m.window == nullptr) {
      m.window = SDL_CreateWindow("Steadyview", m.bounds.x, m.bounds.y, m.bounds.w, m.bounds.h,
                                  SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR);
      if (m.window == nullptr) continue;
    }
    SDL_Surface* target = SDL_GetWindowSurface(m.window);
    if (target == nullptr) continue;
    Surface picture(target->w, target->h);
    if (!blanked_) DrawCentred(second_->view, picture);
    SDL_ConvertPixels(target->w, target->h, SDL_PIXELFORMAT_RGB888, picture.pixels.data(), target->w * 4,
                      target->format->format, target->pixels, target->pitch);
    SDL_UpdateWindowSurface(m.window);
    ++painted;
  }
  stats_.otherMonitors = painted;
  s.othersPainted = generation_;
  s.othersPaintedAt = now;
}

void FlipWindow::CloseOtherMonitors(Screen& s) {
  bool any = false;
  for (OtherMonitor& m : s.others) {
    if (m.window != nullptr) {
      SDL_DestroyWindow(m.window);
      any = true;
    }
  }
  s.others.clear();
  if (any) {
    std::lock_guard<std::mutex> lock(surfaceMutex_);
    stats_.otherMonitors = 0;
  }
  s.othersPainted = ~0ul;
}

bool FlipWindow::PutPictures(Put kind, const BitmapView& left, const BitmapView* right) {
  if (!ready_.load()) return false;
  imagesReady_ = false;
  {
    std::lock_guard<std::mutex> lock(surfaceMutex_);
    if (!left_) left_ = std::make_unique<Surface>(width_, height_);
    DrawScaledToFit(left, *left_);
    switch (kind) {
      case Put::Pair:
      case Put::PairKeepSecond:
        if (!right_) right_ = std::make_unique<Surface>(width_, height_);
        if (right != nullptr) DrawScaledToFit(*right, *right_);
        if (kind == Put::Pair) second_.reset();
        break;
      case Put::Single:
        right_.reset();
        second_.reset();
        break;
      case Put::Dual:
        right_.reset();
        if (right != nullptr) second_ = std::make_unique<OwnedBitmap>(*right);
        break;
    }
    blanked_ = false;
    ++generation_;
  }
  imagesReady_ = true;
  return true;
}

void FlipWindow::Clear() {
  if (!ready_.load()) return;
  imagesReady_ = false;
  {
    std::lock_guard<std::mutex> lock(surfaceMutex_);
    blanked_ = true;
    if (!left_) left_ = std::make_unique<Surface>(width_, height_);
    left_->FillBlack();
    right_.reset();
    ++generation_;
  }
  imagesReady_ = true;
}

bool FlipWindow::Stats(SteadyviewStats& out) {
  std::lock_guard<std::mutex> lock(surfaceMutex_);
  out = stats_;
  return running_.load();
}

bool FlipWindow::ReadSurface(int which, unsigned int* out, unsigned long words) {
  std::lock_guard<std::mutex> lock(surfaceMutex_);
  const Surface* s = which == 0 ? left_.get() : which == 1 ? right_.get() : nullptr;
  if (s == nullptr || out == nullptr || words < s->pixels.size()) return false;
  std::copy(s->pixels.begin(), s->pixels.end(), out);
  return true;
}

}  // namespace steadyview
