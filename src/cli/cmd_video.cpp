// Video commands: convert a 3D video, join a left and a right video, write
// decoded frames as pictures. They run the same loops as the GUI windows.
#include <strings.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/command.h"
#include "cli/pictures.h"
#include "cli/stdio.h"
#include "cli/video_options.h"
#include "image/image.h"
#include "image/imagefile.h"
#include "platform/numbers.h"
#include "platform/uihost.h"
#include "processing/filter_list.h"
#include "video/compressor.h"
#include "video/ravelin_binding.h"
#include "video/vidtools.h"
#include "video/vplayer.h"
#include "workflows/session.h"
#include "workflows/video_jobs.h"
#include "workflows/video_outputs.h"

namespace vist::cli {

namespace {

// Answers the questions a video run asks (enlarge an AVI picture to
// multiples of 16; the AVI or WMV codec) from --pad16 and --codec, and passes
// everything else on.
class VideoRunHost : public UiHost {
 public:
  // The answers are read from the options once, here. The previous host is kept by reference and
  // must outlive this object.
  VideoRunHost(UiHost& outer, const ParsedArgs& args)
      : outer_(outer), pad16_(args.Has("--pad16")), codec_(args.Get("--codec")) {
    // From this point Host() gives this object, so questions asked deep inside a job arrive here
    // without the job knowing about the command line.
    SetHost(this);
  }
  // The previous host comes back when the scope ends, by a return or an exception alike. Objects
  // of this class must be nested, the last one made going first.
  ~VideoRunHost() override { SetHost(&outer_); }
  void ShowMessage(const std::string& text, MessageKind kind) override { outer_.ShowMessage(text, kind); }
  // The question's text is ignored: every yes/no question in a run gets the --pad16 answer. A job
  // that starts asking something else would get that same answer.
  bool AskYesNo(const std::string&) override { return pad16_; }
  void ProgressStart(const std::string& task, int total, void* window) override {
    outer_.ProgressStart(task, total, window);
  }
  // The result has to be passed back unchanged, since true is how the outer host asks for a stop;
  // Frames reads it that way.
  bool ProgressStep(int done) override { return outer_.ProgressStep(done); }
  void ProgressEnd() override { outer_.ProgressEnd(); }
  std::optional<std::string> AvCodecChoice() override {
    // An empty name means that --codec was not given, and the choice then stays with the outer
    // host.
    return codec_.empty() ? outer_.AvCodecChoice() : std::optional<std::string>(codec_);
  }

