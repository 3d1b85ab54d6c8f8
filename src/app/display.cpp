#include "app/display.h"

#include <memory>

#include "app/main_state.h"
#include "app/menus.h"
#include "display/gl_window.h"

namespace vist {

namespace {

// Until the page-flip library binding is built, methods 3 and 4 say so.
UnavailableDisplay g_noPageFlip(kPageFlipUnavailable);
std::unique_ptr<DisplayDispatcher> g_display;

}  // namespace

void StartDisplay(DisplayBackend* standIn) {
  if (standIn != nullptr)
    g_display = std::make_unique<DisplayDispatcher>(*standIn, *standIn);
  else
    g_display = std::make_unique<DisplayDispatcher>(StartGlDisplay(), g_noPageFlip);
  SetDisplayCommand([](int id) { ShowPairUntilEvent(AppDisplay(), Main().right, Main().left, id); });
}

DisplayDispatcher& AppDisplay() {
  if (!g_display) StartDisplay(nullptr);
  return *g_display;
}

}  // namespace vist
