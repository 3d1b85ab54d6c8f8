/*
 * Lets a fuzz target run its input without windows or log output, gives path-taking readers a real
 * file, and turns a failed check into an abort. Function-local statics hold the silent host and
 * the scratch path until the process ends, so later inputs reuse them.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/log.h"
#include "platform/uihost.h"

namespace vist::fuzz {

namespace {

class SilentHost : public UiHost {
 public:
  void ShowMessage(const std::string&, MessageKind) override {}
  bool AskYesNo(const std::string&) override { return false; }
  void ProgressStart(const std::string&, int, void*) override {}
  bool ProgressStep(int) override { return false; }
  void ProgressEnd() override {}
};

std::string ScratchFolder() {
  std::error_code ec;
  return std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path().string();
}

}  // namespace

void Quiet() {
  static bool done = [] {
    static SilentHost host;
    SetHost(&host);
    SetLogSink([](const std::string&) {});
    return true;
  }();
  (void)done;
}

std::string ScratchFile(const uint8_t* data, size_t size, const std::string& suffix) {
  // The process ID keeps fuzzers running side by side from overwriting each other's file.
  static const std::string base = ScratchFolder() + "/vistereon-fuzz-" + std::to_string(getpid());
  // The last scratch file goes when the process ends.
  static struct Scratch {
    std::string path;
    ~Scratch() {
      if (!path.empty()) std::remove(path.c_str());
    }
  } scratch;
  std::string& last = scratch.path;
  const std::string path = base + suffix;
  // A repeated suffix gives the same path, which "wb" truncates; only a change of suffix leaves an
  // old file to remove.
  if (!last.empty() && last != path) std::remove(last.c_str());
  last = path;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::perror(path.c_str());
    std::abort();
  }
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  return path;
}

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz: broken promise: %s\n", what);
  std::abort();
}

}  // namespace vist::fuzz