 private:
  UiHost& outer_;
  bool pad16_;
  std::string codec_;
};

// E, or the output's extension without --encoder; 0 when unknown.
int EncoderFor(const ParsedArgs& args, const std::string& output) {
  // An explicit --encoder wins over the extension. With neither usable the answer is 0, which
  // OutputEncoder turns into a usage error, so no encoder constant may have that value.
  std::string e = args.Get("--encoder");
  if (e.empty()) {
    if (IsStdio(output)) return 0;  // no extension to go by: --encoder is needed
    e = std::filesystem::path(output).extension().string();
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold in a non-ASCII name. "clip.AVI" is thus read as ".avi".
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (e == ".avi") return ENCODER_MPEG4_AVI;
    if (e == ".webm") return ENCODER_WEBM;
    if (e == ".wmv") return ENCODER_DSHOW;
    return 0;
  }
  if (e == "mpeg4") return ENCODER_MPEG4_AVI;
  if (e == "lossless") return ENCODER_LOSSLESS_AVI;
  if (e == "webm") return ENCODER_WEBM;
  // Both names select the same encoder; which of the two containers is written follows from the
  // output's name.
  if (e == "wmv" || e == "avi") return ENCODER_DSHOW;
  return 0;
}

// --codec goes with the encoders of the AV writer library and must name one
// of its codecs for the output's container (the library writes a name with
// ".wmv" in it as WMV, anything else as AVI).
int CheckCodecOption(const std::string& codec, const std::string& output, int encoder) {
  if (encoder != ENCODER_DSHOW) return UsageError("--codec goes with --encoder wmv or avi");
  if (codec.empty()) return UsageError("--codec needs a codec name; 'vistereon-cli encoders' lists them");
  // "none" is accepted in any letter case, before the library is asked for its codecs.
  if (strcasecmp(codec.c_str(), "none") == 0) return kOk;
  // This is a search within the name, not a test of its extension, to agree with the library:
  // "clip.wmv.avi" counts as WMV.
  const bool wmv = output.find(".wmv") != std::string::npos || output.find(".WMV") != std::string::npos;
  std::vector<AvWriterCodec> codecs;
  // Failing to get the list is a failure of the run, not a usage error, since the option itself
  // may be right.
  if (const Status listed = ListAvWriterCodecs(true, wmv, codecs); !listed) return Failure(listed);
  // The names are collected while searching, so when the loop ends without a match the message can
  // show the full list.
  std::string names = "none";
  for (const AvWriterCodec& c : codecs) {
    if (AvCodecMatches(c, codec)) return kOk;
    names += " " + c.element;
  }
  return UsageError("no " + std::string(wmv ? "WMV" : "AVI") + " video codec '" + codec + "'; the codecs are: " + names);
}

// E for an output: the encoder, and a name its container is written under.
// Answers kOk with `encoder` set, or the usage error already printed.
int OutputEncoder(const ParsedArgs& args, const std::string& output, int& encoder) {
  // Convert and Join call this before they open a video, so a bad encoder, name or codec costs no
  // decoding.
  encoder = EncoderFor(args, output);
  if (encoder == 0)
    return UsageError("unknown encoder for " + output +
                      "; use --encoder (mpeg4 lossless webm wmv avi) or name it .avi, .webm or .wmv");
  // Standard output has no name to check; the file spooled for it is named
  // as the encoder writes (VideoOutputFile).
  if (!IsStdio(output))
    if (const Status named = CheckVideoOutputName(output, encoder); !named) return UsageError(named.reason());
  // The codec check needs a name that shows the container, and "-" shows none, so it gets the name
  // from VideoOutputFile.
  if (args.Has("--codec")) return CheckCodecOption(args.Get("--codec"), VideoOutputFile(args, output), encoder);
  return kOk;
}

// A whole number option; false (after a usage error) when malformed.
bool NumberOption(const ParsedArgs& args, const char* name, long& value, long minimum) {
  // An absent option leaves value alone, so the caller's default stands.
  if (!args.Has(name)) return true;
  const std::string text = args.Get(name);
  long long whole = 0;
  // The upper limit lets callers narrow the number to 32 bits without loss, as Frames does with
  // its start frame.
  const bool read = ParseWholeNumber(text, whole) && whole >= minimum && whole <= INT32_MAX;
  if (read) value = static_cast<long>(whole);
  if (!read) {
    UsageError(std::string(name) + " needs a whole number" + (minimum > 0 ? " of at least 1" : "") + ", not '" +
               text + "'");
    return false;
  }
  return true;
}

// Opens one input in the slot chosen by type and puts its frame count into length. On false the
// reason has been stored with SetReason, and callers end with a plain Failure().
bool OpenInput(const std::string& name, int type, int32_t& length) {
  const std::string path = InputFile(name);
  if (!std::filesystem::exists(path)) {
    SetReason("no such file: " + name);
    return false;
  }
  Image first;
  // Zeroed first, so that a nonempty text after a failed open is known to come from the opener.
  char err[kVideoErrorSize] = {};
  // The picture in first is required by the call but not used here.
  if (CurrentSession().video.OpenVideoForProcessing(length, path.c_str(), first, type, err)) return true;
  SetReason(err[0] ? std::string(err) : "unable to open video " + path);
  return false;
}

bool LoadFiltersOption(const ParsedArgs& args) {
  Session& session = CurrentSession();
  // Done even without --filters, so that steps left in the session by something else are not
  // applied to this video.
  session.filters.Clear();
  if (!args.Has("--filters")) return true;
  const std::string set = args.Get("--filters");
  if (!std::filesystem::exists(set)) {
    SetReason("no such filter set: " + set);
    return false;
  }
  const Status loaded = LoadFilterSet(set, session.filters, session.pool);
  if (!loaded) SetReason(loaded.reason());
  return loaded.ok();
}

const char* EndName(JobEnd end) {
  switch (end) {
    case JobEnd::Finished: return "finished";
    case JobEnd::Stopped: return "stopped";
    case JobEnd::Cancelled: return "interrupted";
    case JobEnd::Failed: return "failed";
    // Every end not named above is reported as "refused", a newly added one included, until it
    // gets its own case.
    default: return "refused";
  }
}

// The exit status and report of a finished run.
int Report(const ParsedArgs& args, const std::string& output, int frames, JobEnd end, const Status& outcome) {
  // A failed outcome ends here without JSON; only the reason is reported.
  if (!outcome) return Failure(outcome);
  // Printed before the test for an interruption, so a cancelled run still gives its frame count
  // and an "end" of "interrupted", along with a failing status. An end of Stopped counts as
  // success.
  if (args.Has("--json"))
    std::printf("%s\n",
                JsonObject().Add("output", output).Add("frames", frames).Add("end", EndName(end)).Str().c_str());
  if (end == JobEnd::Cancelled)
    // The frames written are kept under the name only where no older file
    // had it (CloseJobOutput); either way the run stopped: 130.
    return Failure("interrupted after " + std::to_string(frames) + " frames");
  return kOk;
}

// Shared by convert and join. It must be defined above their registrars, which copy it through
// With while static objects are being initialised.
const std::vector<OptionSpec> kOutputOptions = {
    {"--encoder", "E",
     "mpeg4 (.avi), lossless (.avi), webm (.webm), wmv or avi (.wmv or .avi); default from the output's extension, "
     "which must be one the encoder writes; needed for an output to -"},
    {"--audio", nullptr, "copy the sound"},
    {"--start", "N", "first frame"},
    {"--frames", "N", "stop after N frames"},
    {"--filters", "SET.flt", "apply a filter set"},
    {"--pad16", nullptr, "enlarge an AVI picture to multiples of 16"},
    kDecoderOption,
    kCodecOption,
    kJsonOption,
};

// Works on a copy, so one command's own options do not show up in another's list; they follow the
// shared ones.
std::vector<OptionSpec> With(std::vector<OptionSpec> extra) {
  std::vector<OptionSpec> all = kOutputOptions;
  all.insert(all.end(), extra.begin(), extra.end());
  return all;
}

// Settles all options, then loads the filters, opens the input, runs the job and closes the
// videos. Usage errors come before the input is touched.
int Convert(const ParsedArgs& args) {
  const auto& p = args.positional;
  auto from = ParseFormatOption(args, "--from");
  if (!from) return kUsage;
  auto to = ParseFormatOption(args, "--to");
  if (!to) return kUsage;
  ConvertJob job;
  job.cancel = InterruptToken();
  if (int rc = OutputEncoder(args, p[1], job.encoderType); rc != kOk) return rc;
  // Each call writes straight into the job, so an option not given keeps the default of
  // ConvertJob.
  if (!NumberOption(args, "--start", job.startFrame, 0) || !NumberOption(args, "--frames", job.stopCount, 1))
    return kUsage;
  if (int rc = CheckOutputs(args, {p[0]}, {p[1]}); rc != kOk) return rc;
  // The checks above work on the name as typed; from here the job writes to the real file, which
  // differs from it for "-".
  job.output = VideoOutputFile(args, p[1]);
  // A separate flag says whether stopCount counts at all, so the job need not read a meaning into
  // its default.
  job.stopAfter = args.Has("--frames");
  job.withAudio = args.Has("--audio");
  job.outputFormat = *to;
  const auto decoder = DecoderOption(args);
  if (!decoder) return kUsage;
  if (!LoadFiltersOption(args)) return Failure();
  int32_t length = 0;
  Session& session = CurrentSession();
  // Set before OpenInput, so that the video is opened under the chosen decoder settings.
  session.video.SetDecoderSettings(*decoder);
  if (!OpenInput(p[0], VIDEO_3D, length)) return Failure();
  session.video.SetVideoStereoFormat(*from);
  Status outcome;
  {
    // Host() is evaluated before the new object installs itself, so it receives the previous host.
    // The inner block ends its life right after the job, and Report then runs under the usual host
    // again.
    VideoRunHost host(Host(), args);
    outcome = ConvertVideo(session.video, session.filters, session.pool, job);
  }
  // Reached whether the job succeeded or not, as outcome is only examined afterwards in Report.
  session.video.CloseAllVideos();
  // The report names the output as the user typed it, not the file that stood in for "-".
  return Report(args, p[1], job.framesWritten, job.end, outcome);
}

// Takes the same steps as Convert with two inputs. There is no --from, because each input holds a
// single view.
int Join(const ParsedArgs& args) {
  const auto& p = args.positional;
  auto to = ParseFormatOption(args, "--to");
  if (!to) return kUsage;
  JoinJob job;
  job.cancel = InterruptToken();
  if (int rc = OutputEncoder(args, p[2], job.encoderType); rc != kOk) return rc;
  // The very low minimum for --delay lets it be negative, since its sign tells which eye is
  // shifted; --start and --frames may not be.
  if (!NumberOption(args, "--start", job.start, 0) || !NumberOption(args, "--frames", job.stopCount, 1) ||
      !NumberOption(args, "--delay", job.delay, -1000000000))
    return kUsage;
  if (int rc = CheckOutputs(args, {p[0], p[1]}, {p[2]}); rc != kOk) return rc;
  job.output = VideoOutputFile(args, p[2]);
  job.stopAfter = args.Has("--frames");
  job.withAudio = args.Has("--audio");
  job.outputFormat = *to;
  const auto decoder = DecoderOption(args);
  if (!decoder) return kUsage;
  if (!LoadFiltersOption(args)) return Failure();
  int32_t length = 0;
  Session& session = CurrentSession();
  session.video.SetDecoderSettings(*decoder);
  // When the right video fails to open, the left one already is, so all are closed before leaving.
  // The second call overwrites length, which is not read afterwards.
  if (!OpenInput(p[0], VIDEO_LEFT, length) || !OpenInput(p[1], VIDEO_RIGHT, length)) {
    session.video.CloseAllVideos();
    return Failure();
  }
  Status outcome;
  {
    VideoRunHost host(Host(), args);
    outcome = JoinVideos(session.video, session.filters, session.pool, job);
  }
  session.video.CloseAllVideos();
  return Report(args, p[2], job.framesDone, job.end, outcome);
}

// OUT_PATTERN holds exactly one %d and no other conversion.
bool ValidPattern(const std::string& pattern) {
  // Frames passes the pattern to snprintf as its format with a single int, so anything that would
  // read another argument has to be refused. "f%d.png" passes; "f%05d.png" does not, because only
  // the bare form is known here.
  int numbers = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    // Both characters are skipped together. In "%%d" the d is therefore plain text, no number is
    // counted and the pattern is refused.
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      ++i;
    } else if (i + 1 < pattern.size() && pattern[i + 1] == 'd') {
      ++numbers;
      ++i;
    } else {
      // Covers a percent sign at the very end as well as any other conversion.
      return false;
    }
  }
  // None would give every frame the same name; two would need a second argument.
  return numbers == 1;
}

