/*
 * Runs one interactive adjustment at a time on the two panes of a session. StartAdjustment copies
 * the panes and sets the active type; AdjustmentProcess then sends each key to that type's row in
 * kHandlers, which changes the values in AdjustmentState, redraws from the copies and words the
 * summary. ApplyAdjustment passes the apply code down the same road, so that the row adds filter
 * list entries instead of redrawing, while CancelAdjustment puts the copies back. Both endings
 * release the copies and set the type to -1, and until then no second adjustment can start.
 */
#include "workflows/adjustments.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "image/panes.h"
#include "platform/log.h"
#include "platform/numbers.h"
#include "platform/uihost.h"
#include "processing/filter_catalogue.h"
#include "processing/filter_list.h"
#include "processing/geometric.h"
#include "workflows/session.h"

namespace vist {
namespace {

// Rows follow the order of AdjustmentType, as those of kHandlers do. A new type needs a row in
// both tables and a case in AdjustmentKeyLabels.
constexpr std::array<AdjustmentInfo, kAdjustmentCount> kCatalogue = {{
    {kAdjustAlignment, "Adjust Alignment", "Adjust the alignment of the images.", "./graphics/hor.png"},
    {kAdjustRotate, "Rotate", "Rotate the two images into alignment.", "./graphics/rotate.png"},
    {kAdjustCrop, "Crop",
     "Crop the images. Press shift to toggle between shrinking and growing the borders.", "./graphics/crop.png"},
    {kAdjustScaleRight, "Scale Right", "Scale right image independently of the left.", "./graphics/resize.png"},
    {kAdjustConvergence, "Adjust Convergence",
     "Adjust the convergence of the images. This moves the 3D image in and out of the screen in a more natural way "
     "than a horizontal shift.",
     "./graphics/converge.png"},
}};

constexpr const char* kNoFunction = "No function";

enum class Key { Left, Right, Up, Down, Shift, Other };

// Keypad arrows count as the plain ones and both shift keys as one, so the handlers need no key
// symbols. Anything else becomes Other, which every handler answers with false.
Key Classify(unsigned key) {
  switch (key) {
    case kKeyLeft:
    case kKeyPadLeft: return Key::Left;
    case kKeyRight:
    case kKeyPadRight: return Key::Right;
    case kKeyUp:
    case kKeyPadUp: return Key::Up;
    case kKeyDown:
    case kKeyPadDown: return Key::Down;
    case kKeyShiftLeft:
    case kKeyShiftRight: return Key::Shift;
    default: return Key::Other;
  }
}

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
  char text[512];
  va_list args;
  va_start(args, fmt);
  // vsnprintf cuts the text at 511 characters and still ends it with a zero, so a long summary is
  // shortened and cannot overrun the buffer.
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  return text;
}

// The panes drawn afresh from the start copies.
void RestartPanes(const AdjustmentState& s, Panes& panes) {
  // Needs the copies that StartAdjustment took, so it has to run before EndAdjustment releases
  // them.
  panes.left.CopyFrom(s.startLeft);
  panes.right.CopyFrom(s.startRight);
}

// Appends a filter list entry with its own pool slot (other parameters 0).
void Record(FilterList& list, ParamPool& pool, int id, std::initializer_list<float> values) {
  // The values land in parameters 0, 1, 2 and so on, so their order must be the one in which the
  // filter's operation reads them. The slot is cleared first because the entry replays with the
  // whole parameter set.
  const int slot = pool.Take();
  FilterParams& p = pool.At(slot);
  p = FilterParams{};
  int i = 0;
  for (float v : values) p[i++] = v;
  AddFilterEntry(list, FilterName(id), id, slot);
}

// Size of the start right view scaled by the percentages.
int ScaledWidth(const AdjustmentState& s) {
  // The fraction is dropped: 50 percent of 641 pixels is 320.5 and gives 320. The floor of 1 keeps
  // a small percentage of a narrow picture from asking for width 0. Redraw and record both use
  // this, so the recorded size is the one on screen.
  return std::max(1, static_cast<int>(s.scaleX * 0.01 * s.startRight.Width()));
}
int ScaledHeight(const AdjustmentState& s) {
  return std::max(1, static_cast<int>(s.scaleY * 0.01 * s.startRight.Height()));
}

// One adjustment type: how its values are cleared, how a key changes them,
// how the panes are redrawn, what the summary says and what applying adds.
struct Handler {
  void (*clear)(AdjustmentState&);
  // Answers whether the key means something to this type; step is the amount one press adds or
  // takes away.
  bool (*key)(AdjustmentState&, Key, int step);
  void (*redraw)(AdjustmentState&, Panes&);
  std::string (*summary)(const AdjustmentState&);
  // Adds nothing while the values are neutral, so applying an untouched adjustment leaves the
  // filter list as it was.
  void (*record)(const AdjustmentState&, FilterList&, ParamPool&);
};

// AdjustmentProcess indexes this table with the active type, so the rows must stay in enum order.
// The lambdas capture nothing, which is what lets them convert to plain function pointers; all
// state has to come in through the arguments.
const Handler kHandlers[kAdjustmentCount] = {
    // Adjust Alignment
    {[](AdjustmentState& s) { s.h = s.v = 0; },
     [](AdjustmentState& s, Key k, int step) {
       // Left and Down count up, Right and Up count down. With step 10, two presses of Left and
       // one of Right leave h at 10.
       switch (k) {
         case Key::Left: s.h += step; return true;
         case Key::Right: s.h -= step; return true;
         case Key::Up: s.v -= step; return true;
         case Key::Down: s.v += step; return true;
         default: return false;
       }
     },
     [](AdjustmentState& s, Panes& panes) {
       // The offsets are totals since the start, not the last step, so they must be applied to
       // fresh copies; on panes already shifted they would add up twice.
       RestartPanes(s, panes);
       if (s.h != 0) AlignHorizontally(panes.left, panes.right, s.h);
       if (s.v != 0) AlignVertically(panes.left, panes.right, s.v);
     },
     [](const AdjustmentState& s) {
       return Format("Images were %ld pixels out horizontally and %ld pixels out vertically. This has been added to "
                     "the filter list.",
                     static_cast<long>(s.h), static_cast<long>(s.v));
     },
     [](const AdjustmentState& s, FilterList& list, ParamPool& pool) {
       // Up to two entries, horizontal before vertical as in the redraw above; an axis at 0 adds
       // none.
       if (s.h != 0) Record(list, pool, kFilterAlignHorizontally, {static_cast<float>(s.h)});
       if (s.v != 0) Record(list, pool, kFilterAlignVertically, {static_cast<float>(s.v)});
     }},
    // Rotate
    {[](AdjustmentState& s) { s.angle = 0; },
     [](AdjustmentState& s, Key k, int step) {
       if (k == Key::Left) s.angle -= step;
       else if (k == Key::Right) s.angle += step;
       else return false;
       return true;
     },
     [](AdjustmentState& s, Panes& panes) {
       RestartPanes(s, panes);
       // The views turn in opposite directions, so they move apart by twice the angle: one press
       // of Right at step 10 turns them by 10 and -10, and the summary reports 20 degrees.
       RotateImage(panes.left, s.angle);
       RotateImage(panes.right, -s.angle);
     },
     [](const AdjustmentState& s) {
       return "Images were " + FormatNumber(2 * s.angle) + " degrees out. This has been added to the filter list.";
     },
     [](const AdjustmentState& s, FilterList& list, ParamPool& pool) {
       if (s.angle != 0) Record(list, pool, kFilterRotateLeft, {s.angle});
     }},
    // Crop
    {[](AdjustmentState& s) { s.cropLeft = s.cropRight = s.cropTop = s.cropBottom = 0; },
     [](AdjustmentState& s, Key k, int step) {
       // The sign of cropDirection makes the same arrow widen a border or give it back.
       const int d = step * s.cropDirection;
       bool handled = true;
       switch (k) {
         case Key::Left: s.cropLeft += d; break;
         case Key::Right: s.cropRight += d; break;
         case Key::Up: s.cropTop += d; break;
         case Key::Down: s.cropBottom += d; break;
         case Key::Shift:
           // Shift moves no border; it turns the meaning of the arrows from the next press on and
           // changes the labels to match. It still counts as handled.
           s.cropDirection = -s.cropDirection;
           if (s.view) s.view->SetKeyLabels(AdjustmentKeyLabels(kAdjustCrop, s.cropDirection));
           break;
         default: handled = false;
       }
       // Growing stops at the picture's own edge: a border of 0 less a step of 10 would be -10 and
       // is held at 0.
       for (int* b : {&s.cropLeft, &s.cropRight, &s.cropTop, &s.cropBottom}) *b = std::max(0, *b);
       return handled;
     },
     [](AdjustmentState& s, Panes& panes) {
       auto cut = [&](const Image& start, Image& pane) {
         // Each pane is cut by its own size, so views of different sizes stay different. For a
         // width of 100 with a left border of 120 and no right one, w is max(1, -20) = 1 and x is
         // min(120, 99) = 99, the last column.
         const int w = std::max(1, start.Width() - s.cropLeft - s.cropRight);
         const int h = std::max(1, start.Height() - s.cropTop - s.cropBottom);
         // Borders larger than the picture keep its last column or row
         // instead of leaving the pane without a picture.
         const int x = std::min(s.cropLeft, start.Width() - w), y = std::min(s.cropTop, start.Height() - h);
         Image::CopyFromImagePart(start, pane, w, h, x, y);
       };
       cut(s.startLeft, panes.left);
       cut(s.startRight, panes.right);
     },
     [](const AdjustmentState& s) {
       return Format("Borders are: Top %ld, Left %ld, Bottom %ld, Right %ld.", static_cast<long>(s.cropTop),
                     static_cast<long>(s.cropLeft), static_cast<long>(s.cropBottom), static_cast<long>(s.cropRight));
     },
     [](const AdjustmentState& s, FilterList& list, ParamPool& pool) {
       // The order is left, right, top, bottom, as OpCrop hands the parameters to CropImages; the
       // summary above names them in another order.
       if (s.cropLeft || s.cropRight || s.cropTop || s.cropBottom)
         Record(list, pool, kFilterCrop, {static_cast<float>(s.cropLeft), static_cast<float>(s.cropRight), static_cast<float>(s.cropTop),
                     static_cast<float>(s.cropBottom)});
     }},
    // Scale Right
    {[](AdjustmentState& s) { s.scaleX = s.scaleY = 100; },
     [](AdjustmentState& s, Key k, int step) {
       bool handled = true;
       switch (k) {
         case Key::Left: s.scaleX -= step; break;
         case Key::Right: s.scaleX += step; break;
         case Key::Up: s.scaleY += step; break;
         case Key::Down: s.scaleY -= step; break;
         default: handled = false;
       }
       // Held at 1 percent or more. Ten presses of Left at step 10 take 100 to 0, which becomes 1,
       // and the next press of Right then gives 11.
       s.scaleX = std::max(1, s.scaleX);
       s.scaleY = std::max(1, s.scaleY);
       return handled;
     },
     [](AdjustmentState& s, Panes& panes) {
       // The left pane is not redrawn because this type never changes it.
       panes.right.CopyFrom(s.startRight);
       panes.right.Scale(ScaledWidth(s), ScaledHeight(s), true);
     },
     [](const AdjustmentState& s) {
       return Format("Horizontal scaling is %ld percent. Vertical Scaling is %ld percent. This has been added to the "
                     "filter list.",
                     static_cast<long>(s.scaleX), static_cast<long>(s.scaleY));
     },
     [](const AdjustmentState& s, FilterList& list, ParamPool& pool) {
       // The entry holds pixels, not percentages: 50 and 100 percent of a 640 x 480 view are
       // recorded as 320 and 480. OpScaleRight takes them as the target size.
       if (s.scaleX != 100 || s.scaleY != 100)
         Record(list, pool, kFilterScaleRight, {static_cast<float>(ScaledWidth(s)), static_cast<float>(ScaledHeight(s))});
     }},
    // Adjust Convergence
    {[](AdjustmentState& s) { s.convergence = 0; },
     [](AdjustmentState& s, Key k, int step) {
       // A tenth of the step, so the default step of 10 moves the factor by 1 for each press.
       if (k == Key::Up) s.convergence -= step * 0.1;
       else if (k == Key::Down) s.convergence += step * 0.1;
       else return false;
       return true;
     },
     [](AdjustmentState& s, Panes& panes) {
       RestartPanes(s, panes);
       if (s.convergence != 0) {
         // Opposite signs for the two views, the same as OpConverge uses when the recorded entry
         // is replayed.
         ConvergeImage(panes.left, -s.convergence);
         ConvergeImage(panes.right, s.convergence);
       }
     },
     [](const AdjustmentState& s) {
       return "Images adjusted by a factor of " + FormatNumber(s.convergence) +
              ". This has been added to the filter list.";
     },
     [](const AdjustmentState& s, FilterList& list, ParamPool& pool) {
       if (s.convergence != 0) Record(list, pool, kFilterConverge, {s.convergence});
     }},
};

// The panes, the values and resultText are left alone: ApplyAdjustment still shows the text
// afterwards, and CancelAdjustment must restore the panes before calling this.
void EndAdjustment(AdjustmentState& s) {
  s.active = -1;
  s.startLeft.Release();
  s.startRight.Release();
}

}  // namespace

