// `encoders`: the video encoders --encoder takes and, for the two written
// through the AV writer library, the codecs --codec takes, as installed.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command.h"
#include "video/compressor.h"
#include "video/ravelin_binding.h"
#include "workflows/video_outputs.h"

namespace vist::cli {

namespace {

// Lists the encoder names the command line takes, each with the label and extension of its row in
// kVideoOutputKinds. For the rows written through the AV writer it also asks for the installed
// codecs and marks the default one. Text is printed row by row, while JSON entries are gathered
// and printed once at the end. A codec listing that fails does not stop the walk: the first reason
// is kept and turned into the exit code after the output.
struct EncoderName {
  const char* name;  // what --encoder takes
  int kind;          // its row in kVideoOutputKinds
};
// The numbers are indexes into kVideoOutputKinds, so reordering that table would tie names to the
// wrong rows. The order here is the order of the output: webm is row 1 but is listed third.
constexpr EncoderName kEncoderNames[] = {{"mpeg4", 0}, {"lossless", 2}, {"webm", 1}, {"wmv", 3}, {"avi", 4}};

// A list entry's description: its name without the element in brackets.
std::string Description(const AvWriterCodec& c) {
  // Searches from the end, so brackets earlier in the name survive. A name "Foo (x) (bar)" with
  // element "bar" becomes "Foo (x)"; a name without its element in brackets is kept whole.
  const size_t at = c.name.rfind(" (" + c.element + ")");
  return at == std::string::npos ? c.name : c.name.substr(0, at);
}

int Encoders(const ParsedArgs& args) {
  const bool json = args.Has("--json");
  std::string failure, list;
  for (const EncoderName& e : kEncoderNames) {
    const VideoOutputKind& kind = kVideoOutputKinds[e.kind];
    const bool avWriter = kind.encoderType == ENCODER_DSHOW;
    // Both AV writer rows share one encoder type, so the extension tells wmv from avi.
    const bool wmv = avWriter && std::string(kind.extension) == "wmv";
    std::vector<AvWriterCodec> codecs, sound;
    if (avWriter) {
      Status listed = ListAvWriterCodecs(true, wmv, codecs);
      // Sound codecs are listed for wmv alone, and only if the first listing worked; avi has the
      // fixed answer "PCM" below.
      if (listed && wmv) listed = ListAvWriterCodecs(false, true, sound);
      if (!listed && failure.empty()) failure = listed.reason();
    }
    // The default is what the codec dialog offers first.
    const std::string fallback = !avWriter ? "" : wmv ? (codecs.empty() ? "" : codecs[0].element) : "none";
    const std::string soundCodec = !avWriter ? "" : wmv ? (sound.empty() ? "" : sound[0].element) : "PCM";
    if (json) {
      JsonObject o;
      o.Add("name", e.name).Add("label", kind.label).Add("extension", kind.extension);
      if (avWriter) {
        std::string items = "[";
        if (!wmv) items += JsonObject().Add("name", "none").Add("description", "no compression").Add("default", true).Str();
        // The text starts as "[", so a length above 1 means an entry is already there and a comma
        // is due. For avi the "none" entry has been added before the loop.
        for (const AvWriterCodec& c : codecs)
          items += std::string(items.size() > 1 ? ", " : "") +
                   JsonObject().Add("name", c.element).Add("description", Description(c)).Add("default", c.element == fallback).Str();
        o.AddRaw("codecs", items + "]").Add("sound", soundCodec);
      }
      list += std::string(list.empty() ? "" : ", ") + o.Str();
      continue;
    }
    std::printf("%-9s %s (.%s)%s\n", e.name, kind.label, kind.extension, avWriter ? "; --codec:" : "");
    if (!avWriter) continue;
    if (!wmv) std::printf("            %-20s no compression (default)\n", "none");
    for (const AvWriterCodec& c : codecs)
      std::printf("            %-20s %s%s\n", c.element.c_str(), Description(c).c_str(),
                  c.element == fallback ? " (default)" : "");
    if (!soundCodec.empty()) std::printf("            sound: %s\n", soundCodec.c_str());
  }
  if (json) std::printf("{\"encoders\": [%s]}\n", list.c_str());
  // Comes last so that the encoders are still printed, and the JSON is still closed, when a codec
  // listing failed.
  if (!failure.empty()) return Failure(failure);
  return kOk;
}

const CommandRegistrar kEncoders({"encoders", "[--json]",
                                  "list the video encoders (--encoder) and the installed codecs of the wmv and avi "
                                  "encoders (--codec)",
                                  {kJsonOption}, 0, 0, Encoders});

}  // namespace

}  // namespace vist::cli
