#include "display/gl_window.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <X11/Xlib.h>
// Xlib names its return codes Status; ours is a class.
#undef Status

#include <algorithm>
#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <mutex>
#include <thread>

#include "display/stereo_window.h"
#include "platform/clock.h"
#include "platform/log.h"

namespace vist {

namespace {

// freeglut reports a fatal error through its error function and, without
// one, ends the process. Ours jumps back out of a guarded call instead, so a
// window that cannot be made is a failure, never an exit. Unguarded errors
// are only logged: freeglut then goes on as it does for any error function.
thread_local std::jmp_buf* g_glutGuard = nullptr;
// The last fatal error freeglut reported on this thread: the cause of a
// guarded call that failed.
thread_local char g_glutError[512] = "";

void OnGlutError(const char* fmt, va_list ap) {
  char text[512];
  std::vsnprintf(text, sizeof text, fmt, ap);
  Log("freeglut error: %s\n", text);
  std::snprintf(g_glutError, sizeof g_glutError, "%s", text);
  if (g_glutGuard != nullptr) std::longjmp(*g_glutGuard, 1);
}

void OnGlutWarning(const char* fmt, va_list ap) {
  char text[512];
  std::vsnprintf(text, sizeof text, fmt, ap);
  Log("freeglut: %s\n", text);
}

// Runs fn(arg) with freeglut's fatal errors turned into false. Nothing with
// a destructor may live in the frames a jump leaves, so the calls it guards
// are plain functions over plain records.
bool GlutGuarded(void (*fn)(void*), void* arg) {
  std::jmp_buf here;
  std::jmp_buf* volatile outer = g_glutGuard;
  if (setjmp(here) != 0) {
    g_glutGuard = outer;
    return false;
  }
  g_glutGuard = &here;
  fn(arg);
  g_glutGuard = outer;
  return true;
}

// The OpenGL vendor library and driver are loaded by name when the first
// window is made. The display thread is never stopped, so they must stay
// loaded until the process is gone: unloading them at exit would pull code
// from under a thread that may still be inside it.
void KeepGlDriverLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const char* name = info->dlpi_name;
        if (name != nullptr && (std::strstr(name, "/dri/") != nullptr || std::strstr(name, "libGLX_") != nullptr))
          dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

class GlutSurface;
GlutSurface* g_surface = nullptr;  // the one GLUT window of the process (display thread only)

class GlutSurface final : public WindowSurface {
 public:
  int ScreenWidth() override { return screenW; }
  int ScreenHeight() override { return screenH; }

  std::string CreateFailure() const override { return createFailure; }

  bool Create(int width, int height, bool fullScreen, bool stereo) override {
    createFailure.clear();
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | (stereo ? GLUT_STEREO : 0u));
    // freeglut ends the process when asked for a visual the driver lacks:
    // ask first (Mesa under Xvfb has no quad-buffered visual).
    if (!glutGet(GLUT_DISPLAY_MODE_POSSIBLE)) {
      createFailure = std::string("the OpenGL driver offers no ") +
                      (stereo ? "quad-buffered stereo" : "double-buffered RGB") + " window";
      Log("The OpenGL driver offers no %s window.\n", stereo ? "quad-buffered stereo" : "double-buffered RGB");
      return false;
    }
    // Without a window manager a full-screen request changes nothing, so a
    // full-screen window starts at the size of the screen.
    if (fullScreen) {
      width = screenW;
      height = screenH;
    }
    glutInitWindowPosition(0, 0);
    glutInitWindowSize(std::max(width, 1), std::max(height, 1));
    struct Args {
      int id;
    } args{0};
    g_glutError[0] = '\0';
    if (!GlutGuarded([](void* a) { static_cast<Args*>(a)->id = glutCreateWindow("Vistereon OpenGL"); }, &args) ||
        args.id <= 0) {
      createFailure = g_glutError[0] ? std::string("freeglut: ") + g_glutError : "freeglut made no window";
      return false;
    }
    windowId = args.id;
    KeepGlDriverLoaded();
    if (fullScreen) {
      glutFullScreen();
      glutSetCursor(GLUT_CURSOR_NONE);
    }
    glutDisplayFunc([] {});
    glutReshapeFunc(OnReshape);
    glutKeyboardFunc([](unsigned char key, int, int) { Deliver({DisplayInput::Key, key, true}); });
    glutSpecialFunc([](int key, int, int) { Deliver({DisplayInput::Special, key, true}); });
    glutMouseFunc([](int button, int state, int, int) { Deliver({DisplayInput::Mouse, button, state == GLUT_DOWN}); });
    glutCloseFunc(OnClose);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glShadeModel(GL_SMOOTH);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    Reshape(width, height);
    return true;
  }

