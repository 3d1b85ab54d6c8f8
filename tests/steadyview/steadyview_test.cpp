// The page-flip display library through its exports (libsteadyview.so
// loaded by name, as the program loads it), on an X server of its own with
// room for two monitors, and a few of its parts from inside.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "display/dispatcher.h"
#include "display/pageflip.h"
#include "display/recording.h"
#include "image/image.h"
#include "platform/dynload.h"
#include "stereo/vuzix.h"
#include "support/fake_host.h"
#include "steadyview/flipper.h"
#include "steadyview/steadyview.h"
#include "steadyview/surface.h"
#include "support/fixtures.h"
#include "x_screen.h"

namespace vist {
namespace {

using steadyview::BitmapView;
using steadyview::Rect;

// ---------------------------------------------------------------------------
// The parts.

TEST(SteadyviewParts, PicturesFitTheDisplayOnTheRoundedRectangle) {
  struct Case {
    int W, H, bw, bh;
    Rect expected;
  };
  const Case cases[] = {
      {1280, 1024, 1920, 1080, {0, 152, 1280, 720}},   // wide picture on a 5:4 display
      {1920, 1080, 1024, 768, {240, 0, 1440, 1080}},   // 4:3 picture on a 16:9 display
      {1920, 1080, 1920, 1080, {0, 0, 1920, 1080}},    // same size
      {1280, 1024, 641, 480, {0, 33, 1280, 958}},      // width kept, height 958.5 cut to 958
      {1280, 1024, 100, 1000, {590, 0, 100, 1024}},    // tall: width 102.4 down to a multiple of 4
      {1280, 1024, 0, 10, {0, 0, 0, 0}},               // nothing to draw
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bw) + "x" + std::to_string(c.bh) + " on " + std::to_string(c.W));
    const Rect r = steadyview::FitRect(c.W, c.H, c.bw, c.bh);
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.width, c.expected.width);
    EXPECT_EQ(r.height, c.expected.height);
  }
}

TEST(SteadyviewParts, ThePixelSizeComesFromTheStride) {
  std::vector<unsigned char> bytes(4);
  struct Case {
    int width, stride, bytesPerPixel;  // 0: refused
  };
  const Case cases[] = {
      {641, 1924, 3},  // 24-bit rows padded to 4 bytes
      {641, 1923, 3},  // unpadded 24-bit
      {641, 2564, 4},  // 32-bit
      {4, 12, 3},      // 24-bit, padding not needed
      {2, 8, 3},       // 24-bit padded is as long as 32-bit: the padded reading wins
      {641, 1922, 0},  // too short
  };
  for (const Case& c : cases) {
    BitmapView v;
    EXPECT_EQ(steadyview::MakeBitmapView(bytes.data(), c.width, 1, c.stride, v), c.bytesPerPixel != 0) << c.stride;
    if (c.bytesPerPixel != 0) {
      EXPECT_EQ(v.bytesPerPixel, c.bytesPerPixel) << c.stride;
    }
  }
  BitmapView v;
  EXPECT_FALSE(steadyview::MakeBitmapView(nullptr, 1, 1, 4, v));
  EXPECT_FALSE(steadyview::MakeBitmapView(bytes.data(), 0, 1, 4, v));
  EXPECT_FALSE(steadyview::MakeBitmapView(bytes.data(), 1, steadyview::kMaxSide + 1, 4, v));
}

// Bottom-up BGR rows of a picture whose pixel (x, y), counted from the top,
// is colour(x, y) as 0xRRGGBB.
std::vector<unsigned char> BottomUp(int w, int h, int stride, int bytes, const std::function<uint32_t(int, int)>& colour) {
  std::vector<unsigned char> out(static_cast<size_t>(stride) * h, 0xEE);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = colour(x, y);
      unsigned char* p = &out[static_cast<size_t>(h - 1 - y) * stride + static_cast<size_t>(x) * bytes];
      p[0] = c & 0xFF;
      p[1] = (c >> 8) & 0xFF;
      p[2] = (c >> 16) & 0xFF;
    }
  return out;
}

