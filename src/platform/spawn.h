// Starting an outside program on a file and waiting for it, without a shell:
// the command is split into words as a shell would split them, the file
// name is one more word, so no character in either can start anything else.
#pragma once

#include <string>

#include "platform/status.h"

namespace vist {

// The command line as a person would type it: the command, then the file
// name quoted.
std::string CommandLineFor(const std::string& command, const std::string& file);

// Runs `command` with `file` as its last argument and waits until it ends.
// Fails only when the program cannot be started (its own exit status is its
// business: an editor closed without saving leaves the file as it was).
Status RunProgramOnFile(const std::string& command, const std::string& file);

}  // namespace vist
