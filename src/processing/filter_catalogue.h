// The filter catalogue: every operation the user can apply to the image pair,
// one row per function ID. The toolbar menus, the filters window, the
// parameter prompts, the command line and its help all read these rows.
#pragma once

#include <array>
#include <string>

namespace vist {

class Image;

// The catalogue's function IDs. They are stored in filter set files and
// projects, so a value never changes meaning.
enum FilterId : int {
  kFilterDoubleVertically = 0,
  kFilterHalveVertically = 1,
  kFilterMirror = 2,
  kFilterCreateDepthmap = 3,
  kFilterAutoVerticalAlign = 4,
  kFilterMatchImages = 5,
  kFilterAutoScale = 6,
  kFilterMake3D = 7,
  kFilterInvert = 8,
  kFilterSwap = 9,
  kFilterGrey = 10,
  kFilterTridelta = 11,
  kFilterRepairAnaglyph = 12,
  kFilterDepthCue = 13,
  kFilterCropBorders = 14,
  kFilterPortraitDepth = 15,
  kFilterColourFilter = 16,
  kFilterAlignHorizontally = 17,
  kFilterRotateLeft = 18,
  kFilterResize = 19,
  kFilterLandscapeDepth = 20,
  kFilterMake3DEightTiles = 21,
  kFilterMake3DNineTiles = 22,
  kFilterReserved = 23,
  kFilterConverge = 24,
  kFilterSaturation = 25,
  kFilterMatchDepthmap = 26,
  kFilterAutoRotate = 27,
  kFilterFindEdges = 28,
  kFilterBrightest = 29,
  kFilterDeGhost = 30,
  kFilterFlip = 31,
  kFilterStereogram = 32,
  kFilterAlignVertically = 33,
  kFilterCrop = 34,
  kFilterPad = 35,
  kFilterAlignVideo = 36,
  kFilterSmartPad = 37,
  kFilterScaleRight = 38,
  kFilterCropToSameSize = 39,
  kFilterInterpolateEightTiles = 40,
  kFilterInterpolateNineTiles = 41,
  kFilterSmooth = 42,
  kFilterGamma = 43,
  kFilterSharpenDepthmap = 44,
  kFilterScaleImage = 45,
  kFilterRotate3D = 46,
};

// Where an entry is offered.
enum FilterGroup : int {
  kGroupProcess = 0,   // "Process" menu and the available list
  kGroupDepthmap = 1,  // "Depthmap" menu and the available list
  kGroupManual = 2,    // "Manual" menu and the available list
  kGroupSmart = 3,     // "Smart" menu and the available list
  kGroupReserved = 4,  // nowhere
  kGroupListOnly = 5,  // the available list only
};

// Initial text of the input box for each prompt.
enum class PromptDefaults {
  Zero,      // every prompt starts at 0
  Fixed,     // the row's defaults (a third prompt starts at 0)
  LeftSize,  // width and height of the left pane's image
};

// Fix-ups applied to the values before a function runs with them, whichever
// road they came by (the prompts, the command line, a filter set file, the
// replay of the list). The last two change nothing: they name values that the
// function cannot use, so that a caller can say why instead of running it.
enum class ParamCorrection {
  None,
  Render3D,      // P0 == 0 -> 1.0, P1 == 0 -> 255
  AtLeastOne,    // P0, P1 below 1 -> 1
  SearchRegion,  // P0 clamped to 1..3
  Levels,        // P0, P1 whole numbers in 0..255, P2 in 0.1..5 (the gamma dialog's ranges)
  NeedsSize,     // P0, P1 below 1 are refused
  NeedsPercent,  // P0 of 0 or less is refused
};

// What a correction does, in words, for the help texts ("" for None).
const char* CorrectionText(ParamCorrection c);

// A dialog that supplies the parameters instead of prompts.
enum class ParamDialog { None, Channels, Levels };

struct FilterInfo {
  int id;
  int group;
  const char* name;
  const char* tooltip;
  const char* icon;
  int promptCount;
  std::array<const char*, 4> prompts;
  // The values a request starts from: the prompts' initial texts and what
  // the command line takes for values it was not given.
  PromptDefaults defaults;
  std::array<float, 3> defaultValues;
  ParamCorrection correction;
  ParamDialog dialog;
  // Short description of P0..P5 for the command line's help; empty: none used.
  const char* paramHelp;
};

constexpr int kFilterCount = 47;
constexpr int kReservedFilterId = kFilterReserved;

// The row of a function ID, or null outside 0..46.
const FilterInfo* FilterById(int id);
// All rows in catalogue order.
const std::array<FilterInfo, kFilterCount>& FilterCatalogue();

// Catalogue accessors; empty texts (and group 4) outside the table.
std::string FilterName(int id);
std::string FilterTooltip(int id);
std::string FilterIcon(int id);
int FilterGroupOf(int id);
// Whether the entry appears in the filters window's "Available Filters".
bool FilterIsAvailable(int id);

// The values an ID starts from (P0..P2; the others 0). `left` is the left
// pane, for the size defaults; null counts as an empty pane.
std::array<float, 3> FilterDefaults(int id, const Image* left);
// The defaults in words for the help texts ("0.2, 255"; "the left picture's
// width and height"); "" when they are all 0.
std::string FilterDefaultsText(int id);

// The prompts of an ID: how many values are asked (0..4), their texts and
// the input box's initial texts (the defaults as a person writes them).
struct FilterPromptSet {
  int count = 0;
  std::array<std::string, 4> prompts;
  std::array<std::string, 4> initial;
};
// `left` is the left pane: size prompts start from its size.
FilterPromptSet FilterPrompts(int id, const Image& left);

// The toolbar menus in the order they are built, with their labels.
struct FilterMenuSpec {
  int group;
  const char* label;
  const char* button;  // the toolbar button that pops the menu up
};
constexpr std::array<FilterMenuSpec, 4> kFilterMenus = {{
    {kGroupManual, "Manual", "tlbManual"},
    {kGroupProcess, "Process", "tlbProcess"},
    {kGroupDepthmap, "Depthmap", "tlbDepthmap"},
    {kGroupSmart, "Smart", "tlbSmart"},
}};

}  // namespace vist
