/*
 * Runs filters by number on a pair of images. ApplyFilterList picks the entries whose frame range
 * covers the current frame, ApplyFilterEntry works out the one parameter that depends on the
 * frame, and filterProcess checks the images, bounds the parameters and calls the operation found
 * in kDispatch. The operations share one signature and receive the images, parameters, flags and
 * run state bundled in a FilterCall. Parameters are changed in place, so what is bounded or
 * computed here stays in the caller's pool slot.
 */
#include "workflows/filter_dispatch.h"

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

// The id repeats the row's position so that RowsInOrder can prove the order.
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
  // Only NaN differs from itself. It has to be caught here because clamp would hand it on to the
  // cast. Otherwise -3.7 gives -3 and 3e9 gives 16777216.
  if (!(v == v)) return 0;
  return static_cast<int>(std::clamp(v, -kLimit, kLimit));
}

// Left first, then right, one after the other. fn is called twice and is therefore not forwarded,
// which could leave it moved from for the second image.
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
  // Both images are given the same gain from the run state, which belongs to the caller and
  // outlives this call.
  Both(c, [&](Image& i) { AutoScale(i, c.fast, c.run.autoScaleGain); });
}
void OpInvert(FilterCall& c) { Both(c, Invert); }
void OpSwap(FilterCall& c) { std::swap(c.left, c.right); }
void OpGrey(FilterCall& c) { Both(c, LumaGrey); }
void OpTridelta(FilterCall& c) { ConvertToTridelta(c.left, c.right); }
void OpColourFilter(FilterCall& c) { ColourFilter(c.left, c.right, c.params); }
void OpAlignHorizontally(FilterCall& c) { AlignHorizontally(c.left, c.right, I(c.params[0])); }
void OpRotateLeft(FilterCall& c) { RotateImage(c.left, c.params[0]); }
void OpResize(FilterCall& c) {
  Both(c, [&](Image& i) { i.Scale(I(c.params[0]), I(c.params[1]), c.fast, c.cancel); });
}
void OpConverge(FilterCall& c) {
  // Opposite amounts for the two views, matching the redraw of the convergence adjustment.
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
  // Left, right, top, bottom: the order in which the crop adjustment records its borders.
  CropImages(c.left, c.right, I(c.params[0]), I(c.params[1]), I(c.params[2]), I(c.params[3]));
}
void OpPad(FilterCall& c) {
  Both(c, [&](Image& i) { PadImage(i, I(c.params[0]), I(c.params[1])); });
}
// Parameter 2 is the shift for the current frame, which ApplyFilterEntry computes from parameters
// 0 and 1. A direct call to filterProcess uses whatever the slot holds there.
void OpAlignVideo(FilterCall& c) { AlignHorizontally(c.left, c.right, I(c.params[2])); }
void OpSmartPad(FilterCall& c) {
  Both(c, [&](Image& i) { SmartPadImage(i, I(c.params[0]), I(c.params[1]), c.fast); });
}
// The parameters are a size in pixels, not percentages, and the left image is left alone.
void OpScaleRight(FilterCall& c) { c.right.Scale(I(c.params[0]), I(c.params[1]), c.fast, c.cancel); }
void OpCropSame(FilterCall& c) { CropToSameSize(c.left, c.right); }
void OpSmooth(FilterCall& c) {
  Both(c, [&](Image& i) { Smooth(i, c.cancel); });
}
void OpGamma(FilterCall& c) {
  // The first two parameters are cut to whole numbers; the third keeps its fraction.
  Both(c, [&](Image& i) { GammaLevels(i, I(c.params[0]), I(c.params[1]), c.params[2]); });
}
// Automatic alignment.
void OpAutoVertical(FilterCall& c) {
  AutoVerticalAlign(c.left, c.right, c.quiet, c.fast, c.run.vertical, c.cancel);
}
void OpCropBorders(FilterCall& c) { CropBorders(c.left, c.right, c.quiet); }
void OpAutoRotate(FilterCall& c) { AutoRotate(c.left, c.right, c.quiet, c.fast, c.run.rotate, c.cancel); }
void OpScaleImage(FilterCall& c) {
  Both(c, [&](Image& i) { ScaleImagePercent(i, c.params[0], c.fast, c.cancel); });
}