TEST(SteadyviewParts, DrawingTurnsRowsUprightAndAveragesWhatItShrinks) {
  // Same size: every pixel lands where it was, top row first, padding unread.
  auto pattern = [](int x, int y) { return static_cast<uint32_t>((x * 40) << 16 | (y * 50) << 8 | (x + y)); };
  const int stride = (5 * 3 + 3) / 4 * 4;
  std::vector<unsigned char> rows = BottomUp(5, 4, stride, 3, pattern);
  BitmapView v;
  ASSERT_TRUE(steadyview::MakeBitmapView(rows.data(), 5, 4, stride, v));
  steadyview::Surface same(8, 4);
  std::fill(same.pixels.begin(), same.pixels.end(), 0x123456u);
  steadyview::DrawScaledToFit(v, same);  // a 4-wide rectangle at x = 2 (5 rounds down to 4)
  const Rect r = steadyview::FitRect(8, 4, 5, 4);
  ASSERT_EQ(r.width, 4);
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(same.pixels[static_cast<size_t>(y) * 8 + 0], 0x123456u) << "outside keeps what it had";
    EXPECT_EQ(same.pixels[static_cast<size_t>(y) * 8 + 7], 0x123456u);
  }
  // Halving a 2x2 checker of black and white gives grey.
  auto checker = [](int x, int y) { return ((x + y) % 2) ? 0xFFFFFFu : 0u; };
  std::vector<unsigned char> check = BottomUp(8, 8, 32, 4, checker);
  ASSERT_TRUE(steadyview::MakeBitmapView(check.data(), 8, 8, 32, v));
  steadyview::Surface half(4, 4);
  steadyview::DrawScaledToFit(v, half);
  for (uint32_t p : half.pixels) EXPECT_EQ(p, 0x808080u);
  // Natural size, centred: the top-left source pixel at the offset.
  std::vector<unsigned char> small = BottomUp(5, 4, stride, 3, pattern);
  ASSERT_TRUE(steadyview::MakeBitmapView(small.data(), 5, 4, stride, v));
  steadyview::Surface centred(9, 8);
  steadyview::DrawCentred(v, centred);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(centred.pixels[static_cast<size_t>(y + 2) * 9 + x + 2], pattern(x, y));
  EXPECT_EQ(centred.pixels[0], 0u);
}

TEST(SteadyviewParts, AnUnreadCloseIsNotReplacedByLaterInput) {
  steadyview::EventWord word;
  word.Post(STEADYVIEW_EVENT_S_KEY);
  word.Post(STEADYVIEW_EVENT_ESCAPE);  // the latest input wins
  EXPECT_EQ(word.Take(), STEADYVIEW_EVENT_ESCAPE);
  EXPECT_EQ(word.Take(), STEADYVIEW_EVENT_NONE);
  word.PostClosed();
  word.Post(STEADYVIEW_EVENT_LEFT_BUTTON);
  EXPECT_EQ(word.Take(), STEADYVIEW_EVENT_CLOSED);
  word.Post(STEADYVIEW_EVENT_LEFT_BUTTON);
  EXPECT_EQ(word.Take(), STEADYVIEW_EVENT_LEFT_BUTTON);
}

// ---------------------------------------------------------------------------
// The exports, on a private X server: one screen 2304 pixels wide that the
// tests split into two monitors (1280 x 1024 and 1024 x 768 beside it) when
// they need a second one.

constexpr int kScreenW = 2304, kScreenH = 1024;