  bool Exists() override { return windowId != 0; }

  void Destroy() override {
    if (windowId == 0) return;
    const int id = windowId;
    windowId = 0;  // the close callback of this window is ours, not the viewer's
    glutDestroyWindow(id);
    destroyed_ = true;
  }

  void Clear() override {
    glDrawBuffer(GL_BACK);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
  }

  void DrawPixels(Eye eye, const Image& picture, const Placement& placement) override {
    if (picture.IsEmpty()) return;
    const int bpp = picture.BytesPerPixel();
    // Rows padded to four bytes, as pictures are made; anything else is
    // copied into that form first.
    const Image* rows = &picture;
    Image packed;
    if (picture.RowStride() != ((picture.Width() * bpp + 3) & ~3)) {
      if (!packed.CreateCompatible(picture, picture.Width(), picture.Height()) ||
          !Image::CopyArea(picture, 0, 0, picture.Width(), picture.Height(), packed, 0, 0))
        return;
      rows = &packed;
    }
    glDrawBuffer(eye == Eye::Both ? GL_BACK : eye == Eye::Left ? GL_BACK_LEFT : GL_BACK_RIGHT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelZoom(placement.zoomX, -placement.zoomY);
    // A window position is never clipped away, unlike a raster position
    // left of or above the window.
    glWindowPos2i(placement.rasterX, placement.rasterY);
    glDrawPixels(rows->Width(), rows->Height(), bpp == 4 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, rows->Pixels());
  }

  void SwapBuffers() override { glutSwapBuffers(); }
  void PumpEvents() override {
    glutMainLoopEvent();
    // freeglut destroys a window at the end of a pump and sends nothing to
    // the server until the next one, which would leave it on the screen
    // while the thread idles.
    if (destroyed_) {
      destroyed_ = false;
      glutMainLoopEvent();
    }
  }
  void Sleep(int ms) override { SleepMs(ms); }

  int screenW = 0, screenH = 0;
  int windowId = 0;
  std::string createFailure;  // why the last Create failed

 private:
  bool destroyed_ = false;
  static void OnReshape(int w, int h) {
    h = std::max(h, 1);
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    if (g_surface != nullptr && g_surface->window != nullptr) g_surface->window->Reshape(w, h);
  }
  static void Deliver(const DisplayInput& input) {
    SleepMs(100);
    if (g_surface != nullptr && g_surface->window != nullptr) g_surface->window->Input(input);
  }
  static void OnClose() {
    if (g_surface == nullptr || g_surface->windowId == 0 || glutGetWindow() != g_surface->windowId) return;
    Log("Display window closed by the viewer.\n");
    g_surface->windowId = 0;
    if (g_surface->window != nullptr) g_surface->window->Closed();
  }
  void Reshape(int w, int h) {
    if (window != nullptr) window->Reshape(w, h);
  }
};

}  // namespace

struct GlDisplay::State {
  std::atomic<int> command{0};
  std::atomic<bool> busy{false};
  std::atomic<bool> ready{false};
  std::atomic<bool> usable{false};
  std::atomic<int> screenW{0}, screenH{0};
  std::mutex handOver;
  // Written by the caller before it posts a command, read by the thread.
  int kind = kWindowOpen;
  int code = 0;
  bool fullScreen = true;
  bool stereo = false;
  int fitMode = kFitScale;
  float aspect = 1.0f;
  // Written by the thread before it clears command 1.
  Status result;
  // Why the thread could not start GLUT (set before `ready`).
  std::string unusable;
  GlutSurface surface;
  StereoWindow window{surface};
};

namespace {

bool InitGlut(GlDisplay::State& s) {
  Display* x = XOpenDisplay(nullptr);
  if (x == nullptr) {
    const char* name = std::getenv("DISPLAY");
    Log("OpenGL: no X display to open windows on (DISPLAY=%s).\n", name ? name : "");
    s.unusable = name == nullptr || *name == '\0' ? "no X display (DISPLAY is empty)"
                                                  : std::string("cannot open the X display ") + name;
    return false;
  }
  glutInitErrorFunc(OnGlutError);
  glutInitWarningFunc(OnGlutWarning);
  if (!GlutGuarded(
          [](void*) {
            static char name[] = "vistereon";
            static char* argv[] = {name, nullptr};
            int argc = 1;
            glutInit(&argc, argv);
          },
          nullptr)) {
    XCloseDisplay(x);
    s.unusable = g_glutError[0] ? std::string("freeglut could not start: ") + g_glutError : "freeglut could not start";
    return false;
  }
  XCloseDisplay(x);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
  glutInitWindowPosition(0, 0);
  // Closing the window must not end the program.
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
  s.surface.screenW = glutGet(GLUT_SCREEN_WIDTH);
  s.surface.screenH = glutGet(GLUT_SCREEN_HEIGHT);
  s.screenW = s.surface.screenW;
  s.screenH = s.surface.screenH;
  g_surface = &s.surface;
  Log("OpenGL thread created successfully.\n");
  return true;
}

void DisplayThread(GlDisplay::State* s) {
  s->usable = InitGlut(*s);
  s->ready = true;
  for (;;) {
    const int c = s->command.load();
    if (c == 1) {
      if (!s->usable)
        s->result = s->kind == kWindowOpen ? Status::Error("Unable to open display window.").WithDetail(s->unusable)
                                           : Status::Ok();
      else
        s->result = s->window.OpenClose(s->kind, s->code, s->fullScreen, s->stereo);
      int expected = 1;
      s->command.compare_exchange_strong(expected, 0);
    } else if (c == 2 || c == 3) {
      {
        std::lock_guard<std::mutex> lock(s->handOver);
        s->busy = true;
        if (s->usable) {
          if (c == 2) s->window.Draw(s->fitMode, s->aspect);
          s->window.Pump();
        }
        s->busy = false;
      }
      // A draw posted while a pump ran stays in the slot.
      int expected = c;
      s->command.compare_exchange_strong(expected, 0);
    }
    SleepMs(1);
  }
}

}  // namespace

GlDisplay::GlDisplay() : s_(new State) {}

GlDisplay& StartGlDisplay() {
  // The thread and its display live as long as the process; neither is
  // ever destroyed, so nothing tears them down under a running thread.
  static GlDisplay* display = [] {
    GlDisplay* d = new GlDisplay;
    std::thread(DisplayThread, d->s_).detach();
    // Give the thread time to bring GLUT up before anyone asks it to draw.
    for (int i = 0; i < 5000 && !d->s_->ready; ++i) SleepMs(1);
    return d;
  }();
  return *display;
}

bool GlDisplay::Usable() const { return s_->ready && s_->usable; }

Status GlDisplay::Availability() const {
  if (!s_->ready) return Status::Error("Unable to open display window.").WithDetail("the display thread did not start");
  if (!s_->usable) return Status::Error("Unable to open display window.").WithDetail(s_->unusable);
  return Status::Ok();
}

void GlDisplay::ScreenSize(int& width, int& height) {
  width = s_->screenW;
  height = s_->screenH;
}

namespace {

// Posts command 1 when the slot is free and waits until the thread is done.
void Handshake(GlDisplay::State& s) {
  for (int expected = 0; !s.command.compare_exchange_weak(expected, 1); expected = 0) SleepMs(1);
  while (s.command.load() != 0) SleepMs(1);
}

}  // namespace

Status GlDisplay::Open(const DisplayOpenRequest& request) {
  if (Status available = Availability(); !available) return available;
  while (s_->command.load() != 0) SleepMs(1);
  {
    std::lock_guard<std::mutex> lock(s_->handOver);
    if (request.first == nullptr || !s_->window.eye.CopyFrom(*request.first))
      return Status::Error("There is no picture to show.");
    s_->window.rightEye.Release();
  }
  s_->kind = kWindowOpen;
  s_->code = request.lineCode;
  s_->fullScreen = request.fullScreen;
  s_->stereo = request.method == kMethodGlQuadBuffer;
  Handshake(*s_);
  return s_->result;
}

void GlDisplay::Close(int lineCode) {
  if (!s_->ready) return;
  s_->kind = kWindowClose;
  s_->code = lineCode;
  Handshake(*s_);
}

int GlDisplay::Show(const Image& first, const Image& second, int fitMode, float aspect) {
  std::unique_lock<std::mutex> lock(s_->handOver, std::try_to_lock);
  if (!lock.owns_lock() || s_->busy) {
    Log("OpenGL: image arrived too soon!\n");
  } else {
    s_->fitMode = fitMode;
    s_->aspect = aspect;
    s_->window.eye.CopyFrom(first);
    if (s_->stereo) s_->window.rightEye.CopyFrom(second);
    s_->command.store(2);
  }
  return s_->window.TakeEvent();
}

int GlDisplay::Query() {
  int expected = 0;
  if (!s_->busy) s_->command.compare_exchange_strong(expected, 3);
  return s_->window.TakeEvent();
}

void GlDisplay::WaitIdle() {
  while (s_->command.load() != 0) SleepMs(1);
}

}  // namespace vist
