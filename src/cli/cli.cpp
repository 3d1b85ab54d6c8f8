#include "cli/cli.h"

#include <cstdio>

#include "platform/log.h"

namespace vist::cli {

namespace {

void PrintUsage(FILE* out) {
  std::fprintf(out,
               "Usage: vistereon-cli COMMAND [options] ARGS...\n"
               "\n"
               "Makes, converts and edits stereoscopic 3D pictures and videos.\n"
               "\n"
               "Options:\n"
               "  --help       show this help\n"
               "  --version    show the version\n");
}

}  // namespace

int Run(const std::vector<std::string>& args) {
  // Log lines go to stderr only with --verbose; nothing else is wired yet.
  SetLogSink([](const std::string&) {});
  if (args.empty()) {
    PrintUsage(stderr);
    return kUsage;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    PrintUsage(stdout);
    return kOk;
  }
  if (args[0] == "--version") {
    std::printf("vistereon-cli %s\n", VISTEREON_VERSION);
    return kOk;
  }
  std::fprintf(stderr, "error: unknown command '%s'\n", args[0].c_str());
  PrintUsage(stderr);
  return kUsage;
}

int Main(int argc, char** argv) { return Run(std::vector<std::string>(argv + 1, argv + argc)); }

}  // namespace vist::cli
