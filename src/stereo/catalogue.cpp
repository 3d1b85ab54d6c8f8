/*
 * Pairs two constant tables with file-level entries that hold the current enabled flags and combo
 * positions. A change of flags goes through RebuildCatalogue, which numbers the enabled formats
 * from 0 and puts the display types after them, so positions shift when a format is switched while
 * IDs stay put. The lookups only read these entries. Nothing here locks them, so a switch must not
 * overlap a lookup on another thread.
 */
#include "stereo/catalogue.h"

#include "platform/log.h"

namespace vist {

// The row index is the ID, so the order must match StereoFormatId.
const StereoFormatInfo kStereoFormatTable[kNumStereoFormats] = {
    {"Parallel", true, "glasses.png"},
    {"Cross Eyed", true, "glasses.png"},
    {"Above/Below", true, "glasses.png"},
    {"Grey Anaglyph", true, "glasses_red_green.png"},
    {"Colour Anaglyph", true, "glasses_red_cyan.png"},
    {"Interlaced", true, "glasses_int.png"},
    {"Yellow Anaglyph", true, "glasses_yel_blue.png"},
    {"Vertical Interlace", true, "glasses.png"},
    {"2D Left", true, "glasses_left.png"},
    {"2D Right", true, "glasses_right.png"},
    {"Grey Yellow Anaglyph", true, "glasses_yel_blue.png"},
    {"DLP 3D", true, "glasses.png"},
    {"WOWvx", false, "glasses.png"},
    {"SBS/Sensio", true, "glasses.png"},
    {"Magenta Green Anaglyph", true, "glasses_mag_green.png"},
    {"Eight Tile", false, "glasses.png"},
    {"Nine Tile", false, "glasses.png"},
    {"Vuzix", true, "glasses.png"},
    {"iZ3D", false, "glasses.png"},
    {"Vuzix (Cross View)", false, "glasses.png"},
    {"Vuzix (Sequential)", false, "glasses.png"},
    {"Vuzix (Sequential Cross)", false, "glasses.png"},
    {"Vuzix (Yellow Anagylph)", false, "glasses.png"},
    {"Vuzix (Yellow Anagylph Cross)", false, "glasses.png"},
    {"Vuzix (Grey Anaglyph)", false, "glasses.png"},
    {"Vuzix (Grey Anaglyph Cross)", false, "glasses.png"},
    {"Vuzix (Colour Anaglyph)", false, "glasses.png"},
    {"Vuzix (Colour Anaglyph Cross)", false, "glasses.png"},
};

// Row j describes ID 28 + j: the row at index 6, ID 34, is interlaced, full screen, method 1, with
// the eyes swapped.
const DisplayTypeInfo kDisplayTypeTable[kNumDisplayTypes] = {
    {"eDimensional Interlaced", 1, kInterlaced, true, 1, false},
    {"Page Flipped", 0, k2DLeft, true, 3, false},
    {"Quadbuffered OpenGL", 0, k2DLeft, true, 2, false},
    {"Windowed Quadbuffered OpenGL", 0, k2DLeft, false, 2, false},
    {"Windowed eDimensional", 1, kInterlaced, false, 1, false},
    {"IO Glasses", 2, kAboveBelow, true, 1, false},
    {"Zalman 3D Monitor", 0, kInterlaced, true, 1, true},
    {"iZ3D Monitor", 0, kIZ3D, true, 4, true},
    {"Dual Head Display", 0, k2DLeft, true, 4, false},
    {"eDimensional Page Flipped", 3, k2DLeft, true, 3, false},
};

namespace {

StereoFormatEntry g_formats[kNumStereoFormats];
DisplayTypeEntry g_displays[kNumDisplayTypes];
int g_enabledCount = 0;

// Fills the catalogue before main. It must stay below the arrays, as objects in one file are
// initialised in order of definition; static initialisers in other files may still run earlier and
// find empty entries.
struct CatalogueInit {
  CatalogueInit() { SetDefaultFormats(); }
} g_init;

}  // namespace

void RebuildCatalogue() {
  for (int id = 0; id < kNumStereoFormats; ++id) g_formats[id].name = kStereoFormatTable[id].name;
  // iZ3D only exists as the image format of the iZ3D monitor.
  g_formats[kIZ3D].enabled = false;
  int counter = 0;
  // With the default flags 15 formats are on: IDs 0-11 take positions 0-11, then 13, 14 and 17
  // take 12, 13 and 14. Display types follow at 15 to 24.
  for (auto& f : g_formats) f.comboPos = f.enabled ? counter++ : -1;
  g_enabledCount = counter;
  for (int j = 0; j < kNumDisplayTypes; ++j) {
    const DisplayTypeInfo& t = kDisplayTypeTable[j];
    DisplayTypeEntry& e = g_displays[j];
    e.name = t.name;
    e.comboPos = counter + j;
    e.lineCode = t.lineCode;
    e.imageFormat = t.imageFormat;
    e.fullScreen = t.fullScreen;
    e.method = t.method;
    e.swapEyes = t.swapEyes;
    e.enabled = true;
  }
}

void SetDefaultFormats() {
  for (int id = 0; id < kNumStereoFormats; ++id) g_formats[id].enabled = kStereoFormatTable[id].enabledByDefault;
  RebuildCatalogue();
}

void SetFormatEnabled(int id, bool enabled) {
  if (id < 0 || id >= kNumStereoFormats) return;
  g_formats[id].enabled = enabled;
  // The rebuild renumbers the positions, so a combo filled earlier no longer matches. It also
  // turns ID 18 off again if that was just enabled.
  RebuildCatalogue();
}

bool FormatEnabled(int id) { return id >= 0 && id < kNumStereoFormats && g_formats[id].enabled; }
int EnabledFormatCount() { return g_enabledCount; }

// An unknown ID gets a shared blank entry with position -1. The reference stays valid, but a
// rebuild changes what a real entry holds.
const StereoFormatEntry& GetStereoFormat(int id) {
  static const StereoFormatEntry none;
  return id >= 0 && id < kNumStereoFormats ? g_formats[id] : none;
}

std::string NameOfID(int id) {
  if (id >= 0 && id < kNumStereoFormats) return g_formats[id].name;
  if (id >= kFirstDisplayType && id <= kLastDisplayType) return g_displays[id - kFirstDisplayType].name;
  return std::string();
}

bool StereoFormatName(int id, std::string& name) {
  // On failure the caller's string is left as it was.
  if (id < 0 || id >= kNumStereoFormats) {
    Log("Unknown 3D image type. - PopulateCombo.\n");
    return false;
  }
  name = g_formats[id].name;
  return true;
}

int ComboPosOfID(int id) {
  if (id > 27) return id <= kLastDisplayType ? g_displays[id - kFirstDisplayType].comboPos : -1;
  return id >= 0 ? g_formats[id].comboPos : -1;
}

// Goes from position to ID, the inverse of ComboPosOfID: by default 14 gives ID 17 and 15 gives ID
// 28. A position past the last row is logged and answered with ID 10, enabled or not.
int IDToComboPos(int pos) {
  for (int id = 0; id < kNumStereoFormats; ++id)
    if (g_formats[id].comboPos == pos) return id;
  for (int j = 0; j < kNumDisplayTypes; ++j)
    if (g_displays[j].comboPos == pos) return kFirstDisplayType + j;
  Log("Unable to find pos posted to IDToComboPos (%d).\n", pos);
  return 10;
}

// A wrong ID is logged and gets the entry of ID 28, so callers always receive a real row.
const DisplayTypeEntry& GetDisplayfromID(int id) {
  if (id < kFirstDisplayType || id > kLastDisplayType) {
    Log("Unknown display type %d. - GetDisplayfromID.\n", id);
    return g_displays[0];
  }
  return g_displays[id - kFirstDisplayType];
}

// Stereo formats are answered here with 0, which keeps GetDisplayfromID from logging them as
// unknown. DisplayMethod does the same with 1.
int DisplayLineCode(int id) { return id < kFirstDisplayType ? 0 : GetDisplayfromID(id).lineCode; }

int DisplayImageFormat(int id, bool* swapEyes) {
  const DisplayTypeEntry& e = GetDisplayfromID(id);
  if (swapEyes) *swapEyes = e.swapEyes;
  return e.imageFormat;
}

bool DisplayFullScreen(int id) { return GetDisplayfromID(id).fullScreen; }
int DisplayMethod(int id) { return id < kFirstDisplayType ? 1 : GetDisplayfromID(id).method; }

// Must list in the order RebuildCatalogue numbers, or the index no longer equals the combo
// position.
std::vector<int> ComboIDs(bool withDisplayTypes) {
  std::vector<int> ids;
  for (int id = 0; id < kNumStereoFormats; ++id)
    if (g_formats[id].enabled) ids.push_back(id);
  if (withDisplayTypes)
    for (int j = 0; j < kNumDisplayTypes; ++j) ids.push_back(kFirstDisplayType + j);
  return ids;
}

// Callers need the ID in each pair, not the row index: with all formats listed, ID 18 is skipped
// and row 18 holds ID 19.
std::vector<std::pair<std::string, int>> FormatListForConfig(bool all) {
  std::vector<std::pair<std::string, int>> rows;
  for (int id = 0; id < kNumStereoFormats; ++id) {
    if (id == kIZ3D) continue;
    if (all || g_formats[id].enabled) rows.emplace_back(g_formats[id].name, id);
  }
  return rows;
}

}  // namespace vist