struct Api {
  DynLib lib;
  LaunchFn Launch = nullptr;
  Launch2Fn Launch2 = nullptr;
  PutImageFn PutImage = nullptr;
  PutImagesFn PutImages = nullptr;
  PutImagesDualFn PutImagesDual = nullptr;
  PutBitmapsFn PutBitmaps = nullptr;
  GetEventFn GetEvent = nullptr;
  ClearFn Clear = nullptr;
  DisplayCloseFn DisplayClose = nullptr;
  Steadyview_GetStatsFn Stats = nullptr;
  Steadyview_ReadSurfaceFn ReadSurface = nullptr;

  Api() {
    if (!lib.Load("Steadyview.dll")) return;
    auto get = [this](auto& fn, const char* name) { fn = reinterpret_cast<std::decay_t<decltype(fn)>>(lib.Symbol(name)); };
    get(Launch, "Launch");
    get(Launch2, "Launch2");
    get(PutImage, "PutImage");
    get(PutImages, "PutImages");
    get(PutImagesDual, "PutImagesDual");
    get(PutBitmaps, "PutBitmaps");
    get(GetEvent, "GetEvent");
    get(Clear, "Clear");
    get(DisplayClose, "DisplayClose");
    get(Stats, "Steadyview_GetStats");
    get(ReadSurface, "Steadyview_ReadSurface");
  }
  bool Ready() const {
    return Launch && Launch2 && PutImage && PutImages && PutImagesDual && PutBitmaps && GetEvent && Clear &&
           DisplayClose && Stats && ReadSurface;
  }
};

// One X server for the whole program, started before the first test.
class XServer : public ::testing::Environment {
 public:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Well away from 0-3, whatever the test runner left open or closed.
    for (int& fd : fds) {
      const int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
      close(fd);
      fd = high;
    }
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // goes with the test, even when it crashes
      signal(SIGUSR1, SIG_DFL);          // no start-up signal to the test
      const int devnull = open("/dev/null", O_RDWR);
      dup2(devnull, 0);
      dup2(fds[1], 3);  // the copy has close-on-exec cleared
      // -noreset: a server that resets when its last client leaves writes its
      // number again, into a pipe nobody reads any more, and dies.
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-noreset", "-nolisten", "tcp", "-screen", "0", "2304x1024x24",
             nullptr);
      _exit(127);
    }
    close(fds[1]);
    // The number comes in two writes, the digits and then a newline: the
    // pipe stays open until both are read, or the server's second write fails.
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    display = ":" + number;
    setenv("DISPLAY", display.c_str(), 1);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  static std::string display;

 private:
  pid_t pid_ = 0;
};
std::string XServer::display;
::testing::Environment* const kXServer = ::testing::AddGlobalTestEnvironment(new XServer);

class Steadyview : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(api().Ready()) << api().lib.Error();
  }
  void TearDown() override {
    api().DisplayClose();
    api().GetEvent();
  }

  static Api& api() {
    static Api a;
    return a;
  }

  SteadyviewStats Stats() {
    SteadyviewStats s{};
    api().Stats(&s);
    return s;
  }
  // Waits (at most 10 s: the machine may be busy) until `done` holds.
  static bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 1000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }
  std::vector<unsigned> Surface(int which) {
    const SteadyviewStats s = Stats();
    std::vector<unsigned> out(static_cast<size_t>(s.displayWidth) * s.displayHeight);
    if (!api().ReadSurface(which, out.data(), out.size())) out.clear();
    return out;
  }
  // The screen's pixels in a rectangle, as 0xRRGGBB.
  std::vector<uint32_t> Screen(int x, int y, int w, int h) { return test::ScreenPixels(display_, x, y, w, h); }
  uint32_t ScreenPixel(int x, int y) {
    const std::vector<uint32_t> p = Screen(x, y, 1, 1);
    return p.empty() ? 0xDEADu : p[0];
  }
  // Splits the screen into two monitors side by side.
  void TwoMonitors() { ASSERT_TRUE(test::SplitIntoTwoMonitors(display_)); }
  static int Xdotool(const std::string& args) {
    return test::RunCommand("DISPLAY=" + display_ + " xdotool " + args + " >/dev/null 2>&1");
  }

  static inline const std::string& display_ = XServer::display;
};