// Needs no job object: it steps through one video itself and saves each decoded picture. Once the
// input is open, every way out has to close the videos.
int Frames(const ParsedArgs& args) {
  const auto& p = args.positional;
  if (IsStdio(p[1])) return UsageError("video frames writes a picture for each frame: standard output (-) cannot take them");
  if (!ValidPattern(p[1])) return UsageError("OUT_PATTERN must hold one %d (write %% for a percent sign)");
  const auto settings = DecoderOption(args);
  if (!settings) return kUsage;
  const std::string decoder = args.Get("--decoder", "");
  auto type = ImageTypeFor(args, p[1]);
  if (!type) return UsageError("unknown output type; name the pictures .jpg .png .bmp ...");
  // A count of -1 stands for "to the end". It cannot clash with a typed value, as --count must be
  // at least 1.
  long start = 0, count = -1;
  if (!NumberOption(args, "--start", start, 0) || !NumberOption(args, "--count", count, 1)) return kUsage;
  // Without --decoder the WebM decoder reads .webm names and FFmpeg the rest;
  // "webm" and "ffmpeg" read every name with that decoder, "system" lets the
  // media framework open what it can (see DecoderOption).
  CurrentSession().video.SetDecoderSettings(*settings);
  vPlayer& player = CurrentSession().video.Player(0);
  player.preferred = decoder == "webm" ? PLAYER_WEBM : decoder == "ffmpeg" ? PLAYER_FFMPEG : PLAYER_NONE;
  // Asked before opening, so that a missing library is named as the cause and not hidden behind a
  // general open error.
  if (player.preferred == PLAYER_WEBM && !player.webm->Available()) return Failure("No webm decoder library.");
  int32_t length = 0;
  if (!OpenInput(p[0], VIDEO_LEFT, length)) return Failure();
  VideoSlots& video = CurrentSession().video;
  // Frames are numbered from 0: with a length of 100, a start of 99 is the last one accepted.
  if (start >= length) {
    video.CloseAllVideos();
    return Failure("--start " + std::to_string(start) + " is not before the end (" + std::to_string(length) +
                   " frames)");
  }
  // last is one past the final frame. A start of 10 with a count of 5 writes 10 to 14, and a count
  // that reaches beyond the video is cut to its length.
  const long last = count < 0 ? length : std::min<long>(length, start + count);
  auto frameName = [&](long n) {
    char name[4096];
    // The number put in is the frame's place in the video, so with --start 10 the first picture is
    // numbered 10, not 0.
    std::snprintf(name, sizeof name, p[1].c_str(), static_cast<int>(n));
    return std::string(name);
  };
  // Every name is checked before the first frame is written (the pattern's
  // one number keeps the names apart).
  for (long n = start; n < last; ++n) {
    // A conflict on a late frame is found here, while there are still no pictures on disk to be
    // left half done.
    if (int rc = CheckOutputs(args, {p[0]}, {frameName(n)}); rc != kOk) {
      video.CloseAllVideos();
      return rc;
    }
  }
  Image frame;
  long written = 0;
  // This already decodes the picture for the first round, which is why the loop calls Step only
  // from the second frame on. When it fails the loop is not entered and the command ends in
  // Failure.
  bool ok = video.GoToFrame(VIDEO_LEFT, static_cast<int32_t>(start), frame);
  Host().ProgressStart("Writing frames", static_cast<int>(last - start));
  bool cancelled = false;
  for (long n = start; ok && n < last; ++n) {
    // ok stays true, so a video shorter than its stated length counts as success with fewer
    // pictures written.
    if (n > start && !video.Step(VIDEO_LEFT, frame)) break;  // the file ended early
    if (const Status saved = SaveImage(frameName(n), frame, *type); !saved) {
      SetReason(saved.reason());
      ok = false;
      break;
    }
    ++written;
    // Asked after the save, so the picture just written is complete and included in the count when
    // the user stops.
    if (Host().ProgressStep(static_cast<int>(written))) {
      cancelled = true;
      break;
    }
  }
  // The loop's breaks all lead here, so the progress display is ended before any error is printed.
  Host().ProgressEnd();
  video.CloseAllVideos();
  if (!ok) return Failure();
  // As in Report, an interrupted run prints its count before it returns the failing status.
  if (args.Has("--json")) std::printf("%s\n", JsonObject().Add("frames", static_cast<long long>(written)).Str().c_str());
  if (cancelled) return Failure("interrupted after " + std::to_string(written) + " frames");
  return kOk;
}

