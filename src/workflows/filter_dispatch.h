// filterProcess: the one road by which a catalogue function runs on a pair,
// and the replay of a filter list.
#pragma once

#include "platform/cancel.h"
#include "processing/filter_list.h"
#include "processing/run_state.h"

namespace vist {

class Image;

// What an operation gets for one call. Images are replaced in place.
struct FilterCall {
  Image& left;
  Image& right;
  int id;
  bool quiet;  // replaying the list: checks fail silently
  bool fast;   // video frames: nearest-neighbour scaling, fast forms
  FilterParams& params;  // P0..P5 (ID 15 and 20 write into them)
  FilterRunState& run;   // what the run carries from frame to frame
  CancelToken cancel;    // the long operations stop between bands or passes
};

// An operation behind a function ID.
using FilterOp = void (*)(FilterCall& call);

// Runs function `id` on the pair with `params`. Unknown IDs and IDs without
// an operation log "Unrecognised function %ld. filterProcess." and change nothing.
// Undo points are the caller's: one per user command.
// Once `cancel` is set the slow operations (scaling, smoothing, the depth
// engine, Make 3D and the tiles, the alignment searches) stop where they
// are; the pair is then half done and the caller throws it away. Without a
// token nothing stops.
void filterProcess(Image& left, Image& right, int id, bool quiet, bool fast, FilterParams& params,
                   FilterRunState& run, CancelToken cancel = {});

// Whether an operation is plugged in behind the ID.
bool FilterIsImplemented(int id);

// ID 36 when the range has no length (a still, or end == start): the offset
// used is the first-frame value P0.
constexpr float kAlignVideoFractionWithoutRange = 0.0f;

// Runs one entry of a list on a pair as the replay does (quiet): ID 36 first
// gets its offset for `frame` into P2 of `p`, the entry's slot. A still is
// frame 0 of a run without length. The command line runs its steps here too,
// so a step does the same whether typed or replayed from a saved set.
void ApplyFilterEntry(const FilterEntry& e, FilterParams& p, FilterRunState& run, Image& left, Image& right,
                      bool fast, long frame, long frameCount, CancelToken cancel = {});

// Applies the list to one pair with the parameters in `pool`. On video,
// entries outside [start, end) are skipped and ID 36 gets its offset for this
// frame (written into its slot). True if any entry ran. Once `cancel` is
// set no further entry starts (see filterProcess).
bool ApplyFilterList(const FilterList& list, ParamPool& pool, FilterRunState& run, Image& left, Image& right,
                     bool isVideo, long frame, long frameCount, CancelToken cancel = {});

}  // namespace vist