// A picture of one colour as 24-bit bottom-up rows.
std::vector<unsigned char> Flat(int w, int h, uint32_t colour, int* stride) {
  *stride = (w * 3 + 3) / 4 * 4;
  return BottomUp(w, h, *stride, 3, [colour](int, int) { return colour; });
}

// The bounding rectangle of the pixels that are not black.
Rect Drawn(const std::vector<unsigned>& pixels, int w, int h) {
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (pixels[static_cast<size_t>(y) * w + x] != 0) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  if (x1 < 0) return Rect{};
  return Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

TEST_F(Steadyview, OneDisplayAtATimeAndACloseLeavesEightOnce) {
  EXPECT_FALSE(api().DisplayClose()) << "nothing runs";
  EXPECT_FALSE(api().Launch(0, 480, 0));
  EXPECT_FALSE(api().Launch(640, 20000, 1));
  ASSERT_TRUE(api().Launch(640, 480, 0));
  // What cannot be a picture is refused, not read.
  int rowBytes = 0;
  const std::vector<unsigned char> pixels = Flat(8, 8, 0x00FF00, &rowBytes);
  EXPECT_FALSE(api().PutImages(pixels.data(), nullptr, 8, 8, rowBytes));
  EXPECT_FALSE(api().PutImage(pixels.data(), 8, 8, 8 * 3 - 1));
  EXPECT_FALSE(api().PutImagesDual(pixels.data(), pixels.data(), -8, 8, rowBytes));
  EXPECT_FALSE(api().PutBitmaps(nullptr, nullptr));
  EXPECT_FALSE(api().Launch(800, 600, 1)) << "a second launch is refused";
  EXPECT_EQ(Stats().displayWidth, 640) << "and changes nothing";
  EXPECT_EQ(api().GetEvent(), 0);
  EXPECT_TRUE(api().DisplayClose());
  EXPECT_EQ(api().GetEvent(), STEADYVIEW_EVENT_CLOSED);
  EXPECT_EQ(api().GetEvent(), 0);
  EXPECT_FALSE(api().DisplayClose());
  int stride = 0;
  const std::vector<unsigned char> red = Flat(8, 8, 0xFF0000, &stride);
  EXPECT_FALSE(api().PutImages(red.data(), red.data(), 8, 8, stride)) << "no display, nothing taken";
  // Launch2 takes the desktop's size; a new launch after a close works.
  ASSERT_TRUE(api().Launch2());
  EXPECT_EQ(Stats().displayWidth, kScreenW);
  EXPECT_EQ(Stats().displayHeight, kScreenH);
  EXPECT_TRUE(api().DisplayClose());
}

TEST_F(Steadyview, PicturesAreScaledToFitWhenHandedOver) {
  ASSERT_TRUE(api().Launch(1280, 1024, 1));
  int stride = 0;
  const std::vector<unsigned char> red = Flat(1920, 1080, 0xFF0000, &stride),
                                   blue = Flat(1920, 1080, 0x0000FF, &stride);
  ASSERT_TRUE(api().PutImages(red.data(), blue.data(), 1920, 1080, stride));
  for (int eye : {0, 1}) {
    const std::vector<unsigned> s = Surface(eye);
    ASSERT_EQ(s.size(), 1280u * 1024u);
    const Rect r = Drawn(s, 1280, 1024);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 152);
    EXPECT_EQ(r.width, 1280);
    EXPECT_EQ(r.height, 720);
    EXPECT_EQ(s[500u * 1280 + 640], eye == 0 ? 0xFF0000u : 0x0000FFu);
  }
  // On the screen (the 1280-wide display stretched across the 2304-wide
  // screen, rows kept): black bands above and below, the pair between.
  ASSERT_TRUE(WaitFor([&] { return ScreenPixel(1000, 500) != 0; }));
  for (int y : {0, 151, 872, 1023}) EXPECT_EQ(ScreenPixel(1000, y), 0u) << y;
  for (int y : {152, 500, 871}) {
    const uint32_t p = ScreenPixel(1000, y);
    EXPECT_TRUE(p == 0xFF0000u || p == 0x0000FFu) << std::hex << p << " at " << std::dec << y;
  }
  // 24-bit rows of a picture 641 wide use the caller's padded stride.
  const std::vector<unsigned char> odd =
      BottomUp(641, 480, 1924, 3, [](int x, int) { return x < 320 ? 0x00FF00u : 0xFFFFFFu; });
  api().Clear();
  ASSERT_TRUE(api().PutImages(odd.data(), odd.data(), 641, 480, 1924));
  const std::vector<unsigned> s = Surface(0);
  EXPECT_EQ(s[500u * 1280 + 100], 0x00FF00u);
  EXPECT_EQ(s[500u * 1280 + 1200], 0xFFFFFFu);
  EXPECT_TRUE(api().DisplayClose());

  // A 4:3 picture on a 1920 x 1080 display (a window here: the screen is
  // smaller) fills its height at (240, 0).
  ASSERT_TRUE(api().Launch(1920, 1080, 0));
  const std::vector<unsigned char> green = Flat(1024, 768, 0x00FF00, &stride);
  api().PutImage(green.data(), 1024, 768, stride);
  const Rect r = Drawn(Surface(0), 1920, 1080);
  EXPECT_EQ(r.x, 240);
  EXPECT_EQ(r.y, 0);
  EXPECT_EQ(r.width, 1440);
  EXPECT_EQ(r.height, 1080);
  EXPECT_TRUE(Surface(1).empty()) << "one picture: the right surface is dropped";
}