const std::array<AdjustmentInfo, kAdjustmentCount>& AdjustmentCatalogue() { return kCatalogue; }

// cropDirection matters only for the crop type; an unknown type gets general labels instead of an
// error.
KeyLabels AdjustmentKeyLabels(int type, int cropDirection) {
  switch (type) {
    case kAdjustAlignment:
      return {"Shift [left image] right", "Shift [left image] left", "Shift [left image] up",
              "Shift [left image] down"};
    case kAdjustRotate:
      return {"Rotate [left image] anti-clockwise", "Rotate [left image] clockwise", kNoFunction, kNoFunction};
    case kAdjustCrop:
      if (cropDirection < 0) return {"Grow left", "Grow right", "Grow top", "Grow bottom"};
      return {"Crop left", "Crop right", "Crop top", "Crop bottom"};
    case kAdjustScaleRight:
      return {"Decrease horizontal", "Increase horizontal", "Increase vertical", "Decrease vertical"};
    case kAdjustConvergence: return {kNoFunction, kNoFunction, "Move into screen", "Move out of screen"};
    default: return {"Adjust left", "Adjust right", "Adjust up", "Adjust down"};
  }
}

bool AdjustmentActive(const AdjustmentState& s) { return s.active != -1; }

void StartAdjustment(Session& session, int type) {
  AdjustmentState& s = session.adjustment;
  if (AdjustmentActive(s)) {
    Host().ShowMessage("Another adjustment is already active. Apply or Cancel that adjustment before applying another.");
    return;
  }
  // Saved while the panes still hold the pictures from before the adjustment, since the first key
  // redraws them.
  Host().SaveUndo();
  if (session.panes.left.IsEmpty()) {
    Host().ShowMessage("You must have two valid images loaded first, one in each pane.");
    return;
  }
  // The type becomes an index into kHandlers, so a value outside the table must not reach
  // s.active.
  if (type < 0 || type >= kAdjustmentCount) return;
  s.active = type;
  if (s.view) s.view->SetKeyLabels(AdjustmentKeyLabels(type, s.cropDirection));
  Log("Adjustment %ld active.\n", static_cast<long>(type));
  s.startLeft.CopyFrom(session.panes.left);
  s.startRight.CopyFrom(session.panes.right);
  // This is what ApplyAdjustment shows when no key was pressed, as only a key press writes a
  // summary.
  s.resultText = "Adjustment complete.";
  // The values of the previous adjustment stay in the state until the first AdjustmentProcess call
  // clears them. Because that call may be the apply itself, the reset is done there before
  // anything is recorded.
  s.resetPending = true;
  if (s.view) s.view->ShowAdjustmentWindow();
}

