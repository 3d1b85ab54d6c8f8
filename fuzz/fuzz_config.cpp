// The configuration file reader on whole files: what it delivers must fit
// the fields, and what it delivered, written again, must read back whole and
// the same.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "workflows/config.h"

// Puts the input bytes through a scratch file and ReadConfigFile, checks the limits of what came
// back, then sends the result through EncodeConfig and DecodeConfig in memory and compares the
// two. A broken rule ends in Require with its message.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vist::fuzz::Quiet();
  const std::string path = vist::fuzz::ScratchFile(data, size, ".dat");
  vist::ConfigData read;
  vist::ConfigFields got;
  // Damaged content must not fail the read: it shows in the counts, complete and problems instead.
  vist::fuzz::Require(vist::ReadConfigFile(path, read, got).ok(), "ReadConfigFile could not read an existing file");
  vist::fuzz::Require(read.inputFolder.size() < vist::kInputFolderField, "an input folder beyond its field");
  vist::fuzz::Require(read.outputFolder.size() < vist::kOutputFolderField, "an output folder beyond its field");
  vist::fuzz::Require(got.settings >= 0 && got.settings <= vist::kConfigSettings, "a settings count out of range");
  // This bound must hold before the loop below uses the count to index the flags.
  vist::fuzz::Require(got.formats >= 0 && got.formats <= vist::kNumStereoFormats, "a flag count out of range");
  vist::fuzz::Require(got.complete == (got.formats == vist::kNumStereoFormats), "complete without every flag");
  vist::fuzz::Require(got.complete || !got.problems.empty(), "an incomplete file without a word on why");
  for (int id = 0; id < got.formats; ++id) vist::fuzz::Require(read.formats[id] <= 1, "a flag other than 0 or 1");

  // Encoding starts from the data even when the input was cut short, so fields the file never
  // reached must also survive the round trip.
  const std::vector<uint8_t> again = vist::EncodeConfig(read);
  vist::ConfigData back;
  const vist::ConfigFields second = vist::DecodeConfig(again, back);
  vist::fuzz::Require(second.complete && second.problems.empty(), "a written file that does not read back whole");
  vist::fuzz::Require(back.windowWidth == read.windowWidth && back.windowHeight == read.windowHeight &&
                          back.settings == read.settings && back.inputFolder == read.inputFolder &&
                          back.outputFolder == read.outputFolder && back.formats == read.formats,
                      "a written file that reads back otherwise");
  return 0;
}
