// The display dispatcher over the recording display: what every display type
// would draw, the glasses' codes, eye swaps, events and failures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/dispatcher.h"
#include "display/recording.h"
#include "stereo/catalogue.h"
#include "stereo/stereo.h"
#include "support/fake_host.h"
#include "support/fixtures.h"

namespace vist {
namespace {

using test::Px;
using test::SameBytes;

Image Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  return test::MakeImage(w, h, 3, [=](int, int, int c) { return c == 0 ? r : c == 1 ? g : b; });
}

// A black window of W x H with the activation rows across its top, built
// from the colour letters of the code (r, g, y, k).
Image LineCodeFrame(int W, int H, const char* rows) {
  Image f;
  EXPECT_TRUE(f.CreateRGB(W, H));
  EXPECT_TRUE(f.SetColour(0, 0, 0));
  for (int y = 0; rows[y] != '\0'; ++y)
    for (int x = 0; x < W; ++x) {
      f.Row(y)[x * 3 + 0] = rows[y] == 'r' || rows[y] == 'y' ? 255 : 0;
      f.Row(y)[x * 3 + 1] = rows[y] == 'g' || rows[y] == 'y' ? 255 : 0;
    }
  return f;
}

// A black window of W x H with `picture` drawn at `placement`.
Image PictureFrame(int W, int H, const Image& picture, const Placement& placement) {
  Image f;
  EXPECT_TRUE(f.CreateRGB(W, H));
  EXPECT_TRUE(f.SetColour(0, 0, 0));
  DrawPixelsInMemory(f, picture, placement);
  return f;
}

class Dispatcher : public ::testing::Test {
 protected:
  void SetUp() override { display.pollMs = 1; }

