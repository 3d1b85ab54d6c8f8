// align: automatic vertical alignment, automatic rotation or letterbox
// removal of a pair, through the same functions as the "Smart" menu.
#include <cstdio>
#include <string>

#include "cli/command.h"
#include "cli/pictures.h"
#include "image/image.h"
#include "platform/numbers.h"
#include "processing/alignment/alignment.h"

namespace vist::cli {

namespace {

int Align(const ParsedArgs& args) {
  const auto& p = args.positional;
  // Each option given counts as 1, so none gives 0 and two give 2; both are refused.
  const int modes = args.Has("--vertical") + args.Has("--rotate") + args.Has("--crop-borders");
  if (modes != 1) return UsageError("give exactly one of --vertical, --rotate, --crop-borders");
  // Types and output conflicts are settled before anything is loaded, so a mistake in the command
  // line is reported without any image work.
  auto leftType = ImageTypeFor(args, p[2]);
  auto rightType = ImageTypeFor(args, p[3]);
  if (!leftType || !rightType) return UnknownOutputType(args, {p[2], p[3]});
  if (int rc = CheckOutputs(args, {p[0], p[1]}, {p[2], p[3]}); rc != kOk) return rc;
  Image left, right;
  if (!LoadPicture(p[0], left) || !LoadPicture(p[1], right)) return Failure();
  // The checks the dispatcher makes before these functions.
  if (left.IsEmpty() || right.IsEmpty()) return Failure("You must have two valid images loaded first, one in each pane.");
  if (left.BytesPerPixel() != right.BytesPerPixel())
    return Failure("The two images must have the same colour depth. Use the Add/Remove alpha function to achieve this.");

  const bool json = args.Has("--json");
  JsonObject o;
  std::string text;
  char line[160];
  if (args.Has("--vertical")) {
    AlignVideoState still;
    const int offset = AutoVerticalAlign(left, right, true, false, still, InterruptToken());
    o.Add("offset", offset);
    std::snprintf(line, sizeof line, "offset %d\n", offset);
    text = line;
  } else if (args.Has("--rotate")) {
    AlignVideoState still;
    const float angle = AutoRotate(left, right, true, false, still, InterruptToken());
    o.Add("angle", static_cast<double>(angle));
    text = "angle " + FormatNumber(angle) + "\n";
  } else {
    // Borders and heights are taken before CropBorders changes the pictures. The bottom value is
    // turned from a row into a number of rows: with a height of 1080 and a bottom of 1000 the
    // command prints 80.
    const Borders bl = FindBorders(left), br = FindBorders(right);
    const int lh = left.Height(), rh = right.Height();
    CropBorders(left, right, true);
    o.Add("left_top", bl.top).Add("left_bottom", lh - bl.bottom).Add("right_top", br.top).Add("right_bottom", rh - br.bottom);
    std::snprintf(line, sizeof line, "left: top %d, bottom %d\nright: top %d, bottom %d\n", bl.top, lh - bl.bottom,
                  br.top, rh - br.bottom);
    text = line;
  }
  // Covers an operation that left a picture empty as well as Ctrl-C during the search. No text is
  // given, so Failure reports the last message shown, or "interrupted".
  if (left.IsEmpty() || right.IsEmpty() || InterruptToken().Cancelled()) return Failure();
  // Run commits the pictures only after kOk, so when the second one cannot be saved the first is
  // not kept either.
  if (!SavePicture(p[2], left, *leftType) || !SavePicture(p[3], right, *rightType)) return Failure();
  o.Add("width", left.Width()).Add("height", left.Height());
  // The result is printed only after both saves went through, so a failed run prints no offset or
  // angle as if it had been applied.
  if (json) PrintJson(o);
  else std::fputs(text.c_str(), stdout);
  return kOk;
}

// Exactly four positionals are demanded here because Align reads p[0] to p[3] without checking.
CommandRegistrar align({"align", "LEFT RIGHT LEFT_OUT RIGHT_OUT (--vertical | --rotate | --crop-borders) [--json]",
                        "Align a pair automatically and print the offset or angle found.",
                        {{"--vertical", nullptr, "find and remove the vertical offset"},
                         {"--rotate", nullptr, "find and remove the rotation (both views turn by half)"},
                         {"--crop-borders", nullptr, "cut black bars above and below each view"},
                         {"--type", "T", "image file type of the outputs (default: from their extensions; needed for an output to -)"},
                         kJsonOption},
                        4, 4, Align});

}  // namespace

}  // namespace vist::cli
