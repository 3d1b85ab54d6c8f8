// The catalogue of stereo layouts (IDs 0-27) and display types (IDs 28-37),
// one ID space, and the mapping between IDs and combo box positions.
#pragma once

#include <string>
#include <vector>

namespace vist {

constexpr int kNumStereoFormats = 28;
constexpr int kNumDisplayTypes = 10;
constexpr int kFirstDisplayType = 28;
constexpr int kLastDisplayType = kFirstDisplayType + kNumDisplayTypes - 1;

// The layouts by ID, for readable code.
enum StereoFormatId {
  kParallel = 0, kCrossEyed = 1, kAboveBelow = 2, kGreyAnaglyph = 3, kColourAnaglyph = 4,
  kInterlaced = 5, kYellowAnaglyph = 6, kVerticalInterlace = 7, k2DLeft = 8, k2DRight = 9,
  kGreyYellowAnaglyph = 10, kDLP3D = 11, kWOWvx = 12, kSBSSensio = 13, kMagentaGreenAnaglyph = 14,
  kEightTile = 15, kNineTile = 16, kVuzix = 17, kIZ3D = 18, kVuzixCrossView = 19,
  kVuzixSequential = 20, kVuzixSequentialCross = 21, kVuzixYellowAnaglyph = 22,
  kVuzixYellowAnaglyphCross = 23, kVuzixGreyAnaglyph = 24, kVuzixGreyAnaglyphCross = 25,
  kVuzixColourAnaglyph = 26, kVuzixColourAnaglyphCross = 27,
};

// Fixed facts of a stereo layout: one row per ID.
struct StereoFormatInfo {
  const char* name;
  bool enabledByDefault;
  const char* menuIcon;  // file under ./graphics/menu/
};

// Fixed facts of a display type: one row per ID - 28.
struct DisplayTypeInfo {
  const char* name;
  int lineCode;
  int imageFormat;
  bool fullScreen;
  int method;  // 1 OpenGL window, 2 quad-buffered OpenGL, 3 page flip, 4 two outputs
  bool swapEyes;
};

extern const StereoFormatInfo kStereoFormatTable[kNumStereoFormats];
extern const DisplayTypeInfo kDisplayTypeTable[kNumDisplayTypes];

struct StereoFormatEntry {
  std::string name;
  int comboPos = -1;
  bool enabled = false;
};

struct DisplayTypeEntry {
  std::string name;
  int comboPos = 0;
  int lineCode = 0;
  int imageFormat = 0;
  bool fullScreen = true;
  int method = 1;
  bool swapEyes = false;
  bool enabled = true;
};

// Recomputes both catalogues from the enabled flags.
void RebuildCatalogue();
// Every format on except 12, 15, 16 and 19-27; then rebuild.
void SetDefaultFormats();
void SetFormatEnabled(int id, bool enabled);
bool FormatEnabled(int id);
int EnabledFormatCount();

const StereoFormatEntry& GetStereoFormat(int id);

// Name of a stereo format or display type ID ("" for IDs outside 0-37).
std::string NameOfID(int id);
// Stereo formats only: IDs above 27 log "Unknown 3D image type. - PopulateCombo.\n".
bool StereoFormatName(int id, std::string& name);

int ComboPosOfID(int id);
int IDToComboPos(int pos);

const DisplayTypeEntry& GetDisplayfromID(int id);
int DisplayLineCode(int id);
int DisplayImageFormat(int id, bool* swapEyes = nullptr);
bool DisplayFullScreen(int id);
int DisplayMethod(int id);

// The rows a combo filled with the catalogue shows: enabled formats in ID
// order, then (when asked) all display types. Index = combo position.
std::vector<int> ComboIDs(bool withDisplayTypes);

// (name, ID) rows of the configuration dialog's list: enabled formats, or all
// when asked, never ID 18.
std::vector<std::pair<std::string, int>> FormatListForConfig(bool all);

}  // namespace vist
