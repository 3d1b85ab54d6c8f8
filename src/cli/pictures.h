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
// Writes the picture beside `path`; it gets its name only when the command
// ends well (CommitPictures), so a command stopped or failing after one of
// its pictures leaves none of them and every older file as it was. Refuses
// once Ctrl-C or SIGTERM arrived.
bool SavePicture(const std::string& path, const Image& img, int type);
// Gives every picture saved in this run its name: kOk, or the failure (130
// when the run was interrupted, and then nothing is renamed).
int CommitPictures();
// Removes the pictures saved in this run that have no name yet.
void DiscardPictures();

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