  test::FakeHost host;
  RecordingDisplay screen{1280, 1024};
  DisplayDispatcher display{screen, screen};
  Image left = test::MakeTexture(200, 100, 1);
  Image right = test::MakeTexture(200, 100, 2);
};

TEST_F(Dispatcher, PassiveLayoutIsEncodedAndScaledIntoAFullScreenWindow) {
  screen.PressKey(27, 2);
  EXPECT_EQ(ShowPairUntilEvent(display, right, left, kCrossEyed, 0), kEventEscape);
  EXPECT_EQ(screen.calls, (std::vector<std::string>{"open method=1 code=0 full=1 window=1280x1024",
                                                     "show 400x100 fit=1", "close code=0"}));
  // No glasses, so nothing but the picture was drawn: the 400 x 100
  // cross-eyed picture at zoom 3.2 (1280 / 400), (1024 - 320) / 2 = 352
  // above it, its top row at 352 + 320.
  float aspect = 0;
  Image crossed;
  ASSERT_TRUE(Encode3DImage(aspect, left, crossed, nullptr, right, kCrossEyed, false));
  ASSERT_EQ(screen.frames.size(), 1u);
  EXPECT_TRUE(SameBytes(screen.frames[0].left, PictureFrame(1280, 1024, crossed, Placement{3.2f, 3.2f, 0, 672})));
  EXPECT_FALSE(display.IsOpen());
  EXPECT_FALSE(screen.WindowOpen());
}

TEST_F(Dispatcher, WindowedTypesShowAPairThatFitsAtNaturalSizeElseScaleToTheScreen) {
  // Smaller than the screen: a window of the pair's own size, drawn 1:1,
  // one eye in each back buffer.
  screen.PressKey(27, 1);
  EXPECT_EQ(ShowPairUntilEvent(display, right, left, 31, 0), kEventEscape);
  EXPECT_EQ(screen.calls[0], "open method=2 code=0 full=0 window=200x100");
  ASSERT_EQ(screen.frames.size(), 1u);
  EXPECT_TRUE(SameBytes(screen.frames[0].left, left));
  EXPECT_TRUE(SameBytes(screen.frames[0].right, right));

  // Larger than the screen: the window is the screen and the pair is fitted
  // into it: 1400 x 1100 is limited by the width, zoom 1280 / 1400, centred
  // down by (1024 - 1005.7) / 2 = 9, its top row at 9 + 1005, moved to 1014.
  Image bigLeft = test::MakeTexture(1400, 1100, 3), bigRight = test::MakeTexture(1400, 1100, 4);
  screen.frames.clear();
  screen.calls.clear();
  screen.PressKey(27, 1);
  EXPECT_EQ(ShowPairUntilEvent(display, bigRight, bigLeft, 31, 0), kEventEscape);
  EXPECT_EQ(screen.calls[0], "open method=2 code=0 full=0 window=1280x1024");
  const float z = 1280.0f / 1400.0f;
  const Placement fitted{z, z, 0, 1014};
  ASSERT_EQ(screen.frames.size(), 1u);
  EXPECT_TRUE(SameBytes(screen.frames[0].left, PictureFrame(1280, 1024, bigLeft, fitted)));
  EXPECT_TRUE(SameBytes(screen.frames[0].right, PictureFrame(1280, 1024, bigRight, fitted)));
}

TEST_F(Dispatcher, GlassesSeeTheirCodeForTenFramesAtOpenAndTheOffCodeAtClose) {
  struct Case {
    int id;
    const char *on, *off;
  };
  const Case cases[] = {
      {33, "rgrgrgrgggygygggkk", "rgrgrgrgggygygkgkk"},  // IO Glasses: codes 2 and 20
      {28, "rrggyyyyrr", "rrggyyyykk"},                  // eDimensional Interlaced: 1 and 10
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    screen.frames.clear();
    DisplayRequest request{&left, &right, false, false, kFitScale};
    EXPECT_EQ(ShowOnDisplay(display, request, c.id), kEventNone);
    CloseDisplay(display, c.id);
    ASSERT_EQ(screen.frames.size(), 21u);
    const Image on = LineCodeFrame(1280, 1024, c.on), off = LineCodeFrame(1280, 1024, c.off);
    for (int i = 0; i < 10; ++i) {
      EXPECT_TRUE(SameBytes(screen.frames[i].left, on)) << "open pass " << i;
      EXPECT_TRUE(SameBytes(screen.frames[11 + i].left, off)) << "close pass " << i;
    }
    EXPECT_FALSE(SameBytes(screen.frames[10].left, on));  // the picture, between the codes
    EXPECT_FALSE(screen.WindowOpen());
  }
}

TEST_F(Dispatcher, ZalmanAndIZ3DExchangeTheEyesAndTheSwapFlagExchangesThemBack) {
  const Image red = Solid(64, 32, 255, 0, 0), blue = Solid(64, 32, 0, 0, 255);
  // Zalman: interlaced, the right eye (blue) on the even rows unless swapped back.
  for (bool swap : {false, true}) {
    SCOPED_TRACE(swap);
    DisplayRequest request{&red, &blue, false, swap, kFitScale};
    EXPECT_EQ(ShowOnDisplay(display, request, 34), kEventNone);
    const Image& shown = display.First();
    ASSERT_FALSE(shown.IsEmpty());
    EXPECT_EQ(Px(shown, 5, 0, 2), swap ? 0 : 255);
    EXPECT_EQ(Px(shown, 5, 0, 0), swap ? 255 : 0);
    EXPECT_EQ(Px(shown, 5, 1, 0), swap ? 0 : 255);
    CloseDisplay(display, 34);
  }
  // iZ3D: two outputs; the back picture is the share of the right eye in
  // the light, so black left and white right give 255 only when not exchanged.
  const Image black = Solid(64, 32, 0, 0, 0), white = Solid(64, 32, 255, 255, 255);
  for (bool swap : {false, true}) {
    SCOPED_TRACE(swap);
    screen.frames.clear();
    DisplayRequest request{&black, &white, false, swap, kFitScale};
    EXPECT_EQ(ShowOnDisplay(display, request, 35), kEventNone);
    ASSERT_EQ(screen.frames.size(), 1u);
    ASSERT_FALSE(screen.frames[0].right.IsEmpty());
    EXPECT_EQ(Px(screen.frames[0].right, 10, 10, 0), swap ? 255 : 0);
    CloseDisplay(display, 35);
  }
  EXPECT_EQ(screen.calls[screen.calls.size() - 3], "open method=4 code=0 resolution=1280x1024");
}

TEST_F(Dispatcher, KeysAndButtonsEndTheViewWithTheirCodes) {
  struct Case {
    DisplayInput input;
    int event;
  };
  const Case cases[] = {
      {{DisplayInput::Key, 27, true}, kEventEscape},
      {{DisplayInput::Key, 's', true}, kEventSKey},
      {{DisplayInput::Key, 'S', true}, kEventSKey},
      {{DisplayInput::Special, kSpecialLeftArrow, true}, kEventLeftArrow},
      {{DisplayInput::Special, kSpecialRightArrow, true}, kEventRightArrow},
      {{DisplayInput::Mouse, kMouseLeft, true}, kEventLeftButton},
      {{DisplayInput::Mouse, kMouseMiddle, true}, kEventMiddleButton},
      {{DisplayInput::Mouse, kMouseRight, true}, kEventRightButton},
      {{DisplayInput::Closed, 0, true}, kEventEscape},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    screen.Inject(c.input, 2);
    EXPECT_EQ(ShowPairUntilEvent(display, right, left, kColourAnaglyph, 0), c.event);
    EXPECT_FALSE(display.IsOpen());
  }
  // Other keys, releases and the up arrow mean nothing: the view goes on.
  screen.Inject({DisplayInput::Key, 'x', true}, 1);
  screen.Inject({DisplayInput::Mouse, kMouseLeft, false}, 0);
  screen.Inject({DisplayInput::Special, 101, true}, 0);
  screen.PressKey(27, 3);
  test::LogCapture log;
  EXPECT_EQ(ShowPairUntilEvent(display, right, left, kColourAnaglyph, 0), kEventEscape);
  EXPECT_TRUE(log.Contains("got response from image: 0\n"));
  EXPECT_TRUE(log.Contains("DisplayQuery got response: 7\n"));
}

TEST_F(Dispatcher, AViewerClosedWindowKeepsAnsweringClosedAndNothingIsOpenAfterwards) {
  test::LogCapture log;
  EXPECT_EQ(DisplayQuery(display, kColourAnaglyph), kEventNoDisplay);
  EXPECT_TRUE(log.Contains("DisplayQuery got response: 8\n"));

  DisplayRequest request{&left, &right, false, false, kFitScale};
  EXPECT_EQ(ShowOnDisplay(display, request, 28), kEventNone);
  screen.Inject({DisplayInput::Closed, 0, true}, 0);
  EXPECT_EQ(DisplayQuery(display, 28), kEventEscape);
  EXPECT_EQ(DisplayQuery(display, 28), kEventEscape);
  EXPECT_EQ(ShowOnDisplay(display, request, 28), kEventEscape);  // a player feeding frames stops too
  const size_t frames = screen.frames.size();
  CloseDisplay(display, 28);
  EXPECT_EQ(screen.frames.size(), frames);  // no off code on a window that is gone
  EXPECT_EQ(DisplayQuery(display, 28), kEventNoDisplay);
}

TEST_F(Dispatcher, ShowingOnAnotherIdClosesTheDisplayThatIsOpen) {
  DisplayRequest request{&left, &right, false, false, kFitScale};
  ShowOnDisplay(display, request, 33);
  ShowOnDisplay(display, request, kColourAnaglyph);
  EXPECT_EQ(display.OpenID(), kColourAnaglyph);
  EXPECT_EQ(screen.calls, (std::vector<std::string>{"open method=1 code=2 full=1 window=1280x1024",
                                                     "show 200x100 fit=1", "close code=2",
                                                     "open method=1 code=0 full=1 window=1280x1024",
                                                     "show 200x100 fit=1"}));
  CloseDisplay(display, kColourAnaglyph);
}

TEST_F(Dispatcher, QuadBufferedRightEyeOfAnotherSizeIsScaledToTheLeftEye) {
  const Image small = test::MakeTexture(100, 50, 7);
  EXPECT_EQ(displayImage(display, 30, left, small, kFitNaturalWhenItFits, 2.0f), kEventNone);
  Image scaled;
  ASSERT_TRUE(scaled.CopyFrom(small));
  ASSERT_TRUE(scaled.Scale(200, 100, false));
  const Placement centred{1, 1, (1280 - 200) / 2, (1024 - 100) / 2 + 100};
  ASSERT_EQ(screen.frames.size(), 1u);
  EXPECT_TRUE(SameBytes(screen.frames[0].left, PictureFrame(1280, 1024, left, centred)));
  EXPECT_TRUE(SameBytes(screen.frames[0].right, PictureFrame(1280, 1024, scaled, centred)));
  CloseDisplay(display, 30);
}

TEST_F(Dispatcher, FailuresAnswer8WithTheirReasonAndLeaveNothingOpen) {
  // No quad-buffered visual (as under Xvfb): the window's message, and the
  // program goes on to show on another display.
  screen.stereoPossible = false;
  EXPECT_EQ(ShowPairUntilEvent(display, right, left, 30, 0), kEventNoDisplay);
  EXPECT_EQ(host.messages, std::vector<std::string>{"Unable to open display window."});
  EXPECT_EQ(display.LastFailure().reason(), "Unable to open display window.");
  EXPECT_FALSE(display.IsOpen());
  EXPECT_EQ(DisplayQuery(display, 30), kEventNoDisplay);
  screen.PressKey(27, 1);
  EXPECT_EQ(ShowPairUntilEvent(display, right, left, kColourAnaglyph, 0), kEventEscape);
  EXPECT_TRUE(display.LastFailure().ok());

  // A pair that cannot be encoded opens nothing.
  host.messages.clear();
  screen.calls.clear();
  Image empty;
  DisplayRequest request{&left, &empty, false, false, kFitScale};
  EXPECT_EQ(ShowOnDisplay(display, request, kColourAnaglyph), kEventNoDisplay);
  EXPECT_TRUE(screen.calls.empty());
  EXPECT_EQ(host.messages.size(), 1u);
  EXPECT_FALSE(display.IsOpen());

  // The page-flip methods until their library is bound.
  host.messages.clear();
  UnavailableDisplay none(kPageFlipUnavailable);
  DisplayDispatcher noFlip(screen, none);
  for (int id : {29, 35, 36, 37}) EXPECT_EQ(ShowPairUntilEvent(noFlip, right, left, id, 0), kEventNoDisplay) << id;
  EXPECT_EQ(host.messages, std::vector<std::string>(4, kPageFlipUnavailable));
}

TEST_F(Dispatcher, ATimeoutEndsAViewNobodyReactsTo) {
  EXPECT_EQ(ShowPairUntilEvent(display, right, left, kColourAnaglyph, 30), kEventNone);
  EXPECT_FALSE(display.IsOpen());
  EXPECT_EQ(screen.calls.back(), "close code=0");
}

}  // namespace
}  // namespace vist
