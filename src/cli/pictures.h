// Loading, saving and option helpers shared by the CLI's picture commands.
#pragma once

#include <optional>
#include <string>

#include "cli/command.h"

namespace vist {
class Image;
}

namespace vist::cli {

bool LoadPicture(const std::string& path, Image& img);
bool SavePicture(const std::string& path, const Image& img, int type);

// Reads a FORMAT option, taking what the option's row says it takes (its
// FormatRange); prints the usage error (listing the valid names) itself and
// answers nullopt when it is missing or unknown.
std::optional<int> ParseFormatOption(const ParsedArgs& args, const char* option);

// Applies --filters SET.flt to the pair as a still; kOk when there is none.
int ApplyFilterSetOption(const ParsedArgs& args, Image& left, Image& right);

// `info` for a file that is not a picture (videos, when available): `file`
// is read, `name` is what it is called ("-" for standard input).
int InfoOther(const ParsedArgs& args, const std::string& file, const std::string& name);

}  // namespace vist::cli
