// The batch windows: frmBatchCombine8 (lists of left and right pictures into
// 3D pictures), frmBatchConvert10 (3D pictures into another layout, or into
// one video) and frmSlideshow12 (a list of 3D pictures shown on a display).
// They keep their lists in tree views and run the jobs of src/batch.
#pragma once

#include <string>
#include <vector>

namespace vist {

struct BatchResult;
struct SlideRow;
struct SlideshowOutcome;

void WireBatchWindows();

// What the windows' lists hold, in order (for the tests and the log).
std::vector<std::string> BatchCombineList(bool right);
std::vector<std::string> BatchConvertList();
std::vector<SlideRow> SlideshowList();
// The last run of each window.
const BatchResult& LastBatchCombine();
const BatchResult& LastBatchConvert();
const SlideshowOutcome& LastSlideshow();

}  // namespace vist
