#include "cli/pictures.h"

#include <filesystem>

#include "image/image.h"
#include "image/imagefile.h"
#include "processing/filter_list.h"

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

int ApplyFilterSetOption(const ParsedArgs& args, Image& left, Image& right) {
  if (!args.Has("--filters")) return kOk;
  std::string set = args.Get("--filters");
  std::error_code ec;
  if (!std::filesystem::exists(set, ec)) return Failure("no such filter set: " + set);
  if (!LoadFilterSet(set)) return Failure();
  // A still: not video, frame 0.
  ApplyFilterList(left, right, false, 0, 0);
  return kOk;
}

int InfoOther(const ParsedArgs&, const std::string& file) { return Failure("not a picture: " + file); }

}  // namespace vist::cli
