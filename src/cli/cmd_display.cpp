// Display command: show.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/command.h"
#include "cli/pictures.h"
#include "display/dispatcher.h"
#include "display/gl_window.h"
#include "display/pageflip.h"
#include "image/image.h"
#include "platform/numbers.h"

namespace vist::cli {

namespace {

// A day is more than any script waits for a viewer.
constexpr double kMaxSeconds = 86400;

// Checks the options, loads both pictures and only then starts the OpenGL display, so a wrong
// option or an unreadable file ends the command before a display is started. Option errors give
// kUsage or UsageError, later ones Failure.
int Show(const ParsedArgs& args) {
  const std::optional<int> id = ParseFormatOption(args, "--on");
  if (!id) return kUsage;
  int64_t timeoutMs = 0;
  if (args.Has("--seconds")) {
    const std::string text = args.Get("--seconds");
    double seconds = 0;
    if (!ParseNumber(text, seconds) || seconds <= 0 || seconds > kMaxSeconds)
      return UsageError("--seconds takes a number of seconds above 0, at most 86400");
    // Rounds to whole milliseconds but never down to 0, the value timeoutMs keeps when --seconds
    // is absent. 2.5 gives 2500, while 0.0002 rounds to 0 and is raised to 1.
    timeoutMs = std::max<int64_t>(1, std::llround(seconds * 1000));
  }
  const auto& p = args.positional;
  if (int rc = CheckOutputs(args, {p[0], p[1]}, {}); rc != kOk) return rc;
  Image left, right;
  if (!LoadPicture(p[0], left) || !LoadPicture(p[1], right)) return Failure();

  PageFlipDisplay pageFlip;
  GlDisplay& gl = StartGlDisplay();
  // Every display needs the X screen the OpenGL display looks for (the
  // page-flip one launches at its size): without one, say why at once.
  if (const Status available = gl.Availability(); !available) return Failure(available);
  const int method = DisplaySettingsOf(*id).method;
  // Load is called for these two methods alone; with the others the dispatcher still receives
  // pageFlip, but not loaded.
  if (method == kMethodPageFlip || method == kMethodDualOutput) pageFlip.Load();
  DisplayDispatcher display(gl, pageFlip);
  // The right view goes before the left here, the reverse of the command line and of the loading
  // above.
  const int event = ShowPairUntilEvent(display, right, left, *id, timeoutMs);
  if (event == kEventNoDisplay) return Failure(display.LastFailure());
  // Running out of time is a normal end, so the command still answers kOk; a script tells it from
  // a key or click by the printed event.
  const bool timedOut = event == kEventNone;
  if (args.Has("--json")) {
    JsonObject o;
    o.Add("event", event).Add("name", DisplayEventName(event)).Add("timed_out", timedOut);
    std::printf("%s\n", o.Str().c_str());
  } else if (timedOut) {
    std::printf("%d %s (no key or click in %s s)\n", event, DisplayEventName(event), args.Get("--seconds").c_str());
  } else {
    std::printf("%d %s\n", event, DisplayEventName(event));
  }
  return kOk;
}

const OptionSpec kOn{"--on", "DISPLAY", "layout or display type to show the pair on", false,
                     FormatRange::LayoutsAndDisplays};
const OptionSpec kSeconds{"--seconds", "S", "close the display after S seconds without a key or click"};

// Objects at namespace scope are initialised in the order they are defined in a file, so the
// option constants stay above the registrar that takes them.
CommandRegistrar show({"show", "LEFT RIGHT --on DISPLAY [--seconds S]",
                       "Show a stereo pair on a display until a key, a click or S seconds; print the event.",
                       {kOn, kSeconds, kJsonOption}, 2, 2, Show,
                       "Prints the event that ended the view: 1-3 mouse buttons, 4-5 arrows, 6 S key, 7 Escape or\n"
                       "the window closed, 0 when S seconds passed. Needs an X display."});

}  // namespace

}  // namespace vist::cli
