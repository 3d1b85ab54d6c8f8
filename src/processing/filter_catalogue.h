// The filter catalogue: every operation the user can apply to the image pair,
// one row per function ID. The toolbar menus, the filters window, the
// parameter prompts, the command line and its help all read these rows.
#pragma once

#include <array>
#include <string>

namespace vist {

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

// Fix-ups applied to the values after they were asked for.
enum class ParamCorrection {
  None,
  Render3D,      // P0 == 0 -> 1.0, P1 == 0 -> 255
  AtLeastOne,    // P0, P1 below 1 -> 1
  SearchRegion,  // P0 clamped to 1..3
};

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
  PromptDefaults defaults;
  std::array<float, 2> defaultValues;
  ParamCorrection correction;
  ParamDialog dialog;
  // Short description of P0..P5 for the command line's help; empty: none used.
  const char* paramHelp;
};

constexpr int kFilterCount = 47;
constexpr int kReservedFilterId = 23;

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

// The prompts of an ID: how many values are asked (0..4), their texts and
// the input box's initial texts ("%f" of the defaults).
struct FilterPromptSet {
  int count = 0;
  std::array<std::string, 4> prompts;
  std::array<std::string, 4> initial;
};
FilterPromptSet FilterPrompts(int id);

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
