#include "app/display.h"

#include <memory>

#include "app/config_window.h"
#include "app/main_state.h"
#include "app/menus.h"
#include "display/gl_window.h"
#include "display/pageflip.h"

namespace vist {

namespace {

PageFlipDisplay g_pageFlip;
std::unique_ptr<DisplayDispatcher> g_display;

}  // namespace

void StartDisplay(DisplayBackend* standIn) {
  if (standIn != nullptr) {
    g_display = std::make_unique<DisplayDispatcher>(*standIn, *standIn);
  } else {
    DisplayBackend& gl = StartGlDisplay();
    if (!g_pageFlip.Loaded()) g_pageFlip.Load();
    g_display = std::make_unique<DisplayDispatcher>(gl, g_pageFlip);
    g_display->pageFlipResolution = [](int& width, int& height) {
      const Resolution r = PageFlipResolution();
      width = r.width;
      height = r.height;
    };
  }
  // Looks up the dispatcher at each command, so one installed by a later StartDisplay is used.
  SetDisplayCommand([](int id) { ShowPairUntilEvent(AppDisplay(), Main().right, Main().left, id); });
}

void UnloadPageFlip() { g_pageFlip.Unload(); }

DisplayDispatcher& AppDisplay() {
  if (!g_display) StartDisplay(nullptr);
  return *g_display;
}

}  // namespace vist
