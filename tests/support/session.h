// The session the tests of the core work on: their own, never the program's.
#pragma once

#include "workflows/filter_dispatch.h"
#include "video/vplayer.h"
#include "workflows/session.h"

namespace vist::test {

// Its videos open with FFmpeg, whose frames the tests of the video jobs
// compare byte for byte; the system's decoder has its own tests.
inline Session& TestSession() {
  static Session session;
  static const bool ffmpegOnly = [] {
    DecoderSettings settings;
    settings.systemDecoderDisabled = true;
    session.video.SetDecoderSettings(settings);
    return true;
  }();
  (void)ffmpegOnly;
  return session;
}

// filterProcess with the parameters of `slot` of the test session's pool and
// its running state, as the command line runs one filter.
inline void RunFilter(Image& left, Image& right, int id, bool quiet, bool fast, int slot) {
  Session& s = TestSession();
  filterProcess(left, right, id, quiet, fast, s.pool.At(slot), s.running);
}

}  // namespace vist::test
