#include "cli/pictures.h"

#include <filesystem>

#include "image/image.h"
#include "image/imagefile.h"

namespace vist::cli {

bool LoadPicture(const std::string& path, Image& img) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    SetReason("no such file: " + path);
    return false;
  }
  return LoadImage(path, img);
}

bool SavePicture(const std::string& path, const Image& img, int type) { return SaveImage(path, img, type); }

std::optional<int> ParseFormatOption(const ParsedArgs& args, const char* option, bool allowDisplayTypes) {
  if (!args.Has(option)) {
    UsageError(std::string("missing ") + option + " FORMAT");
    return std::nullopt;
  }
  std::string text = args.Get(option);
  auto id = ParseFormat(text, allowDisplayTypes);
  if (!id) UsageError("unknown format '" + text + "'. " + FormatNamesList(allowDisplayTypes));
  return id;
}

int ApplyFilterSetOption(const ParsedArgs& args, Image&, Image&) {
  if (!args.Has("--filters")) return kOk;
  return Failure("filter sets are not available yet");
}

int InfoOther(const ParsedArgs&, const std::string& file) { return Failure("not a picture: " + file); }

}  // namespace vist::cli