TEST_F(Steadyview, APairAlternatesFrameByFrameAndOnePictureStays) {
  ASSERT_TRUE(api().Launch(320, 240, 0));
  int stride = 0;
  const std::vector<unsigned char> red = Flat(320, 240, 0xFF0000, &stride), blue = Flat(320, 240, 0x0000FF, &stride);
  ASSERT_TRUE(api().PutImages(red.data(), blue.data(), 320, 240, stride));
  const unsigned long before = Stats().frames;
  ASSERT_TRUE(WaitFor([&] { return Stats().frames >= before + 40; }));
  const SteadyviewStats pair = Stats();
  EXPECT_EQ(pair.sameEyeRepeats, 0u) << "never the same eye twice in a row";
  EXPECT_EQ(pair.eyeChanges + 1, pair.leftFrames + pair.rightFrames);
  EXPECT_LE(std::max(pair.leftFrames, pair.rightFrames) - std::min(pair.leftFrames, pair.rightFrames), 1u);
  EXPECT_EQ(pair.singleFrames, 0u);

  // PutImage: one picture, no alternation.
  api().PutImage(red.data(), 320, 240, stride);
  const SteadyviewStats taken = Stats();  // at most a frame of the pair still on its way
  ASSERT_TRUE(WaitFor([&] { return Stats().singleFrames >= taken.singleFrames + 20; }));
  const SteadyviewStats single = Stats();
  EXPECT_LE(single.leftFrames + single.rightFrames, taken.leftFrames + taken.rightFrames + 1);
  // PutBitmaps alternates again.
  const SteadyviewBitmap l{320, 240, stride, red.data()}, r{320, 240, stride, blue.data()};
  EXPECT_TRUE(api().PutBitmaps(&l, &r));
  ASSERT_TRUE(WaitFor([&] { return Stats().rightFrames >= single.rightFrames + 10; }));
  EXPECT_EQ(Stats().sameEyeRepeats, 0u);
}