// The command's name has two words. The 2, 2 fixes the number of positional arguments, which
// Convert relies on when it reads p[0] and p[1].
const CommandRegistrar kConvert({"video convert", "IN OUT --from FORMAT --to FORMAT [options]",
                                 "convert a 3D video into another layout",
                                 With({{"--from", "FORMAT", "layout of IN", false, FormatRange::Layouts},
                                       {"--to", "FORMAT", "layout of OUT", false, FormatRange::Layouts}}),
                                 2,
                                 2, Convert});
// Three positional arguments are required, and Join reads the output from the third.
const CommandRegistrar kJoin({"video join", "LEFT RIGHT OUT --to FORMAT [options]",
                              "join a left and a right video into one 3D video",
                              With({{"--to", "FORMAT", "layout of OUT", false, FormatRange::Layouts},
                                    {"--delay", "D", "the later eye starts D frames on (right when negative)"}}),
                              3, 3, Join});
// The list is written out in full and not built with With, because this command has no encoder,
// sound or filter options.
const CommandRegistrar kFrames({"video frames", "IN OUT_PATTERN [--start N] [--count K] [--decoder D]",
                                "write decoded frames as pictures (OUT_PATTERN holds one %d)",
                                {{"--start", "N", "first frame"},
                                 {"--count", "K", "number of frames"},
                                 kDecoderOption,
                                 {"--type", "T", "picture type (default from OUT_PATTERN's extension)"},
                                 kJsonOption},
                                2, 2, Frames});

}  // namespace

}  // namespace vist::cli

