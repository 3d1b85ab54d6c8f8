/*
 * Answers kEventNoDisplay to every show and query, which ends a caller's polling loop.
 */
#include "display/backend.h"

#include "display/display_events.h"

namespace vist {

int UnavailableDisplay::Show(const Image&, const Image&, int, float) { return kEventNoDisplay; }
int UnavailableDisplay::Query() { return kEventNoDisplay; }

}  // namespace vist
