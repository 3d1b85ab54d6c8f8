// What a stereo display reports to its caller (`DisplayEvent`), and how the
// viewer's keys and buttons in a display window become those reports.
#pragma once

namespace vist {

// `DisplayEvent`: what a display reports.
enum DisplayEvent : int {
  kEventNone = 0,
  kEventLeftButton = 1,
  kEventMiddleButton = 2,
  kEventRightButton = 3,
  kEventLeftArrow = 4,
  kEventRightArrow = 5,
  kEventSKey = 6,
  kEventEscape = 7,     // Escape, or the display was closed
  kEventNoDisplay = 8,  // no display is open, or showing failed
};

// One input of a display window as the window system delivers it. The
// numbers are GLUT's, so its callbacks pass them on unchanged.
struct DisplayInput {
  enum Kind { Key, Special, Mouse, Closed };
  Kind kind = Key;
  int code = 0;         // Key: the character; Special: the key; Mouse: the button
  bool pressed = true;  // Mouse: press (true) or release
};

constexpr int kSpecialLeftArrow = 100;   // GLUT_KEY_LEFT
constexpr int kSpecialRightArrow = 102;  // GLUT_KEY_RIGHT
constexpr int kMouseLeft = 0, kMouseMiddle = 1, kMouseRight = 2;

// The event an input leaves behind: `current` when the input means nothing
// to a display (another key, a button release).
int EventForInput(const DisplayInput& input, int current);

// "Escape", "left button", ... for messages and the command line.
const char* DisplayEventName(int event);

}  // namespace vist
