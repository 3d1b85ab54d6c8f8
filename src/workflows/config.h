// The configuration file "config.dat" in the documents folder: the main
// window's size, the six settings of the configuration window, the last
// folders of the file dialogs and the stereo layouts offered in lists and
// menus. All integers are 32-bit little-endian:
//
//   width, height, setting 0..5,
//   n1, input folder (n1 bytes, zero-terminated, n1 <= 512),
//   n2, output folder (n2 bytes, zero-terminated, n2 <= 1000),
//   28 bytes: 1 when layout ID 0..27 is offered, 0 when not.
//
// The reader takes a file as far as it is sound and tells which fields it
// got, so that the caller applies those and leaves the rest at their
// defaults; the writer always writes the whole layout, through a temporary
// file renamed over the old one.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/status.h"
#include "stereo/catalogue.h"

namespace vist {

// What the settings of the configuration window mean, by index.
enum ConfigSetting : int {
  kSettingUseResolution = 0,     // page-flip displays use the resolution below
  kSettingHorizontalRes = 1,
  kSettingVerticalRes = 2,
  kSettingReserved3 = 3,         // kept as read, written back unchanged
  kSettingReserved4 = 4,
  kSettingNoSystemDecoder = 5,   // 1: the system (GStreamer) decoder is not used
};
constexpr int kConfigSettings = 6;
// The folder fields' sizes in bytes, the terminating zero included.
constexpr int kInputFolderField = 512;
constexpr int kOutputFolderField = 1000;

struct ConfigData {
  int32_t windowWidth = 0;
  int32_t windowHeight = 0;
  std::array<int32_t, kConfigSettings> settings{};
  std::string inputFolder;
  std::string outputFolder;
  // 1 when the layout of that ID is offered.
  std::array<uint8_t, kNumStereoFormats> formats{};
};

// Which fields a read delivered, in file order; a field is only counted when
// every field before it was sound.
struct ConfigFields {
  bool size = false;          // width and height
  int settings = 0;           // settings 0 .. settings - 1
  bool inputFolder = false;   // a folder that fits its field (n1 > 0)
  bool outputFolder = false;
  int formats = 0;            // flags of IDs 0 .. formats - 1
  // Where the file stopped being sound or what was left out, in words.
  std::vector<std::string> problems;
  // The whole layout was there (extra bytes after it are a problem too).
  bool complete = false;
};

// "<documents>/config.dat".
std::string ConfigFilePath(const std::string& documentsFolder);

// The bytes of a whole configuration file. A folder too long for its field
// is written as an empty folder (and said in `problems`, when given), so a
// reader never meets a length beyond the field.
std::vector<uint8_t> EncodeConfig(const ConfigData& config, std::vector<std::string>* problems = nullptr);
// Reads `bytes` as far as they are sound into `config` (fields not delivered
// keep the values `config` held).
ConfigFields DecodeConfig(const std::vector<uint8_t>& bytes, ConfigData& config);

// The file: a missing file answers an error with `missing` set (the defaults
// stay); an unreadable one an error with the system's cause. Files above a
// few kilobytes are only read that far (the layout is never longer).
Status ReadConfigFile(const std::string& path, ConfigData& config, ConfigFields& fields, bool* missing = nullptr);
// Writes the whole file to a temporary beside `path` and renames it over.
Status WriteConfigFile(const std::string& path, const ConfigData& config, std::vector<std::string>* problems = nullptr);

// The resolution a page-flip display is launched at: the typed width and
// height when `useTyped` and both are whole numbers above 0, otherwise the
// screen's size.
struct Resolution {
  int width = 0;
  int height = 0;
  bool typed = false;  // the typed values were used
};
Resolution ChooseResolution(bool useTyped, const std::string& width, const std::string& height, int screenWidth,
                            int screenHeight);

// A whole number as ParseWholeNumber reads it (blanks around, a sign,
// digits and nothing else); text that is none gives 0, which no caller takes
// as a size. Values beyond 32 bits are held at the nearest end.
int32_t DecimalValue(const std::string& text);

}  // namespace vist
