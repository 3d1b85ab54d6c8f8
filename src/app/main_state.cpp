/*
 * Holds the one MainState, built when Main() is first called.
 */
#include "app/main_state.h"

namespace vist {

MainState& Main() {
  static MainState state;
  return state;
}

}  // namespace vist