// --- shared with the video commands in other files (cli/video_options.h) -------

namespace vist::cli {

// Gives other sources access to OutputEncoder, which is local to this one, under the same rules
// for encoder and result.
int VideoOutputEncoder(const ParsedArgs& args, const std::string& output, int& encoder) {
  return OutputEncoder(args, output, encoder);
}

// Reads the decoder option and applies it to the session in one step. Call it before
// OpenVideoInput, in the order Convert uses.
int VideoDecoderOption(const ParsedArgs& args) {
  const auto settings = DecoderOption(args);
  if (!settings) return kUsage;
  CurrentSession().video.SetDecoderSettings(*settings);
  return kOk;
}

// On false the reason is already stored, so the caller can return Failure() directly.
bool OpenVideoInput(const std::string& path, int type, int32_t& length) { return OpenInput(path, type, length); }

std::string VideoOutputFile(const ParsedArgs& args, const std::string& output) {
  // An ordinary name passes through unchanged; only "-" is given a file in its place.
  if (!IsStdio(output)) return output;
  // The extension the chosen encoder writes (the AV writer library tells
  // WMV from AVI by the name).
  const std::string e = args.Get("--encoder");
  // "mpeg4", "lossless" and "avi" all end in avi. So does a missing --encoder, but OutputEncoder
  // has refused that for "-" before the name matters.
  return OutputFile(output, e == "webm" ? "webm" : e == "wmv" ? "wmv" : "avi");
}

Status RunVideoJob(const ParsedArgs& args, const std::function<Status()>& run) {
  // The host must exist for the whole of run(), whose questions it answers. The returned Status is
  // formed before the previous host is put back.
  VideoRunHost host(Host(), args);
  return run();
}

// Lets jobs started through RunVideoJob end with the same JSON and exit status as convert and
// join.
int ReportVideoJob(const ParsedArgs& args, const std::string& output, int frames, JobEnd end, const Status& outcome) {
  return Report(args, output, frames, end, outcome);
}

}  // namespace vist::cli
