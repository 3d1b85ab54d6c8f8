/*
 * Carries pictures between a command's arguments and the core, and turns what goes wrong into the
 * run's recorded reason or an error line. A command loads its inputs, may run a filter set over
 * the pair, and saves its results. Saved files wait in g_staged under temporary names until
 * CommitPictures names them or DiscardPictures drops them, while output to "-" bypasses that list.
 * LoadPicture and SavePicture answer false with a reason recorded, which the caller still has to
 * report; the option helpers and InfoOther print their own errors.
 */
#include "cli/pictures.h"
#include "cli/stdio.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "image/image.h"
#include "image/imagefile.h"
#include "platform/numbers.h"
#include "platform/safe_file.h"
#include "platform/uihost.h"
#include "video/vidtools.h"
#include "video/vplayer.h"
#include "processing/filter_list.h"
#include "workflows/filter_dispatch.h"
#include "workflows/session.h"

namespace vist::cli {

// InputFile may swap "-" for a temporary copy, so the missing-file and damage messages use `path`,
// the name the person typed. It throws instead of answering false when standard input cannot be
// read.
bool LoadPicture(const std::string& path, Image& img) {
  std::error_code ec;
  const std::string file = InputFile(path);
  if (!std::filesystem::exists(file, ec)) {
    SetReason("no such file: " + path);
    return false;
  }
  std::string damage;
  // A load can succeed and still fill `damage`, so both results have to be checked.
  const Status loaded = LoadImage(file, img, &damage);
  if (!loaded) {
    SetReason(loaded.reason());
    return false;
  }
  if (!damage.empty()) {
    if (StrictInputs()) {
      // The damaged picture did load; releasing it keeps the caller from holding pixels that were
      // refused.
      img.Release();
      SetReason("damaged picture " + path + ": " + damage + " (--strict)");
      return false;
    }
    NoteDamagedPicture(path, damage);
  }
  return true;
}

namespace {
// The pictures of the running command, written but not yet named.
std::vector<std::unique_ptr<PendingFile>> g_staged;

// Has side effects when it answers true: the note makes a later Failure() answer kInterrupted, and
// the reason supplies its text.
bool Interrupted() {
  if (!InterruptToken().Cancelled()) return false;
  NoteInterruptedBeforeSaving();
  SetReason("interrupted");
  return true;
}
}  // namespace

bool SavePicture(const std::string& path, const Image& img, int type) {
  // Ctrl-C or SIGTERM during the work: nothing half-asked-for is written.
  if (Interrupted()) return false;
  if (IsStdio(path)) {
    // Copied to standard output by the end of a run that succeeded.
    const char* extension = GetExtForFileFormat(type);
    // OutputFile also diverts later printing to standard error. An extension of "jpg" yields a
    // file called stdout.jpg; a null one yields plain stdout.
    const Status saved = SaveImage(OutputFile(path, extension ? extension : ""), img, type, InterruptToken());
    if (saved.cancelled()) {
      Interrupted();
      return false;
    }
    if (!saved) SetReason(saved.reason());
    return saved.ok();
  }
  auto file = std::make_unique<PendingFile>();
  if (const Status begun = file->Begin(path); !begun) {
    SetReason("cannot write " + path + ": " + begun.reason());
    return false;
  }
  const Status saved = SaveImage(file->Path(), img, type, InterruptToken());
  // Tested before the general failure so that a cancelled save is reported as an interruption, not
  // as a write error.
  if (saved.cancelled()) {
    Interrupted();
    return false;
  }
  if (!saved) {
    // The reason names the file the person asked for, not the temporary.
    std::string reason = saved.reason();
    for (size_t at; (at = reason.find(file->Path())) != std::string::npos;)
      reason.replace(at, file->Path().size(), path);
    SetReason(reason);
    return false;
  }
  // Only a completely written file joins the list, so CommitPictures never names a partial one.
  g_staged.push_back(std::move(file));
  return true;
}

// Commits in the order of saving and stops at the first failure, leaving the list uncleared.
int CommitPictures() {
  if (Interrupted()) return Failure();
  for (auto& file : g_staged)
    if (const Status kept = file->Commit(); !kept)
      return Failure("cannot save " + file->Target() + ": " + kept.reason());
  g_staged.clear();
  return kOk;
}

void DiscardPictures() { g_staged.clear(); }

std::optional<int> ParseFormatOption(const ParsedArgs& args, const char* option) {
  // The option's own row says what it takes, as its help does.
  const OptionSpec* spec = CurrentOption(option);
  // An option without a row falls back to layouts only: 28 is then refused, while a
  // LayoutsAndDisplays option takes it.
  const bool allowDisplayTypes = spec != nullptr && spec->formats == FormatRange::LayoutsAndDisplays;
  if (!args.Has(option)) {
    UsageError(std::string("missing ") + option + " FORMAT");
    return std::nullopt;
  }
  std::string text = args.Get(option);
  auto id = ParseFormat(text, allowDisplayTypes);
  if (!id) UsageError("unknown format '" + text + "'. " + FormatNamesList(allowDisplayTypes));
  return id;
}

int ApplyFilterSetOption(const ParsedArgs& args, Image& left, Image& right) {
  if (!args.Has("--filters")) return kOk;
  std::string set = args.Get("--filters");
  std::error_code ec;
  // The set's name does not go through InputFile, so "-" here means a file of that name.
  if (!std::filesystem::exists(set, ec)) return Failure("no such filter set: " + set);
  Session& session = CurrentSession();
  if (const Status loaded = LoadFilterSet(set, session.filters, session.pool); !loaded) return Failure(loaded);
  // A still: not video, frame 0.
  ApplyFilterList(session.filters, session.pool, session.running, left, right, false, 0, 0, InterruptToken());
  // Answers kOk even if the token was cancelled meanwhile; the checks in SavePicture and
  // CommitPictures then stop the run.
  return kOk;
}

// A video: the texts of Image Info for one slot.
int InfoOther(const ParsedArgs& args, const std::string& file, const std::string& name) {
  // Receives a picture from the opened video; only its width and height are reported.
  Image first;
  char err[kVideoErrorSize] = {};
  int32_t length = 0;
  VideoSlots& video = CurrentSession().video;
  if (!video.OpenVideoForProcessing(length, file.c_str(), first, VIDEO_LEFT, err)) {
    video.CloseAllVideos();
    return Failure("not a picture or a video: " + (err[0] ? std::string(err) : name));
  }
  VPlayerProps props;
  // This call also fills the video fields of `props`, so it is needed for silent videos too, and
  // it must come before the slots are closed.
  const bool sound = video.GetVideoAudio(VIDEO_LEFT, &props);
  video.CloseAllVideos();
  if (args.Has("--json")) {
    JsonObject o;
    o.Add("file", name).Add("kind", "video").Add("width", first.Width()).Add("height", first.Height());
    o.Add("frame_rate", static_cast<double>(props.frameRate)).Add("frame_count", props.lengthFrames);
    o.Add("video_codec", props.videoCodec);
    if (sound) {
      JsonObject a;
      a.Add("sample_rate", static_cast<double>(props.sampleRate)).Add("channels", props.channels);
      a.Add("bits", props.bitsPerSample).Add("codec", props.audioCodec);
      o.AddRaw("audio", a.Str());
    } else {
      // The key is present either way, so a reader can test it for null.
      o.AddRaw("audio", "null");
    }
    std::printf("%s\n", o.Str().c_str());
    return kOk;
  }
  std::printf("Video: %s\n", name.c_str());
  std::printf("%s video: Frame Rate - %s, Frame Count - %ld, Codec - %s\n", "Left", FormatNumber(props.frameRate).c_str(),
              static_cast<long>(props.lengthFrames), props.videoCodec);
  if (sound)
    std::printf("Sound: Sampling Rate - %s, Channels - %ld, Bits per Channel - %ld, Codec - %s\n",
                FormatNumber(props.sampleRate).c_str(), static_cast<long>(props.channels),
                static_cast<long>(props.bitsPerSample), props.audioCodec);
  else
    std::printf("No Sound\n");
  return kOk;
}

}  // namespace vist::cli
