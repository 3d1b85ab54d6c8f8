// Picture commands: formats, info, detect, split, combine, convert, linecode.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <functional>
#include <string>

#include "cli/command.h"
#include "cli/pictures.h"
#include "cli/stdio.h"
#include "image/image.h"
#include "image/imagefile.h"
#include "image/picture_damage.h"
#include "platform/numbers.h"
#include "stereo/catalogue.h"
#include "stereo/vuzix.h"
#include "stereo/stereo.h"

namespace vist::cli {

namespace {

// Describes pictures and moves stereo pictures between layouts. Some commands only print what they
// find; the others load pictures, decode or encode them and save the result. Combining and
// converting share one routine that checks the outputs, calls an encoding step handed to it as a
// function and saves what the step made, so the two differ only in how they build that step.
// Layout options are parsed before a picture is loaded, and each command answers an exit code.
int Formats(const ParsedArgs& args) {
  if (args.Has("--json")) {
    std::string list = "[";
    for (int id = 0; id <= kLastDisplayType; ++id) {
      JsonObject o;
      o.Add("id", id).Add("name", NameOfID(id)).Add("kind", id < kNumStereoFormats ? "layout" : "display");
      // Layouts and display types share one run of ids, with the layouts first. Only ids below
      // kNumStereoFormats have a row in kStereoFormatTable, so the comparison must come before the
      // lookup; display types count as enabled.
      o.Add("enabled_by_default", id < kNumStereoFormats ? kStereoFormatTable[id].enabledByDefault : true);
      list += (id ? ", " : "") + o.Str();
    }
    // The opening bracket is already in list, so the format text adds only the closing one.
    std::printf("{\"formats\": %s]}\n", list.c_str());
    return kOk;
  }
  for (int id = 0; id <= kLastDisplayType; ++id) {
    bool byDefault = id < kNumStereoFormats ? kStereoFormatTable[id].enabledByDefault : true;
    std::printf("%2d  %-32s %s%s\n", id, NameOfID(id).c_str(), id < kNumStereoFormats ? "layout " : "display",
                byDefault ? "" : "  (off by default)");
  }
  return kOk;
}

// Uses the same Detect3DFormat as Info, so both commands name the same layout for a picture that
// Info decodes.
int Detect(const ParsedArgs& args) {
  Image img;
  if (!LoadPicture(args.positional[0], img)) return Failure();
  int id = Detect3DFormat(img);
  if (args.Has("--json"))
    std::printf("%s\n", JsonObject().Add("id", id).Add("name", NameOfID(id)).Str().c_str());
  else
    std::printf("%d %s\n", id, NameOfID(id).c_str());
  return kOk;
}

// Pictures above this many pixels are described from their header: reading
// one whole only to print its size would take gigabytes and most of a minute.
// Photoshop files are read as usual: their reader refuses a declared size
// that the file's data cannot hold before it allocates anything.
constexpr int64_t kInfoDecodeLimit = 100'000'000;

// Tries three ways in turn: the header alone for a very large picture, then a full decode, and
// last InfoOther for a file that does not look like a picture.
int Info(const ParsedArgs& args) {
  // What is read, and the name it is described by ("-" for standard input).
  const std::string file = InputFile(args.positional[0]);
  const std::string& name = args.positional[0];
  // EnsureExtension gets a copy, so the path used for reading stays as it is whatever happens to
  // the string.
  std::string probe = file;
  // The product is taken in 64 bits because 50000 x 50000 is 2,500,000,000, more than a 32-bit int
  // holds. A picture of 10000 x 10000 is exactly at the limit and is still decoded; 10001 x 10000
  // is described from its header.
  if (PictureHeader header; !EnsureExtension("psd", probe, false) && ReadPictureHeader(file, header) &&
                            int64_t{header.width} * header.height > kInfoDecodeLimit) {
    // A readable header is not enough: a size beyond the picture limit is reported as an error
    // instead of being described.
    if (!FitsPictureLimit(header.width, header.height, header.bytesPerPixel))
      return Failure("cannot open " + name + ": it declares a picture of " + std::to_string(header.width) + "x" +
                     std::to_string(header.height) + ", larger than the largest picture this program handles");
    if (args.Has("--json")) {
      JsonObject o;
      o.Add("file", name).Add("kind", "image").Add("width", header.width).Add("height", header.height);
      // Detecting the layout needs the pixels, which are not read here. The layout keys stay in
      // the object as null, so a script finds the same keys as for a decoded picture, and
      // from_header tells the two cases apart.
      o.Add("bytes_per_pixel", header.bytesPerPixel).AddRaw("layout_id", "null").AddRaw("layout", "null");
      o.Add("from_header", true);
      PrintJson(o);
    } else {
      std::printf("Image: %s\nWidth: %d\nHeight: %d\nBytes per pixel: %d\n"
                  "Detected layout: not read (a picture this large is described from its header)\n",
                  name.c_str(), header.width, header.height, header.bytesPerPixel);
    }
    return kOk;
  }
  Image img;
  if (!LoadPicture(name, img)) {
    // A file that starts as a picture is described as one, damaged or not:
    // FFmpeg would otherwise take a broken JPEG for a one-frame video.
    std::string probe = file;
    // The first bytes of the file decide, and for mpo and psd the file name counts as well.
    if (PictureMagicOfFile(file) != PictureMagic::Unknown || EnsureExtension("mpo", probe, false) ||
        EnsureExtension("psd", probe, false))
      return Failure();
    return InfoOther(args, file, name);
  }
  int id = Detect3DFormat(img);
  if (args.Has("--json")) {
    JsonObject o;
    o.Add("file", name).Add("kind", "image").Add("width", img.Width()).Add("height", img.Height());
    o.Add("bytes_per_pixel", img.BytesPerPixel()).Add("layout_id", id).Add("layout", NameOfID(id));
    PrintJson(o);
  } else {
    std::printf("Image: %s\nWidth: %d\nHeight: %d\nBytes per pixel: %d\nDetected layout: %d %s\n", name.c_str(),
                img.Width(), img.Height(), img.BytesPerPixel(), id, NameOfID(id).c_str());
  }
  return kOk;
}

// Settles the layout, both file types and the output checks before the source is loaded, so a
// mistake in the arguments costs no decoding.
int Split(const ParsedArgs& args) {
  const auto& p = args.positional;
  auto from = ParseFormatOption(args, "--from");
  if (!from) return kUsage;
  auto leftType = ImageTypeFor(args, p[1]);
  auto rightType = ImageTypeFor(args, p[2]);
  if (!leftType || !rightType) return UnknownOutputType(args, {p[1], p[2]});
  if (int rc = CheckOutputs(args, {p[0]}, {p[1], p[2]}); rc != kOk) return rc;
  Image src, left, right;
  if (!LoadPicture(p[0], src)) return Failure();
  if (const Status decoded = Decode3DImage(src, left, right, *from, args.Has("--fast")); !decoded)
    return Failure(decoded);
  // The right view is written only if the left one was saved.
  if (!SavePicture(p[1], left, *leftType) || !SavePicture(p[2], right, *rightType)) return Failure();
  // The width and height reported are those of the left view.
  if (args.Has("--json"))
    PrintJson(JsonObject().Add("left", p[1]).Add("right", p[2]).Add("width", left.Width()).Add("height", left.Height()));
  return kOk;
}

// Makes the stereo picture (and the second output of "2D Left", "2D Right"
// and "iZ3D" when asked for) or answers the exit code of the failure.
using EncodeStep = std::function<int(Image& encoded, Image* second, float& aspect)>;

// Checks the outputs, encodes and saves, with the second output going to
// --out2.
int EncodeAndSave(const ParsedArgs& args, const std::string& out, const std::vector<std::string>& inputs,
                  const EncodeStep& encode) {
  auto type = ImageTypeFor(args, out);
  if (!type) return UnknownOutputType(args, {out});
  std::string out2 = args.Get("--out2");
  std::vector<std::string> outputs = {out};
  // The second output joins the list only when it was asked for, so CheckOutputs sees every file
  // this call may write.
  if (!out2.empty()) outputs.push_back(out2);
  if (int rc = CheckOutputs(args, inputs, outputs); rc != kOk) return rc;
  Image encoded, second;
  float aspect = 0;
  // A null second picture tells the step that no second output is wanted. The step also fills in
  // aspect, which is otherwise reported as 0.
  if (int rc = encode(encoded, out2.empty() ? nullptr : &second, aspect); rc != kOk) return rc;
  if (!SavePicture(out, encoded, *type)) return Failure();
  // A layout that makes no second picture leaves second empty. In that case --out2 writes nothing
  // and the command still succeeds, which is why the file type is looked up only inside this
  // branch.
  if (!out2.empty() && !second.IsEmpty()) {
    auto type2 = ImageTypeFor(args, out2);
    if (!type2) return UnknownOutputType(args, {out2});
    if (!SavePicture(out2, second, *type2)) return Failure();
  }
  if (args.Has("--json"))
    PrintJson(JsonObject().Add("output", out).Add("width", encoded.Width()).Add("height", encoded.Height())
                  .Add("aspect", static_cast<double>(aspect)));
  return kOk;
}

// The pair after the optional filter set, encoded.
EncodeStep PairEncoder(const ParsedArgs& args, Image& left, Image& right, int to) {
  // Holds args and both images by reference, so the step must run while the caller's variables are
  // alive. Combine and Convert ensure this by passing it straight to EncodeAndSave, which calls it
  // before returning.
  return [&args, &left, &right, to](Image& encoded, Image* second, float& aspect) {
    // The filters change the pair itself, so they have to run before the encoding. As part of the
    // step they also wait until EncodeAndSave has checked the outputs.
    if (int rc = ApplyFilterSetOption(args, left, right); rc != kOk) return rc;
    const Status status =
        Encode3DImage(aspect, left, encoded, second, right, to, args.Has("--fast"), 0, 0, args.Has("--swap"));
    return status ? kOk : Failure(status);
  };
}

// CheckOutputs runs twice: here for the inputs alone, and again in EncodeAndSave, where the output
// is known as well.
int Combine(const ParsedArgs& args) {
  const auto& p = args.positional;
  auto to = ParseFormatOption(args, "--to");
  if (!to) return kUsage;
  // Both inputs "-" is refused before standard input is read.
  if (int rc = CheckOutputs(args, {p[0], p[1]}, {}); rc != kOk) return rc;
  Image left, right;
  if (!LoadPicture(p[0], left) || !LoadPicture(p[1], right)) return Failure();
  return EncodeAndSave(args, p[2], {p[0], p[1]}, PairEncoder(args, left, right, *to));
}

// Takes one of two paths. Without filters the source goes to the new layout in one call; with them
// it is first decoded into two views, because a filter set works on a separate left and right
// picture.
int Convert(const ParsedArgs& args) {
  const auto& p = args.positional;
  auto from = ParseFormatOption(args, "--from");
  if (!from) return kUsage;
  auto to = ParseFormatOption(args, "--to");
  if (!to) return kUsage;
  Image src, left, right;
  if (!LoadPicture(p[0], src)) return Failure();
  if (!args.Has("--filters")) {
    // Nothing changes the views between the layouts: one step, which reads
    // side-by-side views in place.
    return EncodeAndSave(args, p[1], {p[0]}, [&](Image& encoded, Image* second, float& aspect) {
      const Status status = Convert3DImage(aspect, src, *from, encoded, second, *to, args.Has("--fast"),
                                           args.Has("--swap"));
      return status ? kOk : Failure(status);
    });
  }
  // --fast applies to this decoding and again to the encoding, whereas --swap is left to
  // PairEncoder, so the filters see the views in their decoded order.
  if (const Status decoded = Decode3DImage(src, left, right, *from, args.Has("--fast")); !decoded)
    return Failure(decoded);
  return EncodeAndSave(args, p[1], {p[0]}, PairEncoder(args, left, right, *to));
}

// CODE of linecode: the codes the core draws.
std::string LineCodeList() {
  // Joins the codes for a sentence, with "or" before the last one: codes 1, 2 and 3 would give "1,
  // 2 or 3", two codes "1 or 2", and a single code stands alone.
  std::string list;
  const std::vector<int> codes = LineCodeValues();
  for (size_t i = 0; i < codes.size(); ++i)
    list += (i == 0 ? "" : i + 1 == codes.size() ? " or " : ", ") + std::to_string(codes[i]);
  return list;
}

int LineCode(const ParsedArgs& args) {
  const auto& p = args.positional;
  long long code = 0;
  // A number beyond int is no code (it must not wrap round to one).
  if (!ParseWholeNumber(p[0], code) || code < INT_MIN || code > INT_MAX)
    return UsageError("CODE must be one of " + LineCodeList());
  auto type = ImageTypeFor(args, p[1]);
  if (!type) return UnknownOutputType(args, {p[1]});
  if (int rc = CheckOutputs(args, {}, {p[1]}); rc != kOk) return rc;
  Image img;
  // The cast loses nothing because code was held to the range of int above; without that check
  // 4294967297 would turn into 1. Whether a number within the range is a code at all is left to
  // GenLineCode.
  if (const Status made = GenLineCode(static_cast<int>(code), img); !made) return Failure(made);
  if (!SavePicture(p[1], img, *type)) return Failure();
  if (args.Has("--json"))
    PrintJson(JsonObject().Add("output", p[1]).Add("code", static_cast<int>(code)).Add("width", img.Width())
                  .Add("height", img.Height()));
  return kOk;
}

// One --type serves all outputs of a command: Split uses it for both views, and EncodeAndSave for
// the main and the second output.
const OptionSpec kType{"--type", "T", "image file type of the output (default: from its extension; needed for an output to -)"};
const OptionSpec kFast{"--fast", nullptr, "nearest-neighbour resampling, line dropping"};
const OptionSpec kSwap{"--swap", nullptr, "exchange left and right before encoding"};
const OptionSpec kFilters{"--filters", "SET.flt", "apply a filter set to the pair before encoding"};
const OptionSpec kOut2{"--out2", "FILE", "second output of \"2D Left\", \"2D Right\" and \"iZ3D\""};
const OptionSpec kFromLayout{"--from", "FORMAT", "layout of the input", false, FormatRange::Layouts};
// Display types are accepted only as a target; an input has to be in one of the layouts.
const OptionSpec kToAny{"--to", "FORMAT", "layout or display type to encode", false, FormatRange::LayoutsAndDisplays};


// The id ranges in this help text are typed by hand, while Formats loops up to the constants, so a
// new layout or display type means changing the text too.
CommandRegistrar formats({"formats", "[--json]", "List stereo layouts 0-27 and display types 28-37.", {kJsonOption}, 0, 0,
                          Formats});
CommandRegistrar info({"info", "FILE [--json]", "Describe a picture (size, bytes per pixel, detected layout) or a video.",
                       {kJsonOption}, 1, 1, Info});
CommandRegistrar detect({"detect", "IMAGE", "Print the detected layout as ID NAME.", {kJsonOption}, 1, 1, Detect});
CommandRegistrar split({"split", "IMAGE LEFT RIGHT --from FORMAT [--fast]", "Split a stereo picture into its two views.",
                        {kFromLayout, kType, kFast, kJsonOption}, 3, 3, Split});
CommandRegistrar combine({"combine", "LEFT RIGHT OUT --to FORMAT [--type T] [--fast] [--swap] [--filters SET.flt] [--out2 FILE]",
                          "Encode a stereo pair into one layout.",
                          {kToAny, kType, kFast, kSwap, kFilters, kOut2, kJsonOption},
                          3, 3, Combine});
CommandRegistrar convert({"convert", "IN OUT --from FORMAT --to FORMAT [--type T] [--fast] [--swap] [--filters SET.flt]",
                          "Convert a stereo picture from one layout to another.",
                          {kFromLayout, kToAny,
                           kType, kFast, kSwap, kFilters, kOut2, kJsonOption},
                          2, 2, Convert});
// LineCodeList is called while this object is initialised, normally before main starts, so
// LineCodeValues must already give its answer at that point.
CommandRegistrar linecode({"linecode", "CODE OUT", "Write the glasses activation picture of a line code.", {kType, kJsonOption}, 2, 2,
                           LineCode,
                           "CODE: " + LineCodeList() + " (the glasses' activation codes)"});

}  // namespace

}  // namespace vist::cli
