/*
 * Reduces window input to one event code and gives such codes printable names. No state is kept
 * here: the caller holds the current event, passes it in with the next input and stores what comes
 * back.
 */
#include "display/display_events.h"

#include "platform/log.h"

namespace vist {

int EventForInput(const DisplayInput& input, int current) {
  switch (input.kind) {
    case DisplayInput::Mouse:
      // A release keeps the event its press left; otherwise one click could be reported again
      // after the caller had taken it.
      if (!input.pressed) return current;
      switch (input.code) {
        case kMouseLeft:
          Log("Left click\n");
          return kEventLeftButton;
        case kMouseMiddle:
          return kEventMiddleButton;
        case kMouseRight:
          return kEventRightButton;
        default:
          return kEventNone;  // wheel and extra buttons clear what was there
      }
    case DisplayInput::Key:
      if (input.code == 27) return kEventEscape;
      if (input.code == 'S' || input.code == 's') return kEventSKey;
      return current;
    case DisplayInput::Special:
      if (input.code == kSpecialLeftArrow) return kEventLeftArrow;
      if (input.code == kSpecialRightArrow) return kEventRightArrow;
      return current;
    case DisplayInput::Closed:
      return kEventEscape;
  }
  return current;
}

const char* DisplayEventName(int event) {
  static const char* const kNames[] = {"none",        "left button", "middle button", "right button", "left arrow",
                                       "right arrow", "S key",       "Escape",        "no display"};
  // The table follows the enum's numbering, so a new event needs its name at the same index; -1 or
  // 9 gives "unknown".
  return event >= 0 && event <= kEventNoDisplay ? kNames[event] : "unknown";
}

}  // namespace vist
