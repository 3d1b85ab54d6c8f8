// The program shows the pane pair page-flipped through the Display menu,
// with the page-flip library it loads at start-up, until the viewer presses
// Escape.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/display.h"
#include "app/gui_fixture.h"
#include "app/main_state.h"
#include "app/menus.h"
#include "image/image.h"

namespace vist {
namespace {

using PageFlipProgram = test::Gui;

Image Flat(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  Image out;
  EXPECT_TRUE(out.CreateRGB(w, h));
  EXPECT_TRUE(out.SetColour(r, g, b));
  return out;
}

TEST_F(PageFlipProgram, TheDisplayMenuShowsThePairPageFlippedUntilEscape) {
  if (test::RunCommand("command -v xdotool >/dev/null && command -v import >/dev/null") != 0)
    GTEST_SKIP() << "xdotool or ImageMagick is not installed";
  test::LogCapture log;
  StartDisplay(nullptr);
  EXPECT_TRUE(log.Contains("DirectX DLL loaded correctly.\n")) << log.text;
  AppDisplay().pollMs = 20;
  Main().left = Flat(160, 120, 255, 0, 0);
  Main().right = Flat(160, 120, 0, 0, 255);
  const std::string shot = test::TempDir() + "/pageflip.png";
  // The screen while the pair is up, then Escape.
  ASSERT_EQ(test::RunCommand("(sleep 1.5; import -window root '" + shot +
                             "'; xdotool mousemove 640 500 key Escape) >/dev/null 2>&1 &"),
            0);
  gtk_menu_item_activate(GTK_MENU_ITEM(DisplayMenuItem(29)));  // "Page Flipped"
  EXPECT_TRUE(log.Contains("Asked to display with type 29\n"));
  EXPECT_TRUE(log.Contains("DisplayQuery got response: 7\n") || log.Contains("got response from image: 7\n"))
      << log.text;
  EXPECT_TRUE(host.messages.empty());
  EXPECT_FALSE(AppDisplay().IsOpen());
  // 160 x 120 is 4:3: on the 1280 x 1024 screen it fills the width, rows
  // 32 to 991; above and below stay black.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(shot.c_str(), nullptr);
  ASSERT_NE(pixbuf, nullptr) << shot;
  Image screen;
  screen.Adopt(pixbuf);
  ASSERT_EQ(screen.Width(), 1280);
  const uint8_t* centre = screen.Row(512) + 640 * screen.BytesPerPixel();
  const bool red = centre[0] > 200 && centre[1] < 50 && centre[2] < 50;
  const bool blue = centre[0] < 50 && centre[1] < 50 && centre[2] > 200;
  EXPECT_TRUE(red || blue) << int(centre[0]) << "," << int(centre[1]) << "," << int(centre[2]);
  const uint8_t* band = screen.Row(10) + 640 * screen.BytesPerPixel();
  EXPECT_EQ(band[0] + band[1] + band[2], 0);
  UnloadPageFlip();
}

}  // namespace
}  // namespace vist
