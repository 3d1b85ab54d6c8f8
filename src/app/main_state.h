// The program's one session and what the main window shows of it. Only the
// GTK program reaches these; the core takes the parts it works on as
// parameters.
#pragma once

#include <string>

#include "workflows/session.h"

namespace vist {

struct MainState {
  Session session;
  // The panes under the names the windows use (the session's pictures).
  Image& left = session.panes.left;
  Image& right = session.panes.right;
  Image& load = session.panes.load;
  Image& cleanLeft = session.panes.cleanLeft;
  Image& cleanRight = session.panes.cleanRight;
  // The view of the panes.
  float zoom = 1.0f;
  double leftPosition = 0, rightPosition = 0;
  int sliderOffset = 0;
  std::string outputFolder;
  bool sliderHandlersEnabled = true;
};

MainState& Main();

// Parts of the program's session.
inline Session& AppSession() { return Main().session; }
inline FilterList& Filters() { return Main().session.filters; }
inline ParamPool& Pool() { return Main().session.pool; }
inline VideoSlots& Video() { return Main().session.video; }

// Pane index 1 is the left image, 2 the right (see Panes::Pane).
inline Image& UpdateMainImage(int index) { return Main().session.panes.Pane(index); }
inline void SaveUndoCopies() { Main().session.panes.SaveUndoCopies(); }
inline bool RestoreUndoCopies() { return Main().session.panes.RestoreUndoCopies(); }
inline bool AdjustmentActive() { return AdjustmentActive(Main().session.adjustment); }

}  // namespace vist
