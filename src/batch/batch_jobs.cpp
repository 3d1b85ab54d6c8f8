/*
 * Turns lists of pictures into converted pictures, one video, or combined left/right pairs. Each
 * input is loaded by a Reader, decoded if it holds both eyes, filtered, encoded into the output
 * layout, and then handed to a Writer or added to the video. Loading and saving images overlap
 * with the loop on helper threads, while filtering, video writing and messages stay on the calling
 * thread. Output names are checked against the inputs before the loop starts, and the last pending
 * save must be collected after it ends. The caller's BatchResult gathers written files, failures
 * and the way the run ended.
 */
#include "batch/batch_jobs.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <algorithm>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "image/fileformats.h"
#include "image/image.h"
#include "image/imagefile.h"
#include "platform/log.h"
#include "platform/numbers.h"
#include "platform/safe_file.h"
#include "platform/uihost.h"
#include "stereo/stereo.h"
#include "video/compressor.h"
#include "workflows/filter_dispatch.h"
#include "workflows/video_jobs.h"

namespace vist {

namespace {

constexpr const char* kUnableToOpen = "Unable to open file.";

// A picture loaded off the calling thread, so that reading and decoding the
// next file overlaps with the work on the current one.
struct Loaded {
  Image picture;
  Status status;
};

// Returns picture and status together by value, so the helper thread shares no variable with the
// loop.
Loaded LoadOne(const std::string& path) {
  Loaded l;
  l.status = LoadImage(path, l.picture);
  return l;
}

// Reads the files of a list one ahead of the loop. Only LoadImage runs on
// the helper thread; everything that talks to the person stays on the
// caller's.
class Reader {
 public:
  // Starts loading the first file at once. The list is held by reference, so it must outlive the
  // Reader and stay unchanged.
  explicit Reader(const std::vector<std::string>& files) : files_(files) { Ask(0); }
  // A loop left early can leave a load still running; it is waited for and its picture dropped.
  ~Reader() {
    if (next_.valid()) next_.wait();
  }
  Loaded Take(size_t i) {
    // Calls in order 0, 1, 2... find their file already requested. Another index is loaded on the
    // spot, in the calling thread.
    Loaded l = next_.valid() && nextIndex_ == i ? next_.get() : LoadOne(files_[i]);
    // The next load starts before this picture is handed back, so it runs while the caller filters
    // and encodes.
    Ask(i + 1);
    return l;
  }

 private:
  void Ask(size_t i) {
    // Past the last file nothing is requested, and next_ stays invalid after its get().
    if (i >= files_.size()) return;
    nextIndex_ = i;
    next_ = std::async(std::launch::async, LoadOne, files_[i]);
  }
  const std::vector<std::string>& files_;
  std::future<Loaded> next_;
  size_t nextIndex_ = 0;
};

// Saves one output off the calling thread while the loop goes on with the
// next input; the outcome is collected (and reported) before the next save
// starts and at the end, so a failure is never lost.
class Writer {
 public:
  // Waits but reports nothing, so a run has to call Collect after its loop to learn how the last
  // save went.
  ~Writer() {
    if (pending_.valid()) pending_.wait();
  }
  struct Done {
    std::string input, output;
    Status status;
  };
  // The previous save's outcome (if any), then starts this one.
  template <typename Report>
  void Save(std::string input, std::string output, Image picture, int fileFormat, Report report) {
    // Must come before the names are overwritten: input_ and output_ still describe the pending
    // save. It also blocks until that save is done, so at most one save, and one extra picture in
    // memory, is in flight.
    Collect(report);
    input_ = std::move(input);
    output_ = std::move(output);
    // The task shares ownership of the picture, so the caller's Image may go out of scope while
    // the file is being written.
    auto shared = std::make_shared<Image>(std::move(picture));
    const std::string target = output_;
    pending_ = std::async(std::launch::async, [shared, target, fileFormat] {
      return SaveImage(target, *shared, fileFormat);
    });
  }
  template <typename Report>
  void Collect(Report report) {
    if (!pending_.valid()) return;
    // get() empties the future, so a second Collect returns at once and no save is reported twice.
    report(Done{input_, output_, pending_.get()});
  }

