// Batch commands: convert many stereo pictures, combine lists of left and
// right pictures, and make one video of many pictures. They run the jobs of
// the GUI's batch windows; --shard K/N takes every N-th input from the K-th,
// so that a scheduler can spread one folder over many machines.
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "batch/batch_jobs.h"
#include "cli/command.h"
#include "cli/pictures.h"
#include "cli/video_options.h"
#include "platform/numbers.h"
#include "platform/uihost.h"
#include "processing/filter_list.h"
#include "workflows/session.h"

namespace vist::cli {

namespace {

// The inputs of this shard (all of them without --shard); false after a
// usage error.
bool TakeShard(const ParsedArgs& args, const std::vector<std::string>& all, std::vector<std::string>& mine,
               Shard& shard) {
  // Looks at the whole list and not just this shard's part, so every run of a split job refuses
  // the same command line.
  for (const std::string& input : all)
    if (input == "-") {
      UsageError("batch names each output after its input: standard input (-) cannot be one");
      return false;
    }
  if (args.Has("--shard") && !ParseShard(args.Get("--shard"), shard)) {
    UsageError("--shard takes K/N with 0 <= K < N (every N-th input, starting at the K-th, counted from 0), not '" +
               args.Get("--shard") + "'");
    return false;
  }
  // Adds to mine, which callers pass in empty. With five inputs and --shard 1/2 it takes positions
  // 1 and 3.
  for (size_t i : ShardPositions(all.size(), shard)) mine.push_back(all[i]);
  return true;
}

std::string Canonical(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
  // A path that cannot be resolved is compared as it was typed, so it still takes part in the
  // checks.
  return ec ? path : p.string();
}

// The outputs of a run may be neither one of its inputs (kUsage) nor the
// same file twice (kUsage), nor exist under --no-clobber (kFailed).
int CheckBatchOutputs(const ParsedArgs& args, const std::vector<std::string>& inputs,
                      const std::vector<std::string>& outputs) {
  std::set<std::string> in;
  // Callers pass the complete input list, not only the shard's files, because an output must not
  // replace a picture that another shard still has to read.
  for (const std::string& i : inputs) in.insert(Canonical(i));
  std::set<std::string> seen;
  for (const std::string& o : outputs) {
    const std::string c = Canonical(o);
    if (in.count(c)) return UsageError("the output " + o + " is one of the inputs; use --prefix or another --type");
    // insert answers false for a path already there. With --type png and --prefix x, both a.jpg
    // and a.bmp lead to xa.png, and the second would replace the first.
    if (!seen.insert(c).second) return UsageError("two inputs would be written to the same file: " + o);
  }
  std::error_code ec;
  // A "-" output, possible for a video, is a stream and not a file, so it is passed over.
  if (args.Has("--no-clobber"))
    for (const std::string& o : outputs)
      if (o != "-" && std::filesystem::exists(o, ec)) return Failure("output exists (--no-clobber): " + o);
  return kOk;
}

// The filter set of --filters into the session (cleared without it).
int LoadFilters(const ParsedArgs& args) {
  Session& session = CurrentSession();
  // Cleared before the option is looked at, so without --filters the pictures go through
  // unfiltered.
  session.filters.Clear();
  if (!args.Has("--filters")) return kOk;
  const std::string set = args.Get("--filters");
  std::error_code ec;
  if (!std::filesystem::exists(set, ec)) return Failure("no such filter set: " + set);
  if (const Status loaded = LoadFilterSet(set, session.filters, session.pool); !loaded) return Failure(loaded);
  return kOk;
}

std::optional<int> TypeOption(const ParsedArgs& args) {
  // No type can be taken from an extension here, since the output names are themselves built from
  // the type. UsageError is called for its message; the caller sees the empty value and returns
  // kUsage.
  if (!args.Has("--type")) {
    UsageError("missing --type T (jpg png bmp jps bms psd mpo raw)");
    return std::nullopt;
  }
  auto type = ParseImageType(args.Get("--type"));
  if (!type) UsageError("unknown --type '" + args.Get("--type") + "' (jpg png bmp jps bms psd mpo raw, or 0-7)");
  return type;
}

const char* EndName(BatchEnd end) {
  // These words appear as "end" in the --json result, so scripts may depend on them. Any value
  // without a case of its own counts as "refused".
  switch (end) {
    case BatchEnd::Finished: return "finished";
    case BatchEnd::Cancelled: return "interrupted";
    case BatchEnd::Failed: return "failed";
    default: return "refused";
  }
}

// Lists the failed inputs on stderr (and in --json) and answers the exit
// status: 1 when any input failed, the run was interrupted or failed.
int Report(const ParsedArgs& args, const Status& outcome, const BatchResult& result, int tried,
           const std::string& video = "") {
  // Written straight to stderr and not through Note, so --quiet does not hide which inputs failed.
  for (const BatchFailure& f : result.failed) std::fprintf(stderr, "failed: %s: %s\n", f.input.c_str(), f.reason.c_str());
  // The JSON comes out before the status is decided, so a caller gets the lists even from a run
  // that failed or was interrupted.
  if (args.Has("--json")) {
    JsonObject o;
    std::string written = "[";
    for (size_t i = 0; i < result.written.size(); ++i) written += (i ? ", " : "") + JsonObject::Quote(result.written[i]);
    std::string failed = "[";
    for (size_t i = 0; i < result.failed.size(); ++i)
      failed += (i ? ", " : "") + JsonObject().Add("file", result.failed[i].input).Add("reason", result.failed[i].reason).Str();
    o.Add("inputs", tried).Add("done", result.done);
    // With a video there is one output and a count of frames; otherwise the written files are
    // listed one by one.
    if (!video.empty())
      o.Add("output", video).Add("frames", result.frames);
    else
      o.AddRaw("written", written + "]");
    o.AddRaw("failed", failed + "]").Add("end", EndName(result.end));
    PrintJson(o);
  }
  // The order sets which reason is given: the job's own error first, then an interruption, then
  // the number of failed inputs. A run that was stopped after two failures is reported as
  // interrupted. Failure itself turns the status into 130 when a signal asked for the stop.
  if (!outcome) return Failure(outcome);
  if (result.end == BatchEnd::Cancelled)
    return Failure("interrupted after " + std::to_string(result.done) + " of " + std::to_string(tried) +
                   " inputs; what was finished is kept");
  if (!result.failed.empty())
    return Failure(std::to_string(result.failed.size()) + " of " + std::to_string(tried) + " inputs failed");
  return kOk;
}

int Convert(const ParsedArgs& args) {
  // Each check ends the command before BatchConvert starts, so a bad option, a name conflict or an
  // unreadable filter set leaves no picture half way through a list.
  auto from = ParseFormatOption(args, "--from");
  if (!from) return kUsage;
  auto to = ParseFormatOption(args, "--to");
  if (!to) return kUsage;
  auto type = TypeOption(args);
  if (!type) return kUsage;
  std::vector<std::string> files;
  Shard shard;
  if (!TakeShard(args, args.positional, files, shard)) return kUsage;
  BatchConvertJob job;
  job.cancel = InterruptToken();
  job.inputFormat = *from;
  job.outputFormat = *to;
  job.prefix = args.Get("--prefix");
  job.fileFormat = *type;
  std::vector<std::string> outputs;
  // The names are built from the same prefix and type the job is given. They have to stay in step,
  // or CheckBatchOutputs would examine other paths than the ones written.
  for (const std::string& f : files) outputs.push_back(BatchOutputName(f, job.prefix, job.fileFormat));
  if (int rc = CheckBatchOutputs(args, args.positional, outputs); rc != kOk) return rc;
  if (int rc = LoadFilters(args); rc != kOk) return rc;
  Session& s = CurrentSession();
  BatchResult result;
  const Status outcome = BatchConvert(files, s.filters, s.pool, s.running, job, result);
  return Report(args, outcome, result, static_cast<int>(files.size()));
}

int Combine(const ParsedArgs& args) {
  auto to = ParseFormatOption(args, "--to");
  if (!to) return kUsage;
  auto type = TypeOption(args);
  if (!type) return kUsage;
  if (!args.Has("--left") || !args.Has("--right")) return UsageError("batch combine needs --left FILES... and --right FILES...");
  // The pairs are what a shard takes, so a left and its right stay together.
  const std::vector<std::string>& allLeft = args.All("--left");
  const std::vector<std::string>& allRight = args.All("--right");
  if (allLeft.size() != allRight.size())
    Note("warning: " + std::to_string(allLeft.size()) + " left and " + std::to_string(allRight.size()) +
         " right pictures: only " + std::to_string(std::min(allLeft.size(), allRight.size())) + " pairs are combined");
  // The shorter list sets the number of pairs: five left and four right pictures make four.
  const size_t pairs = std::min(allLeft.size(), allRight.size());
  std::vector<std::string> left, right;
  Shard shard;
  // The left list is cut to the number of pairs before the shard is taken, so its positions are
  // chosen from the same range as those of the right list.
  if (!TakeShard(args, std::vector<std::string>(allLeft.begin(), allLeft.begin() + static_cast<long>(pairs)), left,
                 shard))
    return kUsage;
  // The same count and shard give the same positions as for the left list, so left[k] and right[k]
  // remain partners. With four pairs and --shard 0/2 both lists hold positions 0 and 2.
  for (size_t i : ShardPositions(pairs, shard)) right.push_back(allRight[i]);
  BatchCombineJob job;
  job.cancel = InterruptToken();
  job.outputFormat = *to;
  job.prefix = args.Get("--prefix");
  job.fileFormat = *type;
  std::vector<std::string> outputs, inputs(allLeft);
  // Both lists go in complete, including pictures without a partner, so an output cannot land on
  // one of those either.
  inputs.insert(inputs.end(), allRight.begin(), allRight.end());
  for (const std::string& l : left) outputs.push_back(BatchOutputName(l, job.prefix, job.fileFormat));
  if (int rc = CheckBatchOutputs(args, inputs, outputs); rc != kOk) return rc;
  if (int rc = LoadFilters(args); rc != kOk) return rc;
  Session& s = CurrentSession();
  BatchResult result;
  const Status outcome = BatchCombine(left, right, s.filters, s.pool, s.running, job, result);
  return Report(args, outcome, result, static_cast<int>(left.size()));
}

int Video(const ParsedArgs& args) {
  auto from = ParseFormatOption(args, "--from");
  if (!from) return kUsage;
  auto to = ParseFormatOption(args, "--to");
  if (!to) return kUsage;
  // The last positional is the output and the rest are inputs. The command demands at least two,
  // so back() exists and there is at least one input.
  const std::vector<std::string> all(args.positional.begin(), args.positional.end() - 1);
  const std::string output = args.positional.back();
  BatchConvertJob job;
  job.cancel = InterruptToken();
  job.toVideo = true;
  job.inputFormat = *from;
  job.outputFormat = *to;
  if (int rc = VideoOutputEncoder(args, output, job.encoderType); rc != kOk) return rc;
  if (!args.Has("--fps")) return UsageError("missing --fps F");
  {
    // Text that is no number is refused here: the job would quietly turn it
    // into 30 frames per second.
    const std::string text = args.Get("--fps");
    double fps = 0;
    if (!ParseNumber(text, fps) || fps <= 0)
      return UsageError("--fps needs a number of frames per second above 0 (12.5 or 12,5), not '" + text + "'");
    job.frameRate = fps;
  }
  std::vector<std::string> files;
  Shard shard;
  if (!TakeShard(args, all, files, shard)) return kUsage;
  if (int rc = CheckBatchOutputs(args, all, {output}); rc != kOk) return rc;
  // Only the job gets this path; the checks and the report use the output as it was typed.
  job.videoPath = VideoOutputFile(args, output);
  if (int rc = LoadFilters(args); rc != kOk) return rc;
  Session& s = CurrentSession();
  BatchResult result;
  const Status outcome = RunVideoJob(args, [&] { return BatchConvert(files, s.filters, s.pool, s.running, job, result); });
  // A job can end without an error and still have written no frame, when every picture failed.
  // That is turned into an error here, and Report still lists each failed input. A cancelled run
  // is left out so that it is reported as interrupted.
  if (outcome && result.frames == 0 && result.end != BatchEnd::Cancelled)
    return Report(args, Status::Error("no picture could be converted, so no video was written"), result,
                  static_cast<int>(files.size()), output);
  return Report(args, outcome, result, static_cast<int>(files.size()), output);
}

// The options that several commands share are defined once. They must stay above the registrars:
// objects in one source file are initialised from top to bottom, and the registrars copy them into
// their tables.
const OptionSpec kFrom{"--from", "FORMAT", "layout of the input pictures", false, FormatRange::Layouts};
const OptionSpec kTo{"--to", "FORMAT", "layout to encode into", false, FormatRange::Layouts};
const OptionSpec kType{"--type", "T", "image file type of the outputs: jpg png bmp jps bms psd mpo raw or 0-7"};
const OptionSpec kPrefix{"--prefix", "P", "put in front of each output's name (outputs go beside their inputs)"};
const OptionSpec kFilters{"--filters", "SET.flt", "apply a filter set to every pair"};
const OptionSpec kShard{"--shard", "K/N",
                        "take only every N-th input (pair), starting at the K-th counted from 0, to spread a list "
                        "over N runs"};

// The numbers after the options are the limits for positionals: at least one file, and -1 for no
// upper limit.
const CommandRegistrar kConvert({"batch convert", "FILES... --from FORMAT --to FORMAT --type T [--prefix P] [options]",
                                 "convert stereo pictures into another layout, each saved beside its source",
                                 {kFrom, kTo, kType, kPrefix, kFilters, kShard, kJsonOption},
                                 1, -1, Convert,
                                 "Each output is named after its input: the same folder, P + the input's name, the "
                                 "extension of T. Failed inputs are listed; the exit status is 1 when any failed."});
// No positionals are allowed, because the pictures arrive through the two list options. A file
// named before --left belongs to no list and is refused as a wrong number of arguments.
const CommandRegistrar kCombine({"batch combine", "--left FILES... --right FILES... --to FORMAT --type T [options]",
                                 "combine left and right pictures pair by pair, each saved beside its left picture",
                                 {{"--left", "FILES...", "the left pictures, in pairing order", false,
                                   FormatRange::None, true},
                                  {"--right", "FILES...", "the right pictures, in pairing order", false,
                                   FormatRange::None, true},
                                  kTo, kType, kPrefix, kFilters, kShard, kJsonOption},
                                 0, 0, Combine,
                                 "The first left picture goes with the first right one, and so on, while both lists "
                                 "last. Failed pairs are listed; the exit status is 1 when any failed."});
// The minimum of two stands for one input and OUT; Video relies on it when it splits off the last
// argument.
const CommandRegistrar kVideo({"batch video", "FILES... OUT --from FORMAT --to FORMAT --fps F [--encoder E] [options]",
                               "convert stereo pictures into the frames of one video",
                               {kFrom, kTo,
                                {"--fps", "F", "frames per second above 0, 12.5 or 12,5 (below 1: 30)"},
                                {"--encoder", "E",
                                 "mpeg4 (.avi), lossless (.avi), webm (.webm), wmv or avi (.wmv or .avi); default "
                                 "from OUT's extension"},
                                kCodecOption,
                                {"--pad16", nullptr, "enlarge an AVI picture to multiples of 16"},
                                kFilters, kShard, kJsonOption},
                               2, -1, Video,
                               "Pictures that cannot be read or converted are listed and left out of the video; "
                               "the exit status is then 1."});

}  // namespace

}  // namespace vist::cli
