// The session the tests of the core work on: their own, never the program's.
#pragma once

#include "workflows/filter_dispatch.h"
#include "workflows/session.h"

namespace vist::test {

inline Session& TestSession() {
  static Session session;
  return session;
}

// filterProcess with the parameters of `slot` of the test session's pool and
// its running state, as the command line runs one filter.
inline void RunFilter(Image& left, Image& right, int id, bool quiet, bool fast, int slot) {
  Session& s = TestSession();
  filterProcess(left, right, id, quiet, fast, s.pool.At(slot), s.running);
}

}  // namespace vist::test
