// The Display menu and Preview and Save's full-screen button show the pane
// pair on the chosen display until the viewer reacts.
#include <gtest/gtest.h>

#include "app/display.h"
#include "app/main_state.h"
#include "app/menus.h"
#include "app/previewsave.h"
#include "gui_fixture.h"
#include "stereo/catalogue.h"
#include "stereo/stereo.h"

namespace vist {
namespace {

using test::Gui;

class DisplayMenu : public Gui {
 protected:
  void SetUp() override {
    Gui::SetUp();
    AppDisplay().pollMs = 1;
    Main().left = test::MakeTexture(120, 80, 21);
    Main().right = test::MakeTexture(120, 80, 22);
  }
  // What the pane pair encodes to in layout `id`.
  static Image Encoded(int id) {
    Image out;
    float aspect = 0;
    EXPECT_TRUE(Encode3DImage(aspect, Main().left, out, nullptr, Main().right, id, false));
    return out;
  }
};

TEST_F(DisplayMenu, EveryItemShowsThePanePairUntilAKeyOrClick) {
  test::LogCapture log;
  // A passive layout: the encoded pair, scaled into a full-screen window;
  // Escape ends the view.
  display.PressKey(27, 2);
  gtk_menu_item_activate(GTK_MENU_ITEM(DisplayMenuItem(kColourAnaglyph)));
  EXPECT_TRUE(log.Contains("Asked to display with type 4\n"));
  EXPECT_TRUE(log.Contains("DisplayQuery got response: 7\n") || log.Contains("got response from image: 7\n"));
  ASSERT_EQ(display.frames.size(), 1u);
  Image expected;
  ASSERT_TRUE(expected.CreateRGB(1280, 1024));
  ASSERT_TRUE(expected.SetColour(0, 0, 0));
  // 120 x 80 shown 3:2 is limited by the width: zoom 1280 / 120, centred
  // down by (1024 - 853) / 2 = 85, its top row at 85 + 853, moved to 938.
  const float z = 1280.0f / 120.0f;
  DrawPixelsInMemory(expected, Encoded(kColourAnaglyph), Placement{z, z, 0, 938});
  EXPECT_TRUE(test::SameBytes(display.frames[0].left, expected));
  EXPECT_FALSE(AppDisplay().IsOpen());

  // An active type, ended by a click: the glasses' codes around the picture.
  display.frames.clear();
  display.Inject({DisplayInput::Mouse, kMouseLeft, true}, 14);
  gtk_menu_item_activate(GTK_MENU_ITEM(DisplayMenuItem(33)));
  EXPECT_TRUE(log.Contains("Asked to display with type 33\n"));
  EXPECT_EQ(display.frames.size(), 21u);
  EXPECT_EQ(display.calls.back(), "close code=2");
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(DisplayMenu, QuadBufferedWithoutAStereoVisualSaysSoAndTheProgramGoesOn) {
  display.stereoPossible = false;
  gtk_menu_item_activate(GTK_MENU_ITEM(DisplayMenuItem(30)));
  EXPECT_EQ(host.messages, std::vector<std::string>{"Unable to open display window."});
  display.PressKey('s', 1);
  gtk_menu_item_activate(GTK_MENU_ITEM(DisplayMenuItem(kParallel)));
  EXPECT_EQ(host.messages.size(), 1u);
  EXPECT_FALSE(AppDisplay().IsOpen());
}

TEST_F(DisplayMenu, PreviewFullScreenShowsTheSelectedFormat) {
  ShowPreviewSave();
  Settle();
  ASSERT_TRUE(PreviewValid());
  display.PressKey(27, 2);
  Click("cmdPSFullscreen");
  // "Colour Anaglyph" is selected when the window opens.
  ASSERT_FALSE(display.calls.empty());
  EXPECT_EQ(display.calls[0], "open method=1 code=0 full=1 window=1280x1024");
  EXPECT_EQ(display.calls[1], "show 120x80 fit=1");
  EXPECT_TRUE(test::SameBytes(AppDisplay().First(), Encoded(kColourAnaglyph)));
  EXPECT_FALSE(AppDisplay().IsOpen());
}

}  // namespace
}  // namespace vist
