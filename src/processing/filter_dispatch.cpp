#include "processing/filter_dispatch.h"


#include <algorithm>
#include <array>
#include <utility>

#include "depth/depth_cue.h"
#include "depth/depth_engine.h"
#include "depth/match_depth.h"
#include "depth/render.h"
#include "depth/repair.h"
#include "image/image.h"
#include "platform/log.h"
#include "platform/uihost.h"
#include "processing/alignment/alignment.h"
#include "processing/building_blocks.h"
#include "processing/edges.h"
#include "processing/filter_catalogue.h"
#include "processing/geometric.h"
#include "processing/tone.h"

namespace vist {

namespace {

// Checks run before an operation; a failed check skips it.
enum class Check {
  None,
  LeftImage,  // the left image has pixels
  SameDepth,  // ... and both images have the same bytes per pixel
};

struct DispatchRow {
  int id;
  Check check;
  FilterOp op;  // null: not available in this build yet
};

// (int) of a parameter: truncation toward zero. A filter set file can carry
// any float; converting NaN or one beyond int is undefined, and values near
// the int limits overflow the operations' sums. No picture is 2^24 pixels
// across, so clamping there changes no real result.
inline int I(float v) {
  constexpr float kLimit = 16777216.0f;
  if (!(v == v)) return 0;
  return static_cast<int>(std::clamp(v, -kLimit, kLimit));
}

template <typename Fn>
void Both(FilterCall& c, Fn&& fn) {
  fn(c.left);
  fn(c.right);
}

// --- the operations of this module, one per ID --------------------------------------
void OpDouble(FilterCall& c) { Both(c, DoubleVertically); }
void OpHalve(FilterCall& c) { Both(c, HalveVertically); }
void OpMirror(FilterCall& c) {
  Both(c, [](Image& i) { i.Flip(true); });
}
void OpFlip(FilterCall& c) {
  Both(c, [](Image& i) { i.Flip(false); });
}
void OpMatch(FilterCall& c) { MatchImages(c.left, c.right, c.fast); }
void OpAutoScale(FilterCall& c) {
  Both(c, [&](Image& i) { AutoScale(i, c.fast); });
}
void OpInvert(FilterCall& c) { Both(c, Invert); }
void OpSwap(FilterCall& c) { std::swap(c.left, c.right); }
void OpGrey(FilterCall& c) { Both(c, LumaGrey); }
void OpTridelta(FilterCall& c) { ConvertToTridelta(c.left, c.right); }
void OpColourFilter(FilterCall& c) { ColourFilter(c.left, c.right, c.params); }
void OpAlignHorizontally(FilterCall& c) { AlignHorizontally(c.left, c.right, I(c.params[0])); }
void OpRotateLeft(FilterCall& c) { RotateImage(c.left, c.params[0]); }
void OpResize(FilterCall& c) {
  Both(c, [&](Image& i) { i.Scale(I(c.params[0]), I(c.params[1]), c.fast); });
}
void OpConverge(FilterCall& c) {
  ConvergeImage(c.left, -c.params[0]);
  ConvergeImage(c.right, c.params[0]);
}
void OpSaturation(FilterCall& c) { Both(c, GetSaturation); }
void OpFindEdges(FilterCall& c) {
  FindEdges(c.right);
  FindEdges(c.left);
}
void OpBrightest(FilterCall& c) { FindBrightest(c.left, c.right); }
void OpDeGhost(FilterCall& c) { DeGhost(c.left, c.right); }
void OpAlignVertically(FilterCall& c) { AlignVertically(c.left, c.right, I(c.params[0])); }
void OpCrop(FilterCall& c) {
  CropImages(c.left, c.right, I(c.params[0]), I(c.params[1]), I(c.params[2]), I(c.params[3]));
}
void OpPad(FilterCall& c) {
  Both(c, [&](Image& i) { PadImage(i, I(c.params[0]), I(c.params[1])); });
}
void OpAlignVideo(FilterCall& c) { AlignHorizontally(c.left, c.right, I(c.params[2])); }
void OpSmartPad(FilterCall& c) {
  Both(c, [&](Image& i) { SmartPadImage(i, I(c.params[0]), I(c.params[1]), c.fast); });
}
void OpScaleRight(FilterCall& c) { c.right.Scale(I(c.params[0]), I(c.params[1]), c.fast); }
void OpCropSame(FilterCall& c) { CropToSameSize(c.left, c.right); }
void OpSmooth(FilterCall& c) { Both(c, Smooth); }
void OpGamma(FilterCall& c) {
  Both(c, [&](Image& i) { GammaLevels(i, I(c.params[0]), I(c.params[1]), c.params[2]); });
}
// Automatic alignment.
void OpAutoVertical(FilterCall& c) { AutoVerticalAlign(c.left, c.right, c.quiet, c.fast); }
void OpCropBorders(FilterCall& c) { CropBorders(c.left, c.right, c.quiet); }
void OpAutoRotate(FilterCall& c) { AutoRotate(c.left, c.right, c.quiet, c.fast); }
void OpScaleImage(FilterCall& c) {
  Both(c, [&](Image& i) { ScaleImagePercent(i, c.params[0], c.fast); });
}

// Depth and 2D-to-3D.
void Make3DWith(FilterCall& c, int mode) {
  Make3DEntry(c.left, c.right, c.params[0], c.params[1], c.params[2], mode, c.quiet, c.fast);
}
void OpCreateDepthmap(FilterCall& c) { CreateDepthmap(c.left, c.right, c.quiet, false); }
void OpMake3D(FilterCall& c) { Make3DWith(c, kStereoPairMode); }
void OpMake3D8(FilterCall& c) { Make3DWith(c, kEightTileMode); }
void OpMake3D9(FilterCall& c) { Make3DWith(c, kNineTileMode); }
void OpRepair(FilterCall& c) { RepairColourAnaglyphs(c.left, c.right, c.params.p.data(), c.quiet, c.fast); }
void OpDepthCue(FilterCall& c) { DepthCue(c.left, c.right, c.fast, c.quiet); }
// The cue conversions leave magnitude 0.2 and background 255 in the slot.
void RenderCued(FilterCall& c) {
  c.params[0] = 0.2f;
  c.params[1] = 255.0f;
  Make3DWith(c, kStereoPairMode);
}
void OpPortrait(FilterCall& c) {
  PortraitDepth(c.left, c.right, c.quiet);
  RenderCued(c);
}
void OpLandscape(FilterCall& c) {
  LandscapeDepth(c.left, c.right);
  RenderCued(c);
}
void OpMatchDepthmap(FilterCall& c) { MatchDepthMapGuarded(c.left, c.right, I(c.params[0]), c.quiet); }
void OpStereogram(FilterCall& c) { RandomDotStereogram(c.left, c.right, c.quiet, c.params[0], c.params[1]); }
void OpInterpolate8(FilterCall& c) {
  InterpolateTiles(c.left, c.right, I(c.params[0]), I(c.params[1]), false, c.quiet, c.fast);
}
void OpInterpolate9(FilterCall& c) {
  InterpolateTiles(c.left, c.right, I(c.params[0]), I(c.params[1]), true, c.quiet, c.fast);
}
void OpSharpenDepthmap(FilterCall& c) { SharpenDepthmap(c.right); }
void OpRotate3D(FilterCall& c) {
  if (!CreateDepthmap(c.left, c.right, true, false)) return;
  c.left.Rotate90(true);
  c.right.Rotate90(true);
  Make3DWith(c, kStereoPairMode);
}

// Every function ID, in order. The depth module plugs its operations into its
// rows (replace the null with the function); until then those IDs report
// "Unrecognised function".
constexpr std::array<DispatchRow, kFilterCount> kDispatch = {{
    {0, Check::None, OpDouble},
    {1, Check::None, OpHalve},
    {2, Check::None, OpMirror},
    {3, Check::None, OpCreateDepthmap},
    {4, Check::SameDepth, OpAutoVertical},
    {5, Check::LeftImage, OpMatch},
    {6, Check::None, OpAutoScale},
    {7, Check::None, OpMake3D},
    {8, Check::None, OpInvert},
    {9, Check::None, OpSwap},
    {10, Check::None, OpGrey},
    {11, Check::None, OpTridelta},
    {12, Check::LeftImage, OpRepair},
    {13, Check::None, OpDepthCue},
    {14, Check::None, OpCropBorders},
    {15, Check::None, OpPortrait},
    {16, Check::None, OpColourFilter},
    {17, Check::None, OpAlignHorizontally},
    {18, Check::None, OpRotateLeft},
    {19, Check::None, OpResize},
    {20, Check::None, OpLandscape},
    {21, Check::None, OpMake3D8},
    {22, Check::None, OpMake3D9},
    {23, Check::None, nullptr},  // reserved: never recognised
    {24, Check::None, OpConverge},
    {25, Check::None, OpSaturation},
    {26, Check::None, OpMatchDepthmap},
    {27, Check::SameDepth, OpAutoRotate},
    {28, Check::None, OpFindEdges},
    {29, Check::None, OpBrightest},
    {30, Check::None, OpDeGhost},
    {31, Check::None, OpFlip},
    {32, Check::None, OpStereogram},
    {33, Check::None, OpAlignVertically},
    {34, Check::None, OpCrop},
    {35, Check::None, OpPad},
    {36, Check::None, OpAlignVideo},
    {37, Check::None, OpSmartPad},
    {38, Check::None, OpScaleRight},
    {39, Check::None, OpCropSame},
    {40, Check::None, OpInterpolate8},
    {41, Check::None, OpInterpolate9},
    {42, Check::None, OpSmooth},
    {43, Check::None, OpGamma},
    {44, Check::None, OpSharpenDepthmap},
    {45, Check::None, OpScaleImage},
    {46, Check::None, OpRotate3D},
}};

constexpr bool RowsInOrder() {
  for (int i = 0; i < kFilterCount; ++i)
    if (kDispatch[i].id != i) return false;
  return true;
}
static_assert(RowsInOrder(), "dispatch rows out of order");

bool Passes(Check check, const Image& left, const Image& right, bool quiet) {
  if (check == Check::None) return true;
  if (left.IsEmpty()) {
    if (!quiet) Host().ShowMessage("You must have two valid images loaded first, one in each pane.");
    return false;
  }
  if (check == Check::SameDepth && left.BytesPerPixel() != right.BytesPerPixel()) {
    if (!quiet)
      Host().ShowMessage(
          "The two images must have the same colour depth. Use the Add/Remove alpha function to achieve this.");
    return false;
  }
  return true;
}

}  // namespace

bool FilterIsImplemented(int id) {
  return id >= 0 && id < kFilterCount && id != kReservedFilterId && kDispatch[id].op != nullptr;
}

void filterProcess(Image& left, Image& right, int id, bool quiet, bool fast, int slot) {
  FilterParams& params = Pool().At(slot);
  Host().SaveUndo();
  if (id < 0 || id >= kFilterCount) {
    Log("Unrecognised function %ld. filterProcess.\n", static_cast<long>(id));
    return;
  }
  const DispatchRow& row = kDispatch[id];
  if (!Passes(row.check, left, right, quiet)) return;
  if (!FilterIsImplemented(id)) {
    Log("Unrecognised function %ld. filterProcess.\n", static_cast<long>(id));
    return;
  }
  // A filter set file (or a typed "1e30") can hand any float to an operation
  // that turns it into a size or an index. NaN becomes 0 and magnitudes stop
  // at 2^24, which no real picture size, offset or percentage reaches.
  for (float& v : params.p) v = v == v ? std::clamp(v, -16777216.0f, 16777216.0f) : 0.0f;
  FilterCall call{left, right, id, quiet, fast, slot, params};
  row.op(call);
}

}  // namespace vist
