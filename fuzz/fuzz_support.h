// Shared plumbing of the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vist::fuzz {

// Silences the log and installs a host that shows nothing, once per process:
// the readers report through both, and a fuzzer runs them millions of times.
void Quiet();

// Writes the bytes to this process's scratch file ending in `suffix` (on
// tmpfs when there is one) and answers its path. The readers take paths.
std::string ScratchFile(const uint8_t* data, size_t size, const std::string& suffix);

// Stops the fuzzer with a crash report when a reader broke its promise
// (for example answered true with an empty picture).
void Require(bool condition, const char* what);

}  // namespace vist::fuzz
