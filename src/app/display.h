// The program's stereo display: the dispatcher behind the Display menu and
// Preview and Save's full-screen button, over the OpenGL window's thread.
#pragma once

#include "display/dispatcher.h"

namespace vist {

// Installs the display engines. With `standIn` (tests) it serves every
// method; without, the OpenGL display thread is started (once per process)
// and the page-flip library is loaded for methods 3 and 4 (a missing library
// is logged; those methods then fail when asked). Wires the Display menu to
// ShowPairUntilEvent.
void StartDisplay(DisplayBackend* standIn);
// Unloads the page-flip library (at quit).
void UnloadPageFlip();
// The program's one dispatcher (StartDisplay first).
DisplayDispatcher& AppDisplay();

}  // namespace vist
