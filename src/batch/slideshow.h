// Slideshows: a list of stereo pictures, each with its own layout, its file
// (little-endian records of path, layout name and layout ID, then -1), and
// the run that shows the list on a display and moves through it by the
// viewer's clicks and keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/status.h"
#include "processing/filter_list.h"
#include "processing/run_state.h"

namespace vist {

class DisplayDispatcher;

struct SlideRow {
  std::string path;
  std::string formatName;  // as shown in the list (and stored in the file)
  int32_t format = 0;      // the layout the picture is decoded with
};

// Lengths of a path or a name that a slideshow file may hold.
inline constexpr uint32_t kSlideTextMax = 1000;

// The bytes of a slideshow file for `rows`.
std::vector<uint8_t> SlideshowBytes(const std::vector<SlideRow>& rows);
// Writes `rows` to `path` (replacing the old file only when the new one is
// whole). A path or name longer than a reader takes is refused before
// anything is written.
Status WriteSlideshowFile(const std::string& path, const std::vector<SlideRow>& rows);
// Appends the rows of the file to `rows`, in order, up to its terminator or
// the first record that is out of range or cut short (the rows before it are
// kept). Fails only when the file cannot be opened.
Status ReadSlideshowFile(const std::string& path, std::vector<SlideRow>& rows);

struct SlideshowRun {
  int displayId = 0;  // layout (0-27) or display type (28-37) to show on
  int pollMs = 20;    // how often a shown picture's display is asked for an event
};

// What a run did, for whoever started it.
struct SlideshowOutcome {
  int shown = 0;          // pictures put on the display
  int lastEvent = 0;      // the event that ended the run (0: the list ran out)
  std::vector<int> rows;  // the rows shown, in order
};

// Shows `rows` on `display` from the first row: a click or the right arrow
// goes on (after the last row the run ends), a right click or the left arrow
// goes back, S shows the same picture with its eyes exchanged, the middle
// button or Escape ends the run. Every picture goes through `filters` as a
// still. Blocks until the run ends.
SlideshowOutcome RunSlideshow(DisplayDispatcher& display, const std::vector<SlideRow>& rows,
                              const FilterList& filters, ParamPool& pool, FilterRunState& running,
                              const SlideshowRun& run);

}  // namespace vist
