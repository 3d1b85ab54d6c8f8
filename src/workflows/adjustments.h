// Interactive adjustments: the user lines the two views up with the arrow
// keys while watching. Every key redraws the panes from copies taken at the
// start, so the result never accumulates resampling; applying records the
// total as filter list entries, so that a video or a batch replays it.
#pragma once

#include <array>
#include <string>

#include "image/image.h"

namespace vist {

enum AdjustmentType : int {
  kAdjustAlignment = 0,
  kAdjustRotate = 1,
  kAdjustCrop = 2,
  kAdjustScaleRight = 3,
  kAdjustConvergence = 4,
};

// One row of the adjustments menu; the position is the type.
struct AdjustmentInfo {
  int type;
  const char* name;
  const char* tooltip;
  const char* icon;
};
constexpr int kAdjustmentCount = 5;
const std::array<AdjustmentInfo, kAdjustmentCount>& AdjustmentCatalogue();

// Key values (X key symbols, as the toolkit reports them), plus the code that
// asks the handler to record its values.
constexpr unsigned kAdjustApply = 2;
constexpr unsigned kKeyLeft = 0xff51, kKeyUp = 0xff52, kKeyRight = 0xff53, kKeyDown = 0xff54;
constexpr unsigned kKeyPadLeft = 0xff96, kKeyPadUp = 0xff97, kKeyPadRight = 0xff98, kKeyPadDown = 0xff99;
constexpr unsigned kKeyShiftLeft = 0xffe1, kKeyShiftRight = 0xffe2;

// Tooltips of the preview window's four arrow images.
struct KeyLabels {
  const char* left;
  const char* right;
  const char* up;
  const char* down;
};
// cropDirection +1 gives the "Crop" labels of type 2, -1 the "Grow" ones.
KeyLabels AdjustmentKeyLabels(int type, int cropDirection);

// What the adjustments need from the window that shows them.
class AdjustmentView {
 public:
  virtual ~AdjustmentView() = default;
  virtual void SetKeyLabels(const KeyLabels& labels) = 0;
  // Shows the arrow box of the preview window and the window, kept above.
  virtual void ShowAdjustmentWindow() = 0;
  virtual void RefreshPanes() = 0;
};

struct Session;

// The one adjustment of a session. Every command can ask whether one is
// active and refuse to run while it is.
struct AdjustmentState {
  int active = -1;                // the open adjustment's type, or -1
  AdjustmentView* view = nullptr;  // not owned; null: none (headless)
  Image startLeft, startRight;
  bool resetPending = false;
  int step = 10;
  int cropDirection = 1;  // +1 crop, -1 grow; kept across adjustments
  std::string resultText = "Adjustment complete.";
  int h = 0, v = 0;                                    // alignment, pixels
  float angle = 0;                                     // rotation, degrees
  int cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
  int scaleX = 100, scaleY = 100;                      // percent
  float convergence = 0;
};

bool AdjustmentActive(const AdjustmentState& s);

// Opens an adjustment of `type` on the session's panes.
void StartAdjustment(Session& session, int type);
// Runs the active type's handler on the panes; false when nothing is active
// or the key means nothing to the handler.
bool AdjustmentProcess(Session& session, unsigned key);
// Records the values as entries of the session's filter list, ends the
// adjustment keeping the panes as drawn and shows the summary.
void ApplyAdjustment(Session& session);
// Ends the adjustment and puts the start copies back.
void CancelAdjustment(Session& session);

}  // namespace vist