TEST_F(Steadyview, KeysAndButtonsBecomeEventsReadOnce) {
  if (test::RunCommand("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
  ASSERT_TRUE(api().Launch(1280, 1024, 1));
  struct Case {
    const char* input;
    int event;
  };
  const Case cases[] = {
      {"key s", STEADYVIEW_EVENT_S_KEY},         {"key Escape", STEADYVIEW_EVENT_ESCAPE},
      {"key Left", STEADYVIEW_EVENT_LEFT_ARROW}, {"key Right", STEADYVIEW_EVENT_RIGHT_ARROW},
      {"click 1", STEADYVIEW_EVENT_LEFT_BUTTON}, {"click 2", STEADYVIEW_EVENT_MIDDLE_BUTTON},
      {"click 3", STEADYVIEW_EVENT_RIGHT_BUTTON},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ASSERT_EQ(Xdotool(std::string("mousemove 600 500 ") + c.input), 0);
    int got = 0;
    ASSERT_TRUE(WaitFor([&] { return (got = api().GetEvent()) != 0; }));
    EXPECT_EQ(got, c.event);
    EXPECT_EQ(api().GetEvent(), 0) << "read once";
  }
  // A key nobody asked for leaves nothing.
  ASSERT_EQ(Xdotool("key x"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(api().GetEvent(), 0);
}

TEST_F(Steadyview, TheSecondPictureGoesToTheOtherMonitorAndClearBlanksIt) {
  ASSERT_TRUE(api().Launch(1280, 1024, 1));
  TwoMonitors();  // after the launch: SDL's start-up probes the outputs afresh
  int stride = 0, rightStride = 0;
  const std::vector<unsigned char> left = Flat(320, 240, 0xFF0000, &stride);
  const std::vector<unsigned char> right = Flat(320, 240, 0x00FF00, &rightStride);
  ASSERT_TRUE(api().PutImagesDual(left.data(), right.data(), 320, 240, stride));
  ASSERT_TRUE(WaitFor([&] { return Stats().otherMonitors == 1 && ScreenPixel(1280 + 512, 384) == 0x00FF00u; }));
  // Natural size, centred on the 1024 x 768 monitor: (352, 264) to (671, 503).
  const std::vector<uint32_t> side = Screen(1280, 0, 1024, 768);
  ASSERT_EQ(side.size(), 1024u * 768u);
  std::vector<unsigned> asWords(side.begin(), side.end());
  const Rect r = Drawn(asWords, 1024, 768);
  EXPECT_EQ(r.x, 352);
  EXPECT_EQ(r.y, 264);
  EXPECT_EQ(r.width, 320);
  EXPECT_EQ(r.height, 240);
  // The main display shows the left picture alone: no more right frames
  // (before the pictures came, the two black surfaces of the launch flipped).
  const SteadyviewStats before = Stats();
  ASSERT_TRUE(WaitFor([&] { return Stats().singleFrames >= before.singleFrames + 5; }));
  EXPECT_EQ(Stats().rightFrames, before.rightFrames);
  EXPECT_TRUE(Surface(1).empty());

  // Clear: the other monitor goes black, the picture stays stored.
  api().Clear();
  ASSERT_TRUE(WaitFor([&] { return ScreenPixel(1280 + 512, 384) == 0u; }));
  EXPECT_EQ(Stats().otherMonitors, 1);
  const std::vector<unsigned> blank = Surface(0);
  EXPECT_EQ(Drawn(blank, 1280, 1024).width, 0) << "main display blank";

  // A pair takes the other monitor's window away; so does closing.
  ASSERT_TRUE(api().PutImagesDual(left.data(), right.data(), 320, 240, stride));
  ASSERT_TRUE(WaitFor([&] { return ScreenPixel(1280 + 512, 384) == 0x00FF00u; }));
  ASSERT_TRUE(api().PutImages(left.data(), right.data(), 320, 240, stride));
  ASSERT_TRUE(WaitFor([&] { return Stats().otherMonitors == 0; }));
  ASSERT_TRUE(api().PutImagesDual(left.data(), right.data(), 320, 240, stride));
  ASSERT_TRUE(WaitFor([&] { return Stats().otherMonitors == 1; }));
  EXPECT_TRUE(api().DisplayClose());
  EXPECT_EQ(ScreenPixel(1280 + 512, 384), 0u) << "the desktop is back";
}

// ---------------------------------------------------------------------------
// The program's binding over the same library.

TEST(PageFlipBinding, PicturesBecomeBottomUpBgrRowsAndEventsTheProgramsCodes) {
  Image picture;
  ASSERT_TRUE(picture.CreateRGB(3, 2));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      uint8_t* p = picture.Row(y) + x * 3;
      p[0] = static_cast<uint8_t>(10 * x + y);  // red
      p[1] = 100;
      p[2] = static_cast<uint8_t>(200 + x);     // blue
    }
  std::vector<uint8_t> rows;
  // The 2 x 2 area at (1, 0): rows of 6 bytes padded to 8, bottom row first.
  ASSERT_EQ(ToPageFlipRows(picture, 1, 0, 2, 2, rows), 8);
  const std::vector<uint8_t> expected = {201, 100, 11, 202, 100, 21, 0, 0,   // picture row 1
                                         201, 100, 10, 202, 100, 20, 0, 0};  // picture row 0
  EXPECT_EQ(rows, expected);
  const int table[][2] = {{0, kEventNone},        {1, kEventEscape},      {2, kEventLeftButton},
                          {3, kEventMiddleButton}, {4, kEventRightButton}, {5, kEventLeftArrow},
                          {6, kEventRightArrow},   {7, kEventSKey},        {8, kEventEscape}};
  for (const auto& row : table) EXPECT_EQ(TranslatePageFlipEvent(row[0]), row[1]) << row[0];
}

TEST(PageFlipBinding, AMissingLibraryOnlyDisablesThePageFlipDisplays) {
  test::LogCapture log;
  PageFlipDisplay missing;
  EXPECT_FALSE(missing.Load("NoSuchLibrary.dll"));
  EXPECT_TRUE(log.Contains("Error accessing DirectX DLL.\n")) << log.text;
  test::FakeHost host;
  RecordingDisplay gl(1280, 1024);
  DisplayDispatcher display(gl, missing);
  display.pollMs = 1;
  const Image l = test::MakeTexture(64, 48, 1), r = test::MakeTexture(64, 48, 2);
  for (int id : {29, 35, 36, 37}) EXPECT_EQ(ShowPairUntilEvent(display, r, l, id, 0), kEventNoDisplay) << id;
  EXPECT_EQ(host.messages, std::vector<std::string>(4, "Error accessing DirectX DLL."));
  EXPECT_EQ(missing.PageFlipShowPair(l, r), kEventNoDisplay);
  EXPECT_EQ(missing.Query(), kEventNoDisplay);
  missing.Close(3);  // nothing to close, nothing happens
}

class PageFlipOnScreen : public Steadyview {};

TEST_F(PageFlipOnScreen, ASizeChangeClearsFirstAndTheGlassesSeeTheirCodes) {
  PageFlipDisplay binding;
  ASSERT_TRUE(binding.Load());
  binding.lineCodeMs = 400;
  DisplayOpenRequest open;
  open.method = kMethodPageFlip;
  open.lineCode = 3;  // "eDimensional Page Flipped"
  open.width = 640;
  open.height = 480;
  // The on code, stretched across the top of a black picture, then cleared.
  auto showsCode = [](const std::vector<unsigned>& surface, const Image& code) {
    if (surface.size() != 640u * 480u) return false;
    for (int y = 0; y < code.Height(); ++y) {
      const uint8_t* c = code.Row(y);
      const unsigned rgb = static_cast<unsigned>(c[0]) << 16 | c[1] << 8 | c[2];
      if (surface[static_cast<size_t>(y) * 640] != rgb || surface[static_cast<size_t>(y) * 640 + 639] != rgb)
        return false;
    }
    return Drawn(surface, 640, 480).height <= code.Height();  // black below
  };
  auto watchFor = [&](const Image& code, bool& seen) {
    return std::thread([&] {
      for (int i = 0; i < 400 && !seen; ++i) {
        seen = showsCode(Surface(0), code);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  };
  Image on, off;
  ASSERT_TRUE(GenLineCode(3, on));
  ASSERT_TRUE(GenLineCode(30, off));
  bool sawOn = false;
  std::thread watchOpen = watchFor(on, sawOn);
  const Status opened = binding.Open(open);
  watchOpen.join();
  ASSERT_TRUE(opened.ok()) << opened.reason();
  EXPECT_TRUE(sawOn) << "the on code was never shown";
  EXPECT_EQ(Drawn(Surface(0), 640, 480).width, 0) << "cleared after the code";

  // Pairs: the first after the code has another size and clears; the same
  // size again does not; a pair of another size does. Different sizes are cut
  // about their centres to the size both share.
  const int clears = binding.SizeClears();
  const Image a = test::MakeTexture(320, 240, 5), b = test::MakeTexture(320, 240, 6);
  const Image big = test::MakeTexture(400, 300, 7);
  EXPECT_EQ(binding.PageFlipShowPair(a, b), kEventNone);
  EXPECT_EQ(binding.SizeClears(), clears + 1);
  EXPECT_EQ(binding.PageFlipShowPair(b, a), kEventNone);
  EXPECT_EQ(binding.SizeClears(), clears + 1);
  EXPECT_EQ(binding.PageFlipShowPair(big, a), kEventNone);
  EXPECT_EQ(binding.LastWidth(), 320);
  EXPECT_EQ(binding.SizeClears(), clears + 1) << "cut to 320 x 240: the same size";
  const Image wide = test::MakeTexture(500, 240, 8);
  EXPECT_EQ(binding.PageFlipShowPair(wide, big), kEventNone);
  EXPECT_EQ(binding.LastWidth(), 400);
  EXPECT_EQ(binding.LastHeight(), 240);
  EXPECT_EQ(binding.SizeClears(), clears + 2);

  // Method 4: the left picture alone on the main display, the right one kept
  // for the other monitors.
  EXPECT_EQ(binding.PageFlipShowDual(a, b), kEventNone);
  EXPECT_TRUE(Surface(1).empty());
  EXPECT_FALSE(Surface(0).empty());

  // Closing shows the off code (30) first.
  bool sawOff = false;
  std::thread watchClose = watchFor(off, sawOff);
  binding.Close(3);
  watchClose.join();
  EXPECT_TRUE(sawOff) << "the off code was never shown";
  EXPECT_EQ(api().GetEvent(), STEADYVIEW_EVENT_CLOSED);
}

TEST_F(PageFlipOnScreen, EscapeEndsTheDisplayMenusViewWithSeven) {
  if (test::RunCommand("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
  PageFlipDisplay binding;
  ASSERT_TRUE(binding.Load());
  RecordingDisplay gl(1280, 1024);
  DisplayDispatcher display(gl, binding);
  display.pollMs = 10;
  display.pageFlipResolution = [](int& w, int& h) {
    w = 1280;
    h = 1024;
  };
  test::FakeHost host;
  ASSERT_EQ(test::RunCommand("(sleep 1; DISPLAY=" + display_ +
                             " xdotool mousemove 600 500 key Escape) >/dev/null 2>&1 &"),
            0);
  const Image l = test::MakeTexture(160, 120, 3), r = test::MakeTexture(160, 120, 4);
  EXPECT_EQ(ShowPairUntilEvent(display, r, l, 29, 10000), kEventEscape);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_FALSE(display.IsOpen());
  EXPECT_EQ(binding.Query(), kEventEscape) << "the close is reported once";
  EXPECT_EQ(binding.Query(), kEventNone);
}

}  // namespace
}  // namespace vist