 private:
  std::future<Status> pending_;
  std::string input_, output_;
};

// The output would be written over one of the run's own inputs (no prefix
// and the same file type): the source picture would be lost.
bool WouldReplaceInput(const std::string& output, const std::string& a, const std::string& b = "") {
  return output == a || output == b || SameFile(output, a) || (!b.empty() && SameFile(output, b));
}

std::string ReplaceReason(const std::string& output) {
  return "Unable to save " + output + ": it is one of the pictures being read. Give a prefix or another file type.";
}

// Checked before the first file: an output that would replace one of the
// run's inputs refuses the whole run, once, instead of a message per file.
// Names and files (a link or another spelling of the same file) are looked
// up in sets, so a long list costs one look at each file.
Status CheckNoInputReplaced(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
  // Names catch inputs that cannot be looked up on disk; the device and inode pairs below catch
  // links and other spellings. An output that does not exist yet can match by name alone.
  std::set<std::string> names(inputs.begin(), inputs.end());
  std::set<std::pair<dev_t, ino_t>> files;
  struct stat st;
  for (const std::string& in : inputs)
    if (::stat(in.c_str(), &st) == 0) files.insert({st.st_dev, st.st_ino});
  for (const std::string& out : outputs)
    if (names.count(out) || (::stat(out.c_str(), &st) == 0 && files.count({st.st_dev, st.st_ino})))
      return Status::Error(ReplaceReason(out));
  return Status::Ok();
}

// A finished save: listed as written, or said ("Unable to save <what>
// file: OUT") and listed as failed with its reason.
void RecordSave(BatchResult& result, const Writer::Done& d, const char* what) {
  if (d.status) {
    result.written.push_back(d.output);
    return;
  }
  Log("%s\n", d.status.reason().c_str());
  Host().ShowMessage(std::string("Unable to save ") + what + " file: " + d.output, MessageKind::Error);
  result.failed.push_back({d.input, d.status.reason()});
}

// The same, saying so to the person when the run is refused.
Status RefuseIfInputReplaced(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
  Status free = CheckNoInputReplaced(inputs, outputs);
  if (!free) Host().ShowMessage(free.reason(), MessageKind::Error);
  return free;
}

bool EndsWithAvi(const std::string& name) {
  // Compares the last three characters without regard to case: "clip.AVI" matches, and a name
  // shorter than three never does.
  return name.size() >= 3 && strcasecmp(name.c_str() + name.size() - 3, "avi") == 0;
}

std::string ErrorText(const char* err, const char* fallback) {
  // A null message counts as empty. Trailing line ends are stripped, so a text of nothing but "\n"
  // also gives the fallback.
  std::string text = err != nullptr ? err : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text.empty() ? fallback : text;
}

}  // namespace

std::string BatchOutputName(const std::string& input, const std::string& prefix, int fileFormat) {
  // The prefix goes between folder and name: "/a/pic.jpg" with prefix "out_" becomes
  // "/a/out_pic.jpg" before the extension is dealt with. Without a slash the folder is empty and
  // the name stays relative.
  const size_t slash = input.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : input.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
  std::string out = folder + prefix + name;
  // A format without a known extension leaves the input's own extension in place.
  if (const char* ext = GetExtForFileFormat(fileFormat)) EnsureExtension(ext, out, true);
  return out;
}

bool ParseShard(const std::string& text, Shard& shard) {
  const size_t slash = text.find('/');
  // Both sides of the slash need text, so "/4" and "4/" are refused here.
  if (slash == std::string::npos || slash == 0 || slash + 1 >= text.size()) return false;
  auto number = [](const std::string& s, long& v) {
    // A leading sign is refused, even in "+1/4". The INT_MAX limit below keeps the later casts to
    // int exact.
    if (s.empty() || s[0] == '-' || s[0] == '+') return false;
    long long whole = 0;
    if (!ParseWholeNumber(s, whole) || whole > INT_MAX) return false;
    v = static_cast<long>(whole);
    return true;
  };
  long k = 0, n = 0;
  // "1/4" gives index 1 of 4, while "4/4" and "0/0" fail. The shard is written after all checks,
  // so a refused text leaves it untouched.
  if (!number(text.substr(0, slash), k) || !number(text.substr(slash + 1), n) || n < 1 || k >= n) return false;
  shard.index = static_cast<int>(k);
  shard.count = static_cast<int>(n);
  return true;
}

std::vector<size_t> ShardPositions(size_t size, const Shard& shard) {
  std::vector<size_t> positions;
  // A count of 0 would keep the loop below from advancing, so an invalid shard gets no positions.
  if (shard.count < 1 || shard.index < 0) return positions;
  // With 10 inputs, index 1 and count 4 give positions 1, 5 and 9. An index at or past the size
  // gives an empty list.
  for (size_t i = static_cast<size_t>(shard.index); i < size; i += static_cast<size_t>(shard.count))
    positions.push_back(i);
  return positions;
}

// --- convert ---------------------------------------------------------------------

Status BatchConvert(const std::vector<std::string>& files, const FilterList& filters, ParamPool& pool,
                    FilterRunState& running, const BatchConvertJob& job, BatchResult& result) {
  // The reset also sets end to Refused, which is what the early returns below leave behind.
  result = BatchResult{};
  VidCompressor compressor;
  float frameRate = static_cast<float>(job.frameRate);
  if (job.toVideo) {
    if (job.videoPath.empty()) {
      Host().ShowMessage("Please select a video filename.");
      return Status::Error("Please select a video filename.");
    }
    // NaN fails the comparison too.
    if (!(job.frameRate >= 1)) {
      Log("Overriding invalid framerate.");
      frameRate = 30;
    }
    for (const std::string& f : files)
      if (WouldReplaceInput(job.videoPath, f)) {
        const std::string why = "Unable to write " + job.videoPath + ": it is one of the pictures being read.";
        Host().ShowMessage(why, MessageKind::Error);
        return Status::Error(why);
      }
  }
  // Pictures have one output per input, so the whole list of names is built and checked together;
  // the single video path was checked above.
  if (!job.toVideo) {
    std::vector<std::string> outputs;
    for (const std::string& f : files) outputs.push_back(BatchOutputName(f, job.prefix, job.fileFormat));
    if (Status free = RefuseIfInputReplaced(files, outputs); !free) return free;
  }
  const int n = static_cast<int>(files.size());
  Log("Number of Images %ld\n", static_cast<long>(n));
  Host().ProgressStart("Combining Images", n, job.jobWindow);
  // Assumed from here on; the exits from the loop and a failed close replace it.
  result.end = BatchEnd::Finished;
  // Filter state carries over from one file to the next within this run, but not from an earlier
  // run.
  running = FilterRunState{};

  Reader reader(files);
  Writer writer;
  auto reportSave = [&result](const Writer::Done& d) { RecordSave(result, d, "converted"); };
  bool outputOpen = false;
  std::string failure;
  char err[kVideoErrorSize] = {};
  for (int i = 0; i < n; ++i) {
    const std::string& path = files[static_cast<size_t>(i)];
    Log("Input: %s\n", path.c_str());
    Loaded in = reader.Take(static_cast<size_t>(i));
    Image left, right, output;
    // An input that fails to load, decode or encode is listed and skipped, yet still reaches the
    // progress step below.
    bool usable = in.status.ok();
    if (!usable) {
      Host().ShowMessage(kUnableToOpen);
      result.failed.push_back({path, in.status.reason()});
    } else {
      Log("Image loaded successfully. Decoding.\n");
      const Status decoded = Decode3DImage(in.picture, left, right, job.inputFormat, false);
      in.picture.Release();
      if (!decoded) {
        result.failed.push_back({path, decoded.reason()});
        usable = false;
      }
    }
    if (usable) {
      ApplyFilterList(filters, pool, running, left, right, false, 0, 0, job.cancel);
      // The filter list may have stopped partway, so this picture is neither saved nor counted in
      // done.
      if (job.cancel.Cancelled()) {
        result.end = BatchEnd::Cancelled;
        break;
      }
      if (Host().ProgressShowsFrames()) Host().ShowPair(left, right);
      float aspect = 0;
      if (const Status encoded = Encode3DImage(aspect, left, output, nullptr, right, job.outputFormat, false);
          !encoded) {
        result.failed.push_back({path, encoded.reason()});
        usable = false;
      }
    }
    if (usable && job.toVideo) {
      // The video is created from the first encoded picture, so unreadable files at the start do
      // no harm, and a run with no usable input creates no video.
      if (!outputOpen) {
        LastOutputVideo().lastOutputPath = job.videoPath;
        LastOutputVideo().lastOutputFormat = job.outputFormat;
        if (EndsWithAvi(job.videoPath)) CheckAviSize(output);
        if (!compressor.CreateOutputVideo(job.videoPath.c_str(), job.encoderType, output, frameRate, err, nullptr)) {
          failure = ErrorText(err, "unable to create the output video");
          Host().ShowMessage(failure, MessageKind::Error);
          result.end = BatchEnd::Failed;
          break;
        }
        outputOpen = true;
      }
      if (!compressor.WriteOutputFrame(nullptr, err, output)) {
        failure = ErrorText(err, "unable to write a video frame");
        Host().ShowMessage(failure, MessageKind::Error);
        result.end = BatchEnd::Failed;
        break;
      }
      ++result.frames;
    } else if (usable) {
      const std::string out = BatchOutputName(path, job.prefix, job.fileFormat);
      // Looks again just before saving, since files on disk may have changed after the check of
      // the whole list.
      if (WouldReplaceInput(out, path)) {
        Host().ShowMessage(ReplaceReason(out), MessageKind::Error);
        result.failed.push_back({path, ReplaceReason(out)});
      } else {
        Log("Saving: %s\n", out.c_str());
        // Waits for the previous save, so a failure of one picture is reported while a later one
        // is being handled.
        writer.Save(path, out, std::move(output), job.fileFormat, reportSave);
      }
    }
    // Counts tried inputs, failed ones included: three files with the second unreadable end at 3.
    result.done = i + 1;
    if (Host().ProgressStep(result.done) || job.cancel.Cancelled()) {
      result.end = BatchEnd::Cancelled;
      break;
    }
  }
  // Reached after every break as well, so the last save is listed before the function returns.
  writer.Collect(reportSave);
  if (job.toVideo && outputOpen) {
    // A failed video is abandoned, and so is a cancelled one when OlderFileAt reports a file at
    // that path. Otherwise a cancelled run closes its video and keeps the frames written so far.
    if (result.end == BatchEnd::Failed ||
        (result.end == BatchEnd::Cancelled && OlderFileAt(job.videoPath))) {
      compressor.AbandonOutputVideo();
    } else {
      char why[kVideoErrorSize] = {};
      // A video that cannot be finished turns the run into Failed, even when every frame was
      // written.
      if (!compressor.CloseOutputVideo(compressor.type, why)) {
        failure = ErrorText(why, "unable to finish the output video");
        Host().ShowMessage(failure, MessageKind::Error);
        result.end = BatchEnd::Failed;
      }
    }
  } else if (job.toVideo) {
    Log("Encoder type not initialised. CloseOutputVideo.");
  }
  Host().ProgressEnd();
  compressor.ReleaseEncoders();
  // A cancelled run goes on to return Ok, so callers must read result.end to tell it from a
  // finished one.
  if (result.end == BatchEnd::Failed) return Status::Error(failure);
  Host().ShowMessage("Batch processing complete.");
  return Status::Ok();
}

// --- combine ---------------------------------------------------------------------

Status BatchCombine(const std::vector<std::string>& left, const std::vector<std::string>& right,
                    const FilterList& filters, ParamPool& pool, FilterRunState& running, const BatchCombineJob& job,
                    BatchResult& result) {
  result = BatchResult{};
  {
    // Every left and right file counts as an input, unpaired rows too, so no output can replace a
    // picture that has no partner. Outputs take their names from the left list.
    std::vector<std::string> inputs(left), outputs;
    inputs.insert(inputs.end(), right.begin(), right.end());
    for (size_t i = 0; i < std::min(left.size(), right.size()); ++i)
      outputs.push_back(BatchOutputName(left[i], job.prefix, job.fileFormat));
    if (Status free = RefuseIfInputReplaced(inputs, outputs); !free) return free;
  }
  const int n = static_cast<int>(left.size());
  Log("Number of Images %ld\n", static_cast<long>(n));
  Host().ProgressStart("Combining Images", n, job.jobWindow);
  result.end = BatchEnd::Finished;
  running = FilterRunState{};
  const size_t pairs = std::min(left.size(), right.size());
  // Trimmed copies keep the readers from loading rows without a partner: 5 left and 3 right files
  // give 3 pairs. The readers refer to these copies, so they are declared first.
  const std::vector<std::string> leftPairs(left.begin(), left.begin() + static_cast<long>(pairs));
  const std::vector<std::string> rightPairs(right.begin(), right.begin() + static_cast<long>(pairs));
  Reader leftReader(leftPairs), rightReader(rightPairs);
  Writer writer;
  // A combined picture that could not be saved is reported as a converted
  // one is: a run must not look complete with files missing.
  auto reportSave = [&result](const Writer::Done& d) { RecordSave(result, d, "combined"); };
  for (size_t i = 0; i < pairs; ++i) {
    const std::string& lp = leftPairs[i];
    const std::string& rp = rightPairs[i];
    Log("Left: %s, Right: %s\n", lp.c_str(), rp.c_str());
    // Both readers are asked on each pass, even if the left load failed, which keeps their
    // look-ahead in step.
    Loaded l = leftReader.Take(i);
    Loaded r = rightReader.Take(i);
    // A pair gets one failure entry. When both files fail, it names the left one and gives its
    // reason.
    if (!l.status || !r.status) {
      Host().ShowMessage(kUnableToOpen);
      result.failed.push_back({!l.status ? lp : rp, (!l.status ? l.status : r.status).reason()});
    } else {
      // Each file is already one eye, so there is no decoding step and the filters work on the
      // loaded pictures directly.
      ApplyFilterList(filters, pool, running, l.picture, r.picture, false, 0, 0, job.cancel);
      if (job.cancel.Cancelled()) {
        result.end = BatchEnd::Cancelled;
        break;
      }
      if (Host().ProgressShowsFrames()) Host().ShowPair(l.picture, r.picture);
      Image output;
      float aspect = 0;
      if (const Status encoded = Encode3DImage(aspect, l.picture, output, nullptr, r.picture, job.outputFormat, false);
          !encoded) {
        result.failed.push_back({lp, encoded.reason()});
      } else {
        const std::string out = BatchOutputName(lp, job.prefix, job.fileFormat);
        // The output is compared with both pictures of the pair, since the right one could also
        // share its name or file.
        if (WouldReplaceInput(out, lp, rp)) {
          Host().ShowMessage(ReplaceReason(out), MessageKind::Error);
          result.failed.push_back({lp, ReplaceReason(out)});
        } else {
          Log("Saving: %s\n", out.c_str());
          writer.Save(lp, out, std::move(output), job.fileFormat, reportSave);
        }
      }
    }
    result.done = static_cast<int>(i) + 1;
    if (Host().ProgressStep(result.done) || job.cancel.Cancelled()) {
      result.end = BatchEnd::Cancelled;
      break;
    }
  }
  writer.Collect(reportSave);
  Host().ProgressEnd();
  // Past the refusal check the status is Ok even when pairs failed or the run was cancelled; the
  // details are in result.
  return Status::Ok();
}

}  // namespace vist
