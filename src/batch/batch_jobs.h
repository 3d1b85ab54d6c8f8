// The batch jobs: convert a list of stereo pictures into another layout
// (each saved beside its source, or all as the frames of one video), and
// combine a list of left pictures with a list of right pictures. Both run on
// the caller's thread and talk to the person through Host(): the progress
// window (time left, pause, cancel), messages, and the pairs being made when
// the progress window asks to display them. The GUI windows and the
// command-line tool both run these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cancel.h"
#include "platform/status.h"
#include "processing/filter_list.h"
#include "processing/run_state.h"

namespace vist {

// Where a batch writes the picture made from `input`: the input's folder,
// then `prefix`, then the input's name with its extension replaced by that of
// file format `fileFormat` (kept when it already ends with it).
std::string BatchOutputName(const std::string& input, const std::string& prefix, int fileFormat);

// One part of a list spread over several runs: every `count`-th input,
// starting at `index` (0 <= index < count).
struct Shard {
  int index = 0;
  int count = 1;
};
// "K/N" with 0 <= K < N; false for anything else.
bool ParseShard(const std::string& text, Shard& shard);
// The positions in a list of `size` inputs that belong to `shard`, in order.
std::vector<size_t> ShardPositions(size_t size, const Shard& shard);

// An input the run could not turn into an output, and why.
struct BatchFailure {
  std::string input;
  std::string reason;
};

enum class BatchEnd {
  Refused,    // checked before the first input; nothing written
  Finished,   // every input was tried
  Cancelled,  // the progress window's cancel (or Ctrl-C); what was done stays
  Failed,     // the output video could not be created or written
};

struct BatchResult {
  BatchEnd end = BatchEnd::Refused;
  int done = 0;                      // inputs (pairs) tried, as the progress counts them
  std::vector<std::string> written;  // pictures saved, in order (image output)
  int frames = 0;                    // frames written (video output)
  std::vector<BatchFailure> failed;
};

struct BatchConvertJob {
  int32_t inputFormat = 0;   // layout of every input (0-27)
  int32_t outputFormat = 0;  // layout to encode into
  std::string prefix;
  int fileFormat = 0;        // image file format ID of the outputs
  // One video instead of pictures.
  bool toVideo = false;
  std::string videoPath;     // empty: none chosen
  int32_t encoderType = 0;   // ENCODER_*
  double frameRate = 30;     // below 1: 30
  void* jobWindow = nullptr; // the window the progress window sits over
  // Besides the progress window's Cancel: stops inside an input's filter
  // list too; that input is not saved and the run ends Cancelled.
  CancelToken cancel;
};

// Converts `files` in order. Succeeds when the run went through (see
// result.end and result.failed for what was skipped); fails when nothing
// could start (no video name) or the output video could not be made.
Status BatchConvert(const std::vector<std::string>& files, const FilterList& filters, ParamPool& pool,
                    FilterRunState& running, const BatchConvertJob& job, BatchResult& result);

struct BatchCombineJob {
  int32_t outputFormat = 0;
  std::string prefix;
  int fileFormat = 0;
  void* jobWindow = nullptr;
  CancelToken cancel;  // as BatchConvertJob's
};

// Pairs left[i] with right[i] while both lists have rows; each pair is
// saved beside its left picture. A pair that cannot be loaded, encoded or
// saved is reported and listed, and the run goes on.
Status BatchCombine(const std::vector<std::string>& left, const std::vector<std::string>& right,
                    const FilterList& filters, ParamPool& pool, FilterRunState& running, const BatchCombineJob& job,
                    BatchResult& result);

}  // namespace vist
