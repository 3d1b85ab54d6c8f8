// Helpers shared by the image file tests: independent readers run as
// commands, byte access to written files.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace vist::test {

inline std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Runs a Python script with Debian's interpreter (the one with Pillow and
// numpy); answers its exit status, output in *out.
inline int RunPython(const std::string& script, const std::string& args, std::string* out) {
  const std::string file = TempDir() + "/script.py";
  std::ofstream(file) << script;
  return RunCommand("/usr/bin/python3 " + file + " " + args, out);
}

inline bool HaveTool(const std::string& name) { return RunCommand("command -v " + name + " >/dev/null") == 0; }

}  // namespace vist::test