bool AdjustmentProcess(Session& session, unsigned key) {
  AdjustmentState& s = session.adjustment;
  if (!AdjustmentActive(s)) return false;
  const Handler& handler = kHandlers[s.active];
  if (s.resetPending) {
    handler.clear(s);
    s.resetPending = false;
  }
  // Tested before the key is classified, because Classify would turn the apply code into Other and
  // the panes would be redrawn with nothing recorded.
  if (key == kAdjustApply) {
    // Recording leaves the panes as last drawn and the summary of the last key.
    handler.record(s, session.filters, session.pool);
    return true;
  }
  // Redraw and summary also run for a key the handler does not know; the values are unchanged
  // then, so the picture comes out the same and only the answer is false.
  const bool handled = handler.key(s, Classify(key), s.step);
  handler.redraw(s, session.panes);
  s.resultText = handler.summary(s);
  if (s.view) s.view->RefreshPanes();
  return handled;
}

void ApplyAdjustment(Session& session) {
  AdjustmentState& s = session.adjustment;
  if (!AdjustmentActive(s)) return;
  AdjustmentProcess(session, kAdjustApply);
  // Ended before the message is shown, so the adjustment is already closed while the user reads
  // it.
  EndAdjustment(s);
  Host().ShowMessage(s.resultText);
}

void CancelAdjustment(Session& session) {
  AdjustmentState& s = session.adjustment;
  if (!AdjustmentActive(s)) return;
  // Must come before EndAdjustment, which releases the copies this reads.
  RestartPanes(s, session.panes);
  EndAdjustment(s);
  if (s.view) s.view->RefreshPanes();
}

}  // namespace vist
