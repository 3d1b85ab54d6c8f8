// Which files are videos: the extensions of every video container and raw
// video stream that the installed FFmpeg reads, less those the picture
// loaders claim (the toolkit's and our own formats). The open dialogs and
// drag and drop all ask this one table.
#pragma once

#include <string>
#include <vector>

namespace vist {

// The extensions in lower case without the dot, sorted, each once.
const std::vector<std::string>& VideoFileExtensions();
// Whether the name's extension (ignoring case) is one of them.
bool IsVideoFileName(const std::string& path);
// "*.ext" patterns of the table, for file dialog filters.
std::vector<std::string> VideoFilePatterns();

}  // namespace vist