// Depth and 2D-to-3D.
void Make3DWith(FilterCall& c, int mode) {
  // The three Make 3D IDs differ only in the mode; parameters 0 to 2 mean the same for all of
  // them.
  Make3DEntry(c.left, c.right, c.params[0], c.params[1], c.params[2], mode, c.quiet, c.fast, c.cancel);
}
void OpCreateDepthmap(FilterCall& c) {
  CreateDepthmap(c.left, c.right, c.quiet, false, DepthmapSettings{}, nullptr, c.cancel);
}
void OpMake3D(FilterCall& c) { Make3DWith(c, kStereoPairMode); }
void OpMake3D8(FilterCall& c) { Make3DWith(c, kEightTileMode); }
void OpMake3D9(FilterCall& c) { Make3DWith(c, kNineTileMode); }
void OpRepair(FilterCall& c) { RepairColourAnaglyphs(c.left, c.right, c.params.p.data(), c.quiet, c.fast); }
void OpDepthCue(FilterCall& c) { DepthCue(c.left, c.right, c.fast, c.quiet); }
// The cue conversions leave magnitude 0.2 and background 255 in the slot.
void RenderCued(FilterCall& c) {
  // Whatever the entry held in parameters 0 and 1 is overwritten; parameter 2 goes through to the
  // rendering as given.
  c.params[0] = 0.2f;
  c.params[1] = 255.0f;
  Make3DWith(c, kStereoPairMode);
}
void OpPortrait(FilterCall& c) {
  // The depth has to be made first, because the rendering that follows works from it.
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
  InterpolateTiles(c.left, c.right, I(c.params[0]), I(c.params[1]), false, c.quiet, c.fast, c.cancel);
}
void OpInterpolate9(FilterCall& c) {
  InterpolateTiles(c.left, c.right, I(c.params[0]), I(c.params[1]), true, c.quiet, c.fast, c.cancel);
}
void OpSharpenDepthmap(FilterCall& c) { SharpenDepthmap(c.right); }
void OpRotate3D(FilterCall& c) {
  // Always quiet, whatever the caller asked for. If no depth map can be made, the images are
  // neither turned nor rendered.
  if (!CreateDepthmap(c.left, c.right, true, false, DepthmapSettings{}, nullptr, c.cancel)) return;
  // Both images turn the same way, so that the picture and its depth still match when they are
  // rendered.
  c.left.Rotate90(true);
  c.right.Rotate90(true);
  Make3DWith(c, kStereoPairMode);
}

// Every function ID, in order; a null operation reports "Unrecognised
// function".
constexpr std::array<DispatchRow, kFilterCount> kDispatch = {{
    {kFilterDoubleVertically, Check::None, OpDouble},
    {kFilterHalveVertically, Check::None, OpHalve},
    {kFilterMirror, Check::None, OpMirror},
    {kFilterCreateDepthmap, Check::None, OpCreateDepthmap},
    {kFilterAutoVerticalAlign, Check::SameDepth, OpAutoVertical},
    {kFilterMatchImages, Check::LeftImage, OpMatch},
    {kFilterAutoScale, Check::None, OpAutoScale},
    {kFilterMake3D, Check::None, OpMake3D},
    {kFilterInvert, Check::None, OpInvert},
    {kFilterSwap, Check::None, OpSwap},
    {kFilterGrey, Check::None, OpGrey},
    {kFilterTridelta, Check::None, OpTridelta},
    {kFilterRepairAnaglyph, Check::LeftImage, OpRepair},
    {kFilterDepthCue, Check::None, OpDepthCue},
    {kFilterCropBorders, Check::None, OpCropBorders},
    {kFilterPortraitDepth, Check::None, OpPortrait},
    {kFilterColourFilter, Check::None, OpColourFilter},
    {kFilterAlignHorizontally, Check::None, OpAlignHorizontally},
    {kFilterRotateLeft, Check::None, OpRotateLeft},
    {kFilterResize, Check::None, OpResize},
    {kFilterLandscapeDepth, Check::None, OpLandscape},
    {kFilterMake3DEightTiles, Check::None, OpMake3D8},
    {kFilterMake3DNineTiles, Check::None, OpMake3D9},
    {kFilterReserved, Check::None, nullptr},  // never recognised
    {kFilterConverge, Check::None, OpConverge},
    {kFilterSaturation, Check::None, OpSaturation},
    {kFilterMatchDepthmap, Check::None, OpMatchDepthmap},
    {kFilterAutoRotate, Check::SameDepth, OpAutoRotate},
    {kFilterFindEdges, Check::None, OpFindEdges},
    {kFilterBrightest, Check::None, OpBrightest},
    {kFilterDeGhost, Check::None, OpDeGhost},
    {kFilterFlip, Check::None, OpFlip},
    {kFilterStereogram, Check::None, OpStereogram},
    {kFilterAlignVertically, Check::None, OpAlignVertically},
    {kFilterCrop, Check::None, OpCrop},
    {kFilterPad, Check::None, OpPad},
    {kFilterAlignVideo, Check::None, OpAlignVideo},
    {kFilterSmartPad, Check::None, OpSmartPad},
    {kFilterScaleRight, Check::None, OpScaleRight},
    {kFilterCropToSameSize, Check::None, OpCropSame},
    {kFilterInterpolateEightTiles, Check::None, OpInterpolate8},
    {kFilterInterpolateNineTiles, Check::None, OpInterpolate9},
    {kFilterSmooth, Check::None, OpSmooth},
    {kFilterGamma, Check::None, OpGamma},
    {kFilterSharpenDepthmap, Check::None, OpSharpenDepthmap},
    {kFilterScaleImage, Check::None, OpScaleImage},
    {kFilterRotate3D, Check::None, OpRotate3D},
}};

