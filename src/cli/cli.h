// vistereon-cli: the command-line face of the core.
#pragma once

#include <string>
#include <vector>

namespace vist::cli {

// Exit statuses.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
// Ctrl-C or SIGTERM stopped a picture command before it wrote its outputs.
constexpr int kInterrupted = 130;

int Main(int argc, char** argv);
// Same, over already split arguments (without the program name).
int Run(const std::vector<std::string>& args);

}  // namespace vist::cli
