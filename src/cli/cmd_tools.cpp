// Filter and depth commands: filter, depth, make3d, depthcue, rds.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "cli/command.h"
#include "cli/pictures.h"
#include "cli/stdio.h"
#include "depth/depth_cue.h"
#include "depth/depth_engine.h"
#include "depth/disparity_file.h"
#include "depth/render.h"
#include "image/image.h"
#include "platform/numbers.h"
#include "platform/uihost.h"
#include "processing/filter_catalogue.h"
#include "processing/filter_list.h"
#include "workflows/filter_dispatch.h"
#include "workflows/session.h"

namespace vist::cli {

namespace {

// "ID[:P0,P1,...]" -> id, up to six parameters and how many were given.
bool ParseApply(const std::string& text, int& id, FilterParams& params, int& given) {
  // Without a colon, find returns npos and substr(0, npos) is the whole text, so "14" and "14:1,2"
  // take the same path for the ID.
  size_t colon = text.find(':');
  double v = 0;
  // The comparison with the truncated value refuses fractions: "3.5" becomes 3, differs from 3.5
  // and is turned down.
  if (!ParseNumber(text.substr(0, colon), v) || v != static_cast<int>(v)) return false;
  id = static_cast<int>(v);
  // Refusing unknown and reserved IDs here lets Filter look up names and defaults for an ID that
  // is known to be in the catalogue.
  if (FilterById(id) == nullptr || id == kReservedFilterId) return false;
  // Places not named in the text must start at zero, since the loop below fills only as many as it
  // finds.
  params = FilterParams{};
  given = 0;
  if (colon == std::string::npos) return true;
  std::stringstream list(text.substr(colon + 1));
  std::string item;
  int i = 0;
  // "12:5,0.5" stores 5 and 0.5 and ends with i = 2. Nothing after the colon, as in "12:", gives
  // no items at all, and a single trailing comma adds none either.
  while (std::getline(list, item, ',')) {
    // The count is tested before the store, so a seventh value makes the text invalid and never
    // reaches params[6].
    if (i >= 6 || !ParseNumber(item, v)) return false;
    params[i++] = static_cast<float>(v);
  }
  // The count tells a value typed as 0 from one left out; ResolveFilterParams needs that to know
  // which places take a default.
  given = i;
  return true;
}

// Saves both views with types from their names; usage or failure status.
int SavePair(const ParsedArgs& args, const Image& left, const Image& right, const std::string& leftOut,
             const std::string& rightOut) {
  // Both types are settled before either file is written, so an unknown extension on the right
  // name does not leave a lone left picture.
  auto lt = ImageTypeFor(args, leftOut), rt = ImageTypeFor(args, rightOut);
  if (!lt || !rt) return UnknownOutputType(args, {leftOut, rightOut});
  // The right view is not attempted when the left one fails to save.
  if (!SavePicture(leftOut, left, *lt) || !SavePicture(rightOut, right, *rt)) return Failure();
  return kOk;
}

// The --json result of a command that wrote a pair.
JsonObject PairResult(const std::string& leftOut, const std::string& rightOut, const Image& left, const Image& right) {
  // "width" and "height" describe the left view; the right view has its own two fields because
  // nothing here requires the sizes to match.
  JsonObject o;
  o.Add("left", leftOut).Add("right", rightOut).Add("width", left.Width()).Add("height", left.Height());
  o.Add("right_width", right.Width()).Add("right_height", right.Height());
  return o;
}

// Builds the text of a JSON array from the first count values, which must lie within params. A
// comma goes before each element but the first, and a count of 0 gives "[]". The result is
// ready-made JSON, so it is handed to AddRaw.
std::string NumberList(const FilterParams& params, int count) {
  std::string list = "[";
  for (int i = 0; i < count; ++i) list += (i ? ", " : "") + JsonObject::Number(params[i]);
  return list + "]";
}

// Everything the command line alone can decide is checked first, then both pictures are loaded,
// and the steps change them in memory one after another. Nothing is written until the last step
// has run, so a refused or failing step leaves no output behind.
int Filter(const ParsedArgs& args) {
  const auto& p = args.positional;
  if (args.All("--apply").empty()) return UsageError("at least one --apply ID[:P0,P1,...] is needed");
  struct Step {
    int id;
    FilterParams params;
    // How many of params were typed, as counted by ParseApply.
    int given;
  };
  std::vector<Step> steps;
  // Parsing all the steps before running one means that a typing error in the last --apply is
  // reported before any picture work is done.
  for (const auto& a : args.All("--apply")) {
    Step s;
    if (!ParseApply(a, s.id, s.params, s.given))
      return UsageError("bad --apply '" + a + "': a function ID 0-46 (not 23) and up to six numbers");
    steps.push_back(s);
  }
  // SavePair finds the types again later; asking now keeps a bad name from being noticed only
  // after a long filter run.
  if (!ImageTypeFor(args, p[2]) || !ImageTypeFor(args, p[3])) return UnknownOutputType(args, {p[2], p[3]});
  std::vector<std::string> outputs = {p[2], p[3]};
  // The set file joins the two pictures in the list, so CheckOutputs judges it along with them and
  // before any work.
  if (args.Has("--save-set")) outputs.push_back(args.Get("--save-set"));
  if (int rc = CheckOutputs(args, {p[0], p[1]}, outputs); rc != kOk) return rc;
  Image left, right;
  if (!LoadPicture(p[0], left) || !LoadPicture(p[1], right)) return Failure();
  Session& session = CurrentSession();
  // The session's list must hold just the steps of this command, because SaveFilterSet writes the
  // whole list.
  session.filters.Clear();
  std::string applied = "[";
  for (Step& s : steps) {
    // An ID can be in the catalogue and still have no implementation. The test comes inside the
    // loop, so earlier steps may already have run, but only on the pictures in memory.
    if (!FilterIsImplemented(s.id)) return Failure("function " + std::to_string(s.id) + " is not available");
    // Values not given take the defaults the prompts offer; the prompts'
    // corrections follow. Both are told, so nothing happens unseen.
    const ParamResolution resolved = ResolveFilterParams(s.id, s.params, s.given, &left);
    const std::string name = std::to_string(s.id) + " " + FilterName(s.id);
    if (!resolved.refusal.empty()) return UsageError("--apply " + name + ": " + resolved.refusal);
    for (const std::string& change : resolved.changes) Note(name + ": " + change);
    // The list entry refers to its parameters by slot number. The resolved values go into that
    // slot, and both the run below and the saved set read them from the pool.
    int slot = session.pool.Take();
    session.pool.At(slot) = s.params;
    AddFilterEntry(session.filters, FilterName(s.id), s.id, slot);
    // The road of a replayed set: the step does what it will do from --save-set.
    const FilterEntry entry = session.filters.Entries().back();
    ApplyFilterEntry(entry, session.pool.At(slot), session.running, left, right, args.Has("--fast"), 0, 0,
                     InterruptToken());
    // The text starts as "[", so a length above 1 means an element is already there and a comma is
    // due. The closing bracket is added only when the JSON is printed.
    applied += std::string(applied.size() > 1 ? ", " : "") +
               JsonObject().Add("id", s.id).Add("name", FilterName(s.id)).AddRaw("params", NumberList(s.params, 6)).Str();
  }
  // A step reports no status here; an empty view is the sign that it gave no usable picture, and
  // it must not reach SavePair.
  if (left.IsEmpty() || right.IsEmpty()) return Failure();
  if (int rc = SavePair(args, left, right, p[2], p[3]); rc != kOk) return rc;
  // The set is written at once, not held back with the pictures: after a
  // stop there is to be no set either.
  if (InterruptToken().Cancelled()) return Failure("interrupted");
  if (args.Has("--save-set")) {
    // This uses the same list and pool that the steps ran from, so the file holds the corrected
    // values and not the ones typed.
    const Status saved = SaveFilterSet(OutputFile(args.Get("--save-set"), "flt"), session.filters, session.pool);
    if (!saved) return Failure(saved);
    Host().ShowMessage("File saved successfully.");
  }
  if (args.Has("--json")) {
    JsonObject o = PairResult(p[2], p[3], left, right);
    o.AddRaw("applied", applied + "]");
    if (args.Has("--save-set")) o.Add("set", args.Get("--save-set"));
    PrintJson(o);
  }
  return kOk;
}

// The depth map replaces the right picture: CreateDepthmap reads the pair and leaves its result in
// right, which is then measured and saved as the output.
int Depth(const ParsedArgs& args) {
  const auto& p = args.positional;
  auto type = ImageTypeFor(args, p[2]);
  if (!type) return UnknownOutputType(args, {p[2]});
  DepthmapSettings settings;
  if (args.Has("--range")) {
    double percent = 0;
    // Written as a negated range so that a NaN, for which both comparisons are false, is refused
    // as well. Zero is refused and 100 is allowed.
    if (!ParseNumber(args.Get("--range"), percent) || !(percent > 0 && percent <= 100))
      return UsageError("--range PERCENT: the search range in per cent of the width, above 0 and at most 100");
    // The engine takes a fraction of the width: 10 per cent becomes 0.1. Without --range the
    // default in DepthmapSettings stands.
    settings.searchFraction = static_cast<float>(percent / 100.0);
  }
  settings.lrCheck = args.Has("--lr-check");
  const std::string disparityOut = args.Get("--disparity-out");
  // The name is checked before the pictures are loaded, so an extension that cannot be written
  // does not cost a whole depth run.
  if (args.Has("--disparity-out") && !IsDisparityFileName(disparityOut))
    return UsageError("--disparity-out FILE: a .png (16-bit, disparity x 16) or .pfm name");
  std::vector<std::string> outputs = {p[2]};
  if (!disparityOut.empty()) outputs.push_back(disparityOut);
  if (int rc = CheckOutputs(args, {p[0], p[1]}, outputs); rc != kOk) return rc;
  Image left, right;
  if (!LoadPicture(p[0], left) || !LoadPicture(p[1], right)) return Failure();
  DepthmapPrecise precise;
  // The precise disparity is asked for only when it will be written; a null pointer tells the
  // engine that nobody wants it. A run that succeeds but leaves right empty also counts as failed.
  if (!CreateDepthmap(left, right, true, args.Has("--fast"), settings, disparityOut.empty() ? nullptr : &precise,
                      InterruptToken()) ||
      right.IsEmpty())
    return Failure();
  if (!SavePicture(p[2], right, *type)) return Failure();
  if (InterruptToken().Cancelled()) return Failure("interrupted");  // no disparity file either
  if (!disparityOut.empty()) {
    const Status saved =
        SaveDisparity(disparityOut, precise.disparity.width, precise.disparity.height, precise.disparity.d);
    if (!saved) return Failure(saved);
  }
  if (args.Has("--json")) {
    JsonObject o;
    o.Add("output", p[2]).Add("width", right.Width()).Add("height", right.Height());
    // Read back from the settings and not from the option, so the default range is reported too
    // when --range was not given.
    o.Add("range", static_cast<double>(settings.searchFraction) * 100).Add("fast", args.Has("--fast"));
    o.Add("lr_check", settings.lrCheck);
    // The key is present in both cases, with null when no disparity file was asked for, so a
    // reader of the JSON need not test for it.
    if (disparityOut.empty()) o.AddRaw("disparity", "null");
    else o.Add("disparity", disparityOut);
    PrintJson(o);
  }
  return kOk;
}

// Checks the options, renders the picture and its depth map into a separate image, and saves that.
// The tile choice has to be settled before the magnitude, whose default depends on it.
int Make3D(const ParsedArgs& args) {
  const auto& p = args.positional;
  auto type = ImageTypeFor(args, p[2]);
  if (!type) return UnknownOutputType(args, {p[2]});
  Make3DSettings s;
  std::string tiles = args.Get("--tiles");
  // Only the exact texts "8" and "9" pass, which is also what lets the JSON part call std::stoi on
  // a nonempty value without an exception.
  if (!tiles.empty() && tiles != "8" && tiles != "9") return UsageError("--tiles takes 8 or 9");
  s.mode = tiles == "8" ? kEightTileMode : tiles == "9" ? kNineTileMode : kStereoPairMode;
  // A given --magnitude replaces this default in either mode; the help text of --magnitude repeats
  // both numbers and must follow a change here.
  double m = s.mode == kStereoPairMode ? 0.2 : 1.0, bg = 255;
  if (args.Has("--magnitude") && !ParseNumber(args.Get("--magnitude"), m)) return UsageError("--magnitude M: a number");
  if (args.Has("--background") && (!ParseNumber(args.Get("--background"), bg) || bg < 0 || bg > 255))
    return UsageError("--background L: 0-255");
  s.magnitude = static_cast<float>(m);
  // The cast drops a fraction: 127.9 becomes 127. The range test above must come first, since a
  // value outside 0-255 does not fit the type.
  s.backgroundLevel = static_cast<uint8_t>(bg);
  // --reverse is the prompt's "Reverse order = 1".
  s.nineTileOrder = NineTileOrderFor(args.Has("--reverse"));
  s.cancel = InterruptToken();
  if (int rc = CheckOutputs(args, {p[0], p[1]}, {p[2]}); rc != kOk) return rc;
  Image image, depth, out;
  if (!LoadPicture(p[0], image) || !LoadPicture(p[1], depth)) return Failure();
  if (!Make3D_Wrapper(image, out, depth, s, false, true) || out.IsEmpty()) return Failure();
  if (!SavePicture(p[2], out, *type)) return Failure();
  if (args.Has("--json")) {
    JsonObject o;
    o.Add("output", p[2]).Add("width", out.Width()).Add("height", out.Height()).Add("magnitude", m);
    // The background is reported after truncation, as it was used, and tiles is 0 for a plain
    // stereo view.
    o.Add("background", static_cast<int>(s.backgroundLevel)).Add("tiles", tiles.empty() ? 0 : std::stoi(tiles));
    o.Add("reverse", args.Has("--reverse"));
    PrintJson(o);
  }
  return kOk;
}

int DepthCueCmd(const ParsedArgs& args) {
  const auto& p = args.positional;
  // Each flag adds 0 or 1, so the sum is 1 only for exactly one choice; none gives 0, two give 2,
  // and both are refused.
  int modes = args.Has("--generic") + args.Has("--landscape") + args.Has("--portrait");
  if (modes != 1) return UsageError("choose one of --generic, --landscape, --portrait");
  if (int rc = CheckOutputs(args, {p[0]}, {p[1], p[2]}); rc != kOk) return rc;
  Image left, right;
  // The one input goes into left. The chosen function fills right, and both are saved as the pair.
  if (!LoadPicture(p[0], left)) return Failure();
  if (args.Has("--generic")) DepthCue(left, right, false, true);
  else if (args.Has("--landscape")) LandscapeDepth(left, right);
  else PortraitDepth(left, right, true);
  // Only right needs the test: left held a picture before the call, while right began empty.
  if (right.IsEmpty()) return Failure();
  if (int rc = SavePair(args, left, right, p[1], p[2]); rc != kOk) return rc;
  if (args.Has("--json")) {
    JsonObject o = PairResult(p[1], p[2], left, right);
    // With exactly one flag set, the remaining case can only be portrait.
    o.Add("mode", args.Has("--generic") ? "generic" : args.Has("--landscape") ? "landscape" : "portrait");
    PrintJson(o);
  }
  return kOk;
}

// Turns one depth map into a pair of dot pictures, with the same magnitude and background checks
// as Make3D but no tile modes.
int Rds(const ParsedArgs& args) {
  const auto& p = args.positional;
  double m = 0.2, bg = 255;
  if (args.Has("--magnitude") && !ParseNumber(args.Get("--magnitude"), m)) return UsageError("--magnitude M: a number");
  if (args.Has("--background") && (!ParseNumber(args.Get("--background"), bg) || bg < 0 || bg > 255))
    return UsageError("--background L: 0-255");
  if (int rc = CheckOutputs(args, {p[0]}, {p[1], p[2]}); rc != kOk) return rc;
  Image left, right;
  // The depth map is loaded into right, not left. RandomDotStereogram takes it from there and both
  // images are its result, so both are tested for being empty.
  if (!LoadPicture(p[0], right)) return Failure();
  // The background is passed as a float and keeps its fraction here, unlike in Make3D, and the
  // JSON reports it as typed.
  RandomDotStereogram(left, right, true, static_cast<float>(m), static_cast<float>(bg));
  if (left.IsEmpty() || right.IsEmpty()) return Failure();
  if (int rc = SavePair(args, left, right, p[1], p[2]); rc != kOk) return rc;
  if (args.Has("--json")) {
    JsonObject o = PairResult(p[1], p[2], left, right);
    o.Add("magnitude", m).Add("background", bg);
    PrintJson(o);
  }
  return kOk;
}

// The text lives as long as the program: the option table keeps its pointer.
const std::string& FilterHelp() {
  // Built once, on the first call, which comes from the filter registrar below while the program's
  // static objects are still being set up. The catalogue must therefore be usable at that early
  // point. Being constructed before that registrar is finished, the string is also destroyed after
  // it.
  static const std::string text = [] {
    std::string t =
        "function ID[:P0,P1,...] to run (repeatable).\n"
        "      Values not given take the defaults listed (else 0); the corrections listed apply to every value, as\n"
        "      in the GUI's prompts and in replayed sets, and each value filled in or corrected is printed on\n"
        "      stderr. On a picture ID 36 shifts by P0, as when a set is replayed.";
    for (const auto& f : FilterCatalogue()) {
      // ParseApply refuses this ID, so the help must not offer it.
      if (f.id == kReservedFilterId) continue;
      t += "\n      " + std::to_string(f.id) + " " + f.name;
      // The pointer may be null as well as empty, and a std::string must not be built from a null
      // pointer.
      if (f.paramHelp && *f.paramHelp) t += std::string(": ") + f.paramHelp;
      if (const std::string d = FilterDefaultsText(f.id); !d.empty()) t += "; defaults " + d;
      // Only the first character is tested, so CorrectionText has to answer with an empty string,
      // not null, when there is nothing to say.
      if (*CorrectionText(f.correction)) t += std::string("; ") + CorrectionText(f.correction);
    }
    return t;
  }();
  return text;
}

// It must stand above the registrars that copy it, because objects in one source file are
// initialised from top to bottom.
const OptionSpec kType{"--type", "T", "image file type of the outputs (default: from their extensions; needed for an output to -)"};

// The two 4s before the handler are the least and the greatest number of positional arguments.
// Filter indexes p[0] to p[3] without a test of its own and relies on them. The true after the
// help text marks --apply as repeatable.
CommandRegistrar filter({"filter", "LEFT RIGHT LEFT_OUT RIGHT_OUT --apply ID[:P0,P1,...] [--apply ...] [--fast] [--save-set SET.flt]",
                         "Run filters on a pair, in order, and save both views.",
                         {{"--apply", "ID[:P...]", FilterHelp().c_str(), true},
                          {"--fast", nullptr, "fast forms (as on video frames)"},
                          {"--save-set", "SET.flt", "also write the steps as a filter set"}, kType, kJsonOption},
                         4, 4, Filter});
// The default of 10 in the help comes from DepthmapSettings, not from Depth, so the two have to be
// changed together.
CommandRegistrar depth({"depth", "LEFT RIGHT OUT [--fast] [--range PERCENT] [--disparity-out FILE] [--lr-check]",
                        "\"Create Depthmap\": the depth map of LEFT.",
                        {{"--fast", nullptr, "the fast engine settings"},
                         {"--range", "PERCENT", "search range in per cent of the width (default 10); the grey scale "
                                                "follows it"},
                         {"--disparity-out", "FILE", "also write the disparity in pixels to a fraction of a pixel: "
                                                     ".png (16-bit, x 16) or .pfm"},
                         {"--lr-check", nullptr, "left-right check: occluded pixels take the background's depth"},
                         kType, kJsonOption},
                        3, 3, Depth});
CommandRegistrar make3d({"make3d", "IMAGE DEPTH OUT [--magnitude M] [--background L] [--tiles 8|9] [--reverse]",
                         "\"Make 3D\": a new view (or an 8/9-tile picture) from a picture and its depth map.",
                         {{"--magnitude", "M", "depth magnitude (default 0.2, 1.0 for tiles)"},
                          {"--background", "L", "grey level of the background, 0-255 (default 255)"},
                          {"--tiles", "8|9", "render an eight- or nine-tile picture"},
                          {"--reverse", nullptr, "nine tiles in reverse order (the prompt's \"Reverse order\" = 1)"},
                          kType, kJsonOption},
                         3, 3, Make3D});
// The option table lists the three modes as independent flags; that exactly one is given is
// enforced by DepthCueCmd.
CommandRegistrar depthcue({"depthcue", "IMAGE LEFT_OUT RIGHT_OUT (--generic | --landscape | --portrait)",
                           "3D from one picture by depth cues (generic), or its landscape/portrait depth map.",
                           {{"--generic", nullptr, "\"Depth Cue\": the picture behind the screen"},
                            {"--landscape", nullptr, "depth map of a landscape into RIGHT_OUT"},
                            {"--portrait", nullptr, "depth map of a portrait into RIGHT_OUT"}, kType, kJsonOption},
                           3, 3, DepthCueCmd});
// The defaults named here are the starting values of m and bg in Rds.
CommandRegistrar rds({"rds", "DEPTH LEFT_OUT RIGHT_OUT [--magnitude M] [--background L]",
                      "Random dot stereogram of a depth map.",
                      {{"--magnitude", "M", "depth magnitude (default 0.2)"},
                       {"--background", "L", "grey level of the background, 0-255 (default 255)"}, kType,
                       kJsonOption},
                      3, 3, Rds});

}  // namespace

}  // namespace vist::cli
