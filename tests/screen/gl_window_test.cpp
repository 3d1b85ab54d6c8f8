// The real OpenGL window on its display thread, under Xvfb: what reaches
// the screen (these tests run alone: they look at the whole screen and type
// at it), the viewer's keys and clicks, and a quad-buffered request the
// driver cannot serve.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "display/dispatcher.h"
#include "display/gl_window.h"
#include "display/recording.h"
#include "platform/clock.h"
#include "stereo/catalogue.h"
#include "support/fake_host.h"
#include "support/fixtures.h"

namespace vist {
namespace {

// The whole screen as the X server holds it.
Image Screenshot() {
  Image shot;
  GdkWindow* root = gdk_get_default_root_window();
  int w = 0, h = 0;
  gdk_drawable_get_size(root, &w, &h);
  if (GdkPixbuf* pb = gdk_pixbuf_get_from_drawable(nullptr, root, nullptr, 0, 0, 0, 0, w, h)) shot.Adopt(pb);
  return shot;
}

// Pixels whose channels differ by more than 8 from the other picture.
long DifferentPixels(const Image& a, const Image& b) {
  long n = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      for (int c = 0; c < 3; ++c)
        if (std::abs(test::Px(a, x, y, c) - test::Px(b, x, y, c)) > 8) {
          ++n;
          break;
        }
  return n;
}

class GlWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::EnsureGtk()) << "needs a display (run under xvfb-run)";
    gl = &StartGlDisplay();
    ASSERT_TRUE(gl->Usable());
    gl->ScreenSize(screenW, screenH);
    ASSERT_GT(screenW, 0);
  }

  // Waits until the screen shows `expected` (at most 3 s), then answers
  // how many pixels still differ.
  long ScreenDiffersFrom(const Image& expected, long allowed) {
    long differ = -1;
    for (int i = 0; i < 30; ++i) {
      gl->WaitIdle();
      const Image shot = Screenshot();
      if (shot.Width() != expected.Width() || shot.Height() != expected.Height()) return -1;
      differ = DifferentPixels(shot, expected);
      if (differ <= allowed) break;
      SleepMs(100);
    }
    return differ;
  }

  test::FakeHost host;
  GlDisplay* gl = nullptr;
  int screenW = 0, screenH = 0;
  UnavailableDisplay noFlip{kPageFlipUnavailable};
  Image left = test::MakeTexture(160, 90, 11);
  Image right = test::MakeTexture(160, 90, 12);
};

TEST_F(GlWindow, TheScreenShowsTheEncodedPairWhereItIsDrawn) {
  DisplayDispatcher display(*gl, noFlip);
  RecordingDisplay memory(screenW, screenH);
  DisplayDispatcher inMemory(memory, memory);
  struct Case {
    int id, fitMode;
    double allowedShare;  // of the screen: scaled edges may round either way
  };
  // Natural size is exact; a picture scaled by 3.2 may differ on the rows
  // and columns where the zoom's block edges fall.
  for (const Case& c : {Case{kParallel, kFitNaturalWhenItFits, 0.0}, Case{kColourAnaglyph, kFitScale, 0.02}}) {
    SCOPED_TRACE(c.id);
    DisplayRequest request{&left, &right, false, false, c.fitMode};
    ASSERT_EQ(ShowOnDisplay(display, request, c.id), kEventNone);
    ASSERT_EQ(ShowOnDisplay(inMemory, request, c.id), kEventNone);
    ASSERT_EQ(memory.frames.size(), 1u);
    const long allowed = static_cast<long>(c.allowedShare * screenW * screenH);
    EXPECT_LE(ScreenDiffersFrom(memory.frames[0].left, allowed), allowed);
    CloseDisplay(display, c.id);
    CloseDisplay(inMemory, c.id);
    memory.frames.clear();
  }
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(GlWindow, GlassesCodeFillsTheTopRowsWhileTheWindowOpensAndTheCloseClearsTheScreen) {
  DisplayDispatcher display(*gl, noFlip);
  DisplayRequest request{&left, &right, false, false, kFitScale};
  const Image before = Screenshot();
  // The open shows code 2 for about a second while this thread waits in it;
  // another thread looks at the screen meanwhile.
  Image during;
  std::thread look([&during] {
    SleepMs(500);
    during = Screenshot();
  });
  ASSERT_EQ(ShowOnDisplay(display, request, 33), kEventNone);  // IO Glasses
  look.join();
  ASSERT_EQ(during.Width(), screenW);
  const char* rows = "rgrgrgrgggygygggkk";
  for (int y = 0; y < 24; ++y)
    for (int x : {0, screenW / 2, screenW - 1}) {
      const char k = y < 18 ? rows[y] : 'k';
      EXPECT_EQ(test::Px(during, x, y, 0), k == 'r' || k == 'y' ? 255 : 0) << x << "," << y;
      EXPECT_EQ(test::Px(during, x, y, 1), k == 'g' || k == 'y' ? 255 : 0) << x << "," << y;
      EXPECT_EQ(test::Px(during, x, y, 2), 0) << x << "," << y;
    }
  CloseDisplay(display, 33);
  // The window is gone: the screen is as it was.
  EXPECT_EQ(ScreenDiffersFrom(before, 0), 0);
}

TEST_F(GlWindow, QuadBufferedStereoThatTheDriverLacksFailsAndTheProgramGoesOn) {
  DisplayDispatcher display(*gl, noFlip);
  EXPECT_EQ(ShowPairUntilEvent(display, right, left, 30, 2000), kEventNoDisplay);
  EXPECT_EQ(host.messages, std::vector<std::string>{"Unable to open display window."});
  EXPECT_FALSE(display.IsOpen());
  // The same process still shows on a plain window.
  DisplayRequest request{&left, &right, false, false, kFitNaturalWhenItFits};
  EXPECT_EQ(ShowOnDisplay(display, request, kParallel), kEventNone);
  CloseDisplay(display, kParallel);
}

TEST_F(GlWindow, TheViewersKeyAndClickReachTheCaller) {
  if (test::RunCommand("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
  DisplayDispatcher display(*gl, noFlip);
  struct Case {
    const char* xdotool;
    int event;
  };
  for (const Case& c : {Case{"key Escape", kEventEscape}, Case{"mousemove 600 500 click 3", kEventRightButton},
                        Case{"key Right", kEventRightArrow}}) {
    SCOPED_TRACE(c.xdotool);
    // The input arrives while the caller waits in its polling loop.
    ASSERT_EQ(test::RunCommand(std::string("(sleep 0.4; xdotool ") + c.xdotool + ") >/dev/null 2>&1 &"), 0);
    EXPECT_EQ(ShowPairUntilEvent(display, right, left, kColourAnaglyph, 5000), c.event);
  }
}

}  // namespace
}  // namespace vist