// Evaluated by the compiler, this lets filterProcess use an ID directly as an index. A swapped row
// fails the build, and so does a forgotten one: the array would be filled up with rows of ID 0,
// which do not match their position.
constexpr bool RowsInOrder() {
  for (int i = 0; i < kFilterCount; ++i)
    if (kDispatch[i].id != i) return false;
  return true;
}
static_assert(RowsInOrder(), "dispatch rows out of order");

// With Check::None the images are not looked at, so such an operation can be handed empty ones.
// Quiet drops the message but not the refusal.
bool Passes(Check check, const Image& left, const Image& right, bool quiet) {
  if (check == Check::None) return true;
  // Comes before the depth comparison, so a missing picture is reported as missing and not as a
  // difference in colour depth.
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
  // The range is tested first, so the table is not read outside its rows.
  return id >= 0 && id < kFilterCount && id != kReservedFilterId && kDispatch[id].op != nullptr;
}

void filterProcess(Image& left, Image& right, int id, bool quiet, bool fast, FilterParams& params,
                   FilterRunState& run, CancelToken cancel) {
  if (id < 0 || id >= kFilterCount) {
    Log("Unrecognised function %ld. filterProcess.\n", static_cast<long>(id));
    return;
  }
  const DispatchRow& row = kDispatch[id];
  // The checks run before the parameters are touched, so a refused filter leaves the slot as it
  // was.
  if (!Passes(row.check, left, right, quiet)) return;
  if (!FilterIsImplemented(id)) {
    Log("Unrecognised function %ld. filterProcess.\n", static_cast<long>(id));
    return;
  }
  // A filter set file (or a typed "1e30") can hand any float to an operation
  // that turns it into a size or an index. NaN becomes 0 and magnitudes stop
  // at 2^24, which no real picture size, offset or percentage reaches.
  for (float& v : params.p) v = v == v ? std::clamp(v, -16777216.0f, 16777216.0f) : 0.0f;
  // The corrections the prompts make hold for every other road too (a typed
  // --apply, a filter set written elsewhere).
  const ParamResolution resolved = ResolveFilterParams(id, params);
  // Goes to the log rather than to a message, so a batch or a video is not held up by a corrected
  // value.
  for (const std::string& change : resolved.changes)
    Log("%s: %s.\n", FilterName(id).c_str(), change.c_str());
  if (!resolved.refusal.empty()) Log("%s: %s.\n", FilterName(id).c_str(), resolved.refusal.c_str());
  // The last point at which the pictures are still unchanged. Once the operation has started,
  // stopping early is up to those operations that take the token.
  if (cancel.Cancelled()) return;
  FilterCall call{left, right, id, quiet, fast, params, run, cancel};
  // Cannot be null here, since FilterIsImplemented has ruled that out above.
  row.op(call);
}

void ApplyFilterEntry(const FilterEntry& e, FilterParams& p, FilterRunState& run, Image& left, Image& right,
                      bool fast, long frame, long frameCount, CancelToken cancel) {
  if (e.id == kFilterAlignVideo) {
    // An end of -1 means that the entry runs to the end of the video, so the frame count takes its
    // place.
    long last = e.end == -1 ? frameCount : e.end;
    float t = kAlignVideoFractionWithoutRange;
    // The test avoids dividing by zero for a range without length; the fraction then stays at its
    // preset value.
    if (last != e.start) t = static_cast<float>(frame - e.start) / static_cast<float>(last - e.start);
    // Stills replay every entry at frame 0, which may lie before the range.
    t = std::clamp(t, 0.0f, 1.0f);
    // Moves evenly from parameter 0 to parameter 1. With 10 and 30 over frames 100 to 200, frame
    // 150 gives t = 0.5 and a shift of 20. ApplyFilterList leaves out the end frame, so the last
    // one is 199, where 29.8 is cut to 29 by OpAlignVideo.
    p[2] = p[0] + (p[1] - p[0]) * t;
  }
  // Quiet, because a message box for each frame would stop a replay; a failed check then skips the
  // entry without a word.
  filterProcess(left, right, e.id, true, fast, p, run, cancel);
}

// Answers whether an entry was run, not whether it changed anything: one that filterProcess skips
// still counts.
bool ApplyFilterList(const FilterList& list, ParamPool& pool, FilterRunState& run, Image& left, Image& right,
                     bool isVideo, long frame, long frameCount, CancelToken cancel) {
  bool applied = false;
  // Work on a copy: a filter may (through its host) change the list.
  const std::vector<FilterEntry> entries = list.Entries();
  for (const FilterEntry& e : entries) {
    // Stops between entries; the images keep what the earlier ones did to them.
    if (cancel.Cancelled()) break;
    // The start is included and the end is not: 10 to 20 covers frames 10 to 19. Stills ignore the
    // range and run every entry.
    if (isVideo && (frame < e.start || (e.end != -1 && frame >= e.end))) continue;
    // isVideo also serves as the fast flag, so video frames take the faster way and stills do not.
    // The parameters come from the live pool; only the entries were copied.
    ApplyFilterEntry(e, pool.At(e.slot), run, left, right, isVideo, frame, frameCount, cancel);
    applied = true;
  }
  return applied;
}

}  // namespace vist
