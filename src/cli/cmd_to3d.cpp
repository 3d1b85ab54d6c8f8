// `video to3d`: a 2D video into a 3D video, the depth estimated and carried
// along the video without help, as the automatic 2D-to-3D window runs it.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/pictures.h"
#include "cli/video_options.h"
#include "platform/numbers.h"
#include "video/vidtools.h"
#include "workflows/session.h"
#include "workflows/video_to3d.h"

namespace vist::cli {

namespace {

// Turns a 2D video into a 3D one by filling in a job from the options and handing it to the
// automatic conversion. Options and paths are checked first, and the input is opened only when
// they have passed. The job carries the settings into the run and the frame count and end state
// out of it, for the report. The session's videos are closed between the run and the report.
constexpr double kLargestDepth = 10;

int To3D(const ParsedArgs& args) {
  const auto& p = args.positional;
  auto to = ParseFormatOption(args, "--to");
  if (!to) return kUsage;
  AutoTo3DJob job;
  job.outputFormat = *to;
  // Fills job.encoderType from the options and the output name; an answer other than kOk is passed
  // on as the exit code.
  if (int rc = VideoOutputEncoder(args, p[1], job.encoderType); rc != kOk) return rc;
  if (int rc = VideoDecoderOption(args); rc != kOk) return rc;
  if (args.Has("--mode")) {
    const std::string text = args.Get("--mode");
    long long mode = -1;
    // The upper bound comes from kAutoTo3DModes, but the message and the help text spell out 0 to
    // 5, so all three have to change together.
    if (!ParseWholeNumber(text, mode) || mode < 0 || mode >= kAutoTo3DModes)
      return UsageError("--mode needs a whole number from 0 to 5, not '" + text + "'");
    job.mode = static_cast<int32_t>(mode);
  }
  if (args.Has("--depth")) {
    const std::string text = args.Get("--depth");
    double depth = 0;
    // Both ends are allowed, so 0 and 10 pass while 10.5 is refused. The message takes its limit
    // from the constant.
    if (!ParseNumber(text, depth) || depth < 0 || depth > kLargestDepth)
      return UsageError("--depth needs a number from 0 to " + FormatNumber(kLargestDepth) + ", not '" + text + "'");
    job.depth = static_cast<float>(depth);
  }
  job.produceDepthMap = args.Has("--depthmap-output");
  job.withAudio = args.Has("--audio");
  // Collects every file the job reads, so that CheckOutputs gets the colour map along with the
  // video.
  std::vector<std::string> inputs = {p[0]};
  if (args.Has("--colour-map")) {
    job.useColourMap = true;
    job.colourMapPath = args.Get("--colour-map");
    inputs.push_back(job.colourMapPath);
    // A folder is turned down here as well as a missing path, before the video is opened.
    if (!std::filesystem::is_regular_file(job.colourMapPath))
      return Failure("no such colour map: " + job.colourMapPath);
  }
  if (int rc = CheckOutputs(args, inputs, {p[1]}); rc != kOk) return rc;
  job.output = VideoOutputFile(args, p[1]);
  int32_t length = 0;
  // The single source is opened as the left video; no right one is opened.
  if (!OpenVideoInput(p[0], VIDEO_LEFT, length)) return Failure();
  Session& session = CurrentSession();
  // The job is captured by reference, so what the conversion records in it is what the report
  // reads. The outcome is kept rather than returned at once, so that the videos are closed after a
  // failed run too.
  const Status outcome = RunVideoJob(args, [&] { return ConvertVideoTo3D(session.video, job); });
  session.video.CloseAllVideos();
  return ReportVideoJob(args, p[1], job.framesWritten, job.end, outcome);
}

// To3D sets mode and depth only when their options are given, so the defaults named in these texts
// must match the starting values in AutoTo3DJob.
const CommandRegistrar kTo3D({"video to3d", "IN OUT --to FORMAT [options]",
                              "turn a 2D video into a 3D video with automatically estimated depth",
                              {{"--to", "FORMAT", "layout of OUT", false, FormatRange::Layouts},
                               {"--encoder", "E",
                                "mpeg4 (.avi), lossless (.avi), webm (.webm), wmv or avi (.wmv or .avi); default from "
                                "the output's extension, which must be one the encoder writes; needed for an output to -"},
                               kCodecOption,
                               kDecoderOption,
                               {"--mode", "0-5",
                                "0 frame shift while the camera pans; 1-5 a rendered view, from fastest (1) to "
                                "finest (5); default 4"},
                               {"--depth", "S", "depth strength of the rendered view (default 0.5)"},
                               {"--depthmap-output", nullptr, "write the depth map as the second picture"},
                               {"--colour-map", "FILE", "stamp the colours of a colour map file to fixed depths"},
                               {"--audio", nullptr, "copy the sound"},
                               {"--pad16", nullptr, "enlarge an AVI picture to multiples of 16"},
                               kJsonOption},
                              2, 2, To3D});

}  // namespace

}  // namespace vist::cli
