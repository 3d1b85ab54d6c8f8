// filterProcess: the one road by which a catalogue function runs on a pair.
#pragma once

#include "processing/filter_list.h"

namespace vist {

class Image;

// What an operation gets for one call. Images are replaced in place.
struct FilterCall {
  Image& left;
  Image& right;
  int id;
  bool quiet;  // replaying the list: checks fail silently
  bool fast;   // video frames: nearest-neighbour scaling, fast forms
  int slot;
  FilterParams& params;  // the slot's P0..P5 (ID 15 and 20 write into it)
};

// An operation behind a function ID.
using FilterOp = void (*)(FilterCall& call);

// Records the one-level undo, then runs function `id` on the pair with the
// parameters of `slot`. Unknown or not yet available IDs log
// "Unrecognised function %ld. filterProcess." and change nothing.
void filterProcess(Image& left, Image& right, int id, bool quiet, bool fast, int slot);

// Whether an operation is plugged in behind the ID.
bool FilterIsImplemented(int id);

}  // namespace vist
