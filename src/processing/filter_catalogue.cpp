/*
 * Holds one compile-time table with a row per filter and answers every question about a filter
 * from it: texts, icon, group, prompts, starting values and a description of how its parameters
 * are corrected. The lookups go through FilterById, which indexes the table by id, so a
 * compile-time check ties each row's id to its position. FilterPrompts builds on FilterDefaults,
 * and both choose starting values by the row's defaults rule, either fixed numbers, the left
 * picture's size or zeros. Nothing here runs a filter or corrects a value. The table is constant,
 * so the lookups share no changing state and may be called in any order.
 */
#include "processing/filter_catalogue.h"

#include <cstdio>

#include "image/image.h"
#include "platform/numbers.h"

namespace vist {

namespace {

// The default in brackets is plain text, not taken from the row. Rows 7, 32 and 46 use this prompt
// and each carries 0.2f as its first default value; change the text and those numbers together.
constexpr const char* kMagnitude02 =
    "Enter the magnitude of the 3D effect [Default: 0.2]: (Note that a larger value will increase artefacts in the "
    "image)";
// The counterpart for rows 21 and 22, whose first default value is 1.0f.
constexpr const char* kMagnitude10 =
    "Enter the magnitude of the 3D effect [Default: 1.0]: (Note that a larger value will increase artefacts in the "
    "image)";
// Shared by the five rows that also use a magnitude prompt. It comes second in each of them, so
// its stated default must agree with the 255 in second place of their default values.
constexpr const char* kBackground = "Enter the depthmap level (1 to 255) to override background filling at [default: 255]:";
// The width and height prompts go with the LeftSize rows (19, 35, 37 and 38), whose fields start
// from the left picture's size. That is why these texts state no default.
constexpr const char* kWidth = "Enter new width in pixels:";
constexpr const char* kHeight = "Enter new height in pixels:";
// Here 0 is a meaningful entry, not a missing one, so rows 40 and 41, which use the tile prompts,
// have no correction that would raise it to 1.
constexpr const char* kTileWidth =
    "Enter the target horizontal resolution for each tile. A value of 0 will result in an image 1/3 the original "
    "dimensions. [Default: 0]";
constexpr const char* kTileHeight =
    "Enter the target vertical resolution for each tile. A value of 0 will result in an image 1/3 the original "
    "dimensions. [Default: 0]";

constexpr const char* kRender3DHelp = "P0 magnitude, P1 background level 1..255";
constexpr const char* kSizeHelp = "P0 width, P1 height (pixels)";
constexpr const char* kTileHelp = "P0 tile width, P1 tile height (0 = a third of the picture)";
// Describes six parameters, though the rows that use it (12 and 16) have no prompts: they name the
// Channels dialog instead. FilterDefaults returns only three values, all 0 for these rows.
constexpr const char* kChannelHelp =
    "P0 red left, P1 red right, P2 green left, P3 green right, P4 blue left, P5 blue right (1 = held, 0 = not)";

using P = PromptDefaults;
using C = ParamCorrection;
using D = ParamDialog;

// A row without prompts.
constexpr FilterInfo Plain(int id, int group, const char* name, const char* tooltip, const char* icon,
                           D dialog = D::None, const char* help = "") {
  // The prompt count of 0 makes FilterPrompts return no prompts, and P::Zero makes FilterDefaults
  // return zeros. A filter that needs either must be written out as a full row, as Gamma is for
  // its fixed levels.
  return {id, group, name, tooltip, icon, 0, {}, P::Zero, {0, 0}, C::None, dialog, help};
}

// Values are matched to FilterInfo's members by order alone. The prompt count is written by hand
// and must equal the number of texts after it, since FilterPrompts loops by the count. Default
// values left out are 0: {0.2f, 255} means 0.2, 255, 0. Row 23 has blank texts and a group that no
// other row uses; it must stay, because without it row 24 would sit at position 23 and every later
// id would be off by one.
constexpr std::array<FilterInfo, kFilterCount> kCatalogue = {{
    Plain(0, 0, "Double Vertically", "Double the height of both images.", "./graphics/double.png"),
    Plain(1, 0, "Halve Vertically", "Halve the height of both images.", "./graphics/halve.png"),
    Plain(2, 0, "Mirror", "Flip both images in the y-axis.", "./graphics/mirror.png"),
    Plain(3, 1, "Create Depthmap", "Create a depthmap from a stereo pair.", "./graphics/depthmap.png"),
    Plain(4, 3, "Automatic Vertical Align", "Attempt to automatically align the images vertically.",
          "./graphics/verti.png"),
    Plain(5, 3, "Match", "Automatically adjust the brightness and contrast so that the images match.",
          "./graphics/rgb.png"),
    Plain(6, 3, "Auto-Scale", "Automatically adjust the brightness to maximise the contrast available.",
          "./graphics/tvscl.png"),
    {7, 1, "Make 3D", "Take a 2D image in the left pane and a depthmap in the right pane to make a 3D image.",
     "./graphics/make3d.png", 2, {kMagnitude02, kBackground}, P::Fixed, {0.2f, 255}, C::Render3D, D::None,
     kRender3DHelp},
    Plain(8, 0, "Invert", "Invert the colours in the image, e.g. black to white and white to black.",
          "./graphics/invert.png"),
    Plain(9, 0, "Swap", "Swap the left and right images.", "./graphics/switch.png"),
    Plain(10, 0, "Convert to Grey", "Convert the colours in the image to shades of grey.", "./graphics/togrey.png"),
    Plain(11, 0, "Convert to Tridelta", "Convert to Tridelta format.", "./graphics/tridelta.png"),
    Plain(12, 1, "Repair Colour Analgyphs",
          "Attempt to create two full colour stereo images from an anaglyph pair. If one of the images is available "
          "in full colour then use it to get better results.",
          "./graphics/repair.png", D::Channels, kChannelHelp),
    Plain(13, 1, "Depth Cue", "Convert 2D image in the left pane into 3D using depth cueing.",
          "./graphics/depth_cue.png"),
    Plain(14, 3, "Crop Borders",
          "Remove top and bottom black borders from an image. This is important if you are planning to "
          "automatically vertically align them.",
          "./graphics/letterbox.png"),
    Plain(15, 1, "2D->3D Portrait", "Convert a portrait style 2D Image (in the left panel) into 3D.",
          "./graphics/portrait.png"),
    Plain(16, 0, "Colour Filter", "Filter selected colour channels from an image.", "./graphics/remove_red.png",
          D::Channels, kChannelHelp),
    {17, 2, "Align Horizontally", "Adjust the horizontal alignment of the left and right images.",
     "./graphics/hor.png", 1, {"Enter horizontal offset: (+ve moves the image out of the screen)"}, P::Zero, {0, 0},
     C::None, D::None, "P0 offset (pixels; positive moves the picture out of the screen)"},
    {18, 2, "Rotate Left Image",
     "Rotate the left image clockwise by a specified angle. Note that better results can sometimes be obtained by "
     "rotating the left image half the required amount and the right image the other by the same anti-clockwise "
     "(negative).",
     "./graphics/rotate.png", 1, {"Enter angle: (+ve provides a clockwise rotation)"}, P::Zero, {0, 0}, C::None,
     D::None, "P0 angle (degrees, positive turns clockwise)"},
    {19, 2, "Resize Images", "Resize both images to a new size.", "./graphics/resize.png", 2, {kWidth, kHeight},
     P::LeftSize, {0, 0}, C::AtLeastOne, D::None, kSizeHelp},
    Plain(20, 1, "2D->3D Landscape", "Convert a landscape style 2D Image (in the left panel) into 3D.",
          "./graphics/landscape.png"),
    {21, 1, "Make 3D 8 Tile",
     "Take a 2D image in the left pane and a depthmap in the right pane to make a 3D image in the 8 tile format.",
     "./graphics/8tile.png", 3, {kMagnitude10, kBackground, "Reverse order (1 = yes; 0 = no)"}, P::Fixed, {1.0f, 255},
     C::Render3D, D::None, "P0 magnitude, P1 background level 1..255, P2 reverse order (1 = yes)"},
    {22, 1, "Make 3D 9 Tile",
     "Take a 2D image in the left pane and a depthmap in the right pane to make a 3D image in the 9 tile format.",
     "./graphics/9tile.png", 3, {kMagnitude10, kBackground, "Reverse order (1 = yes; 0 = no)"}, P::Fixed, {1.0f, 255},
     C::Render3D, D::None, "P0 magnitude, P1 background level 1..255, P2 reverse order (1 = yes)"},
    {23, 4, "", "", "", 0, {}, P::Zero, {0, 0}, C::None, D::None, ""},
    {24, 2, "Converge",
     "Adjust the convergence of the images. This moves the 3D image in and out of the screen in a more natural way "
     "than a horizontal shift.",
     "./graphics/converge.png", 1, {"Enter convergence factor: (+ve moves the image out of the screen)"}, P::Zero,
     {0, 0}, C::None, D::None, "P0 convergence factor (positive moves the picture out of the screen)"},
    Plain(25, 0, "Get Saturation", "Display only the saturation value of each pixel.", "./graphics/saturation.png"),
    {26, 1, "Match Depthmap", "Match depthmap to image.", "./graphics/dof.png", 1,
     {"Enter the search region (1 = quick; 3 = full)"}, P::Zero, {0, 0}, C::SearchRegion, D::None,
     "P0 search region (1 = quick .. 3 = full)"},
    Plain(27, 3, "Automatic Rotate", "Rotate the two images into alignment.", "./graphics/rotate.png"),
    Plain(28, 3, "Find Edges", "Find the edges in the image and display them.", "./graphics/edges.png"),
    Plain(29, 3, "Find Brightest",
          "Find the brightest pixels on the left and right images and place them in the left image.",
          "./graphics/brightest.png"),
    Plain(30, 3, "De-Ghost", "Remove ghosting effects that can occur when loading anaglyph or interlaced images.",
          "./graphics/ghost.png"),
    Plain(31, 0, "Flip", "Flip both images in the x-axis.", "./graphics/flip.png"),
    {32, 1, "Random Dot Stereogram", "Create a random dot stereogram. Requires a depthmap in the right eye.",
     "./graphics/rds.png", 2, {kMagnitude02, kBackground}, P::Fixed, {0.2f, 255}, C::Render3D, D::None,
     kRender3DHelp},
    {33, 2, "Align Vertically", "Adjust the vertical alignment of the left and right images.", "./graphics/verti.png",
     1, {"Enter vertical offset: "}, P::Zero, {0, 0}, C::None, D::None, "P0 offset (pixels)"},
    {34, 2, "Crop", "Crop the images.", "./graphics/crop.png", 4,
     {"Enter left border in pixels:", "Enter right border in pixels:", "Enter top border in pixels:",
      "Enter bottom border in pixels:"},
     P::Zero, {0, 0}, C::None, D::None, "P0 left, P1 right, P2 top, P3 bottom border (pixels)"},
    {35, 2, "Pad", "Pad the images with black borders to reach the required size.", "./graphics/pad.png", 2,
     {kWidth, kHeight}, P::LeftSize, {0, 0}, C::AtLeastOne, D::None, kSizeHelp},
    {36, 5, "Align Horizontally (Video)",
     "Adjust the horizontal alignment of the left and right images. This filter is intended for use with videos "
     "only. The filter will vary the alignment smoothly between the two set points.",
     "./graphics/hor.png", 2,
     {"Enter horizontal offset for the first frame this filter is applied to: (+ve moves the image out of the "
      "screen)",
      "Enter horizontal offset for the last frame this filter is applied to: (+ve moves the image out of the "
      "screen)"},
     P::Zero, {0, 0}, C::None, D::None,
     "P0 offset at the first frame, P1 offset at the last frame (pixels); a picture takes P0"},
    {37, 2, "Smart Pad",
     "Combine scaling and padding of the images with black borders to reach the required resolution.",
     "./graphics/pad.png", 2, {kWidth, kHeight}, P::LeftSize, {0, 0}, C::NeedsSize, D::None, kSizeHelp},
    {38, 5, "Scale Right", "Scale right image independently of the left.", "./graphics/resize.png", 2,
     {kWidth, kHeight}, P::LeftSize, {0, 0}, C::NeedsSize, D::None, kSizeHelp},
    Plain(39, 0, "Crop to Same Size", "Crop left and right images to the same size.", "./graphics/crop.png"),
    {40, 1, "Interpolate 8 Tile",
     "Create an 8 tile image from a stereo pair. This is the same as saving a stereo pair as an 8 tile image.",
     "./graphics/8tile.png", 2, {kTileWidth, kTileHeight}, P::Fixed, {0, 0}, C::None, D::None, kTileHelp},
    {41, 1, "Interpolate 9 Tile",
     "Create an 9 tile image from a stereo pair. This is the same as saving a stereo pair as a 9 tile image.",
     "./graphics/9tile.png", 2, {kTileWidth, kTileHeight}, P::Fixed, {0, 0}, C::None, D::None, kTileHelp},
    Plain(42, 0, "Smooth", "Smooth an image to remove pixelisation.", "./graphics/smooth.png"),
    {43, 2, "Gamma", "Improve the brightness, contrast, gamma of an image.", "./graphics/tvscl.png", 0, {}, P::Fixed,
     {0, 255, 1.0f}, C::Levels, D::Levels, "P0 minimum level, P1 maximum level, P2 gamma"},
    Plain(44, 1, "Sharpen Depthmap",
          "This function will sharpen the depthmap which may help if distortion is appearing at edges during the "
          "conversion to 3d.",
          "./graphics/edges.png"),
    {45, 2, "Scale Image", "Resize both images to a percentage of their existing size.", "./graphics/resize.png", 1,
     {"Enter percentage to scale the image: (100% leaves image the same)"}, P::Zero, {0, 0}, C::NeedsPercent, D::None,
     "P0 percentage (100 keeps the size)"},
    {46, 1, "Rotate 3D Image", "Rotate a 3D image without losing the 3D effect.", "./graphics/rotate.png", 2,
     {kMagnitude02, kBackground}, P::Fixed, {0.2f, 255}, C::None, D::None, "P0 magnitude, P1 background level"},
}};

// The function ID is the row's position: checked once, at compile time.
constexpr bool IdsArePositions() {
  // Stops at the first row whose id differs from its index. Swapping rows 5 and 6, for example,
  // fails at i = 5, where the id found is 6.
  for (int i = 0; i < kFilterCount; ++i)
    if (kCatalogue[i].id != i) return false;
  return true;
}
// FilterById relies on this: it indexes by id without comparing the id stored in the row. A new
// filter therefore goes at the end with the next id, and kFilterCount grows with it.
static_assert(IdsArePositions(), "filter catalogue rows out of order");

}  // namespace

// Null for a negative id or one past the end, so callers must test the result. Otherwise the
// pointer is into the constant table and stays valid for the whole run; the caller doesn't own it.
const FilterInfo* FilterById(int id) { return id >= 0 && id < kFilterCount ? &kCatalogue[id] : nullptr; }
const std::array<FilterInfo, kFilterCount>& FilterCatalogue() { return kCatalogue; }

// An unknown id gives an empty string, and so does row 23, so an empty name does not prove that
// the id is out of range.
std::string FilterName(int id) { return FilterById(id) ? FilterById(id)->name : ""; }
std::string FilterTooltip(int id) { return FilterById(id) ? FilterById(id)->tooltip : ""; }
// The paths are relative and not unique: rows 18, 27 and 46 share rotate.png, so an icon can't
// identify a filter.
std::string FilterIcon(int id) { return FilterById(id) ? FilterById(id)->icon : ""; }
// An id outside the table is reported as reserved, so callers that sort by group need no separate
// range check.
int FilterGroupOf(int id) { return FilterById(id) ? FilterById(id)->group : kGroupReserved; }
// The null test must come first, as the group is read through the same pointer. A row can exist
// and still be unavailable: FilterById finds it, but its group rules it out.
bool FilterIsAvailable(int id) { return FilterById(id) && FilterById(id)->group != kGroupReserved; }

// Only describes the corrections in words, so the wording has to be kept in step with the code
// that applies them. The result is a string literal and must not be freed.
const char* CorrectionText(ParamCorrection c) {
  switch (c) {
    case ParamCorrection::Render3D: return "a P0 of 0 becomes 1.0 and a P1 of 0 becomes 255";
    case ParamCorrection::AtLeastOne: return "P0 and P1 below 1 become 1";
    case ParamCorrection::SearchRegion: return "P0 is clamped to 1..3";
    case ParamCorrection::Levels: return "P0 and P1 become whole numbers in 0..255, P2 is clamped to 0.1..5";
    case ParamCorrection::NeedsSize: return "P0 or P1 below 1 is refused";
    case ParamCorrection::NeedsPercent: return "a P0 of 0 or less is refused";
    // Leaves the switch for the empty string below. With no default label, a compiler that warns
    // about unhandled enumerators can point out a new correction that lacks a text.
    case ParamCorrection::None: break;
  }
  return "";
}

// Returns three values whatever the filter's prompt count. The left picture matters only to
// LeftSize rows and may be null for the rest.
std::array<float, 3> FilterDefaults(int id, const Image* left) {
  // Zeroed at the start because several paths set nothing: an unknown id, a Zero row, and a
  // LeftSize row whose picture is null or empty.
  std::array<float, 3> values{};
  const FilterInfo* f = FilterById(id);
  if (f == nullptr) return values;
  if (f->defaults == PromptDefaults::Fixed) {
    values = f->defaultValues;
  } else if (f->defaults == PromptDefaults::LeftSize && left != nullptr && !left->IsEmpty()) {
    // A left picture of 1920 x 1080 gives 1920, 1080, 0. The third value stays 0, as the LeftSize
    // rows prompt for width and height only.
    values[0] = static_cast<float>(left->Width());
    values[1] = static_cast<float>(left->Height());
  }
  return values;
}

std::string FilterDefaultsText(int id) {
  const FilterInfo* f = FilterById(id);
  if (f == nullptr) return "";
  // Put in words because no picture is passed in here to take numbers from.
  if (f->defaults == PromptDefaults::LeftSize) return "the left picture's width and height";
  if (f->defaults != PromptDefaults::Fixed) return "";
  // Up to the last value that is not 0.
  int n = 0;
  // Keeps zeros that come before a later value and drops those at the end. Gamma's 0, 255, 1 gives
  // n = 3, so its leading 0 is listed; Make 3D's 0.2, 255, 0 gives n = 2. The tile rows 40 and 41
  // hold only zeros, so n stays 0 and the text is empty.
  for (int i = 0; i < 3; ++i)
    if (f->defaultValues[i] != 0) n = i + 1;
  std::string text;
  for (int i = 0; i < n; ++i) text += (i ? ", " : "") + FormatNumber(f->defaultValues[i]);
  return text;
}

// Pairs each prompt text with its starting value as text. The picture is a reference, so it can't
// be absent, but it may be empty, in which case size prompts start at 0. An unknown id returns the
// set as constructed.
FilterPromptSet FilterPrompts(int id, const Image& left) {
  FilterPromptSet set;
  const FilterInfo* f = FilterById(id);
  if (f == nullptr) return set;
  set.count = f->promptCount;
  const std::array<float, 3> defaults = FilterDefaults(id, &left);
  for (int i = 0; i < set.count; ++i) {
    set.prompts[i] = f->prompts[i];
    // Crop has four prompts while the defaults hold three values, so the test on i keeps the
    // fourth from reading past the array and starts it at 0.
    set.initial[i] = FormatNumber(i < 3 ? defaults[i] : 0.0f);
  }
  return set;
}

}  // namespace vist
