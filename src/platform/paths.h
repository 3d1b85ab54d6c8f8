// Folders: the executable's, the data folder, the documents folder.
#pragma once

#include <string>

namespace vist {

// Full path of the running program (from /proc/self/exe).
std::string ExecutablePath();
// Folder of the running program, without a trailing slash.
std::string ExecutableFolder();

// The folder that holds graphics/: the executable's folder in the build
// tree, or <prefix>/share/vistereon when installed. Empty when neither has it.
std::string FindDataFolder();

// Makes the data folder the working directory, logging "Orig: %s, Output: %s\n".
// Returns false when no data folder was found (the working directory is then
// the executable's folder).
bool EnterDataFolder();

// The user's documents folder (falls back to the home folder).
std::string DocumentsFolder();

// Makes a relative path absolute against the current working directory.
std::string AbsolutePath(const std::string& path);

// Folder of a file: the path up to and including its last '/', logged as
// "Orig: %s, Output: %s\n"; a path without '/' gives "".
std::string FolderOf(const std::string& path);

}  // namespace vist
