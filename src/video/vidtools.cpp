/*
 * Gives the main window one set of calls for two video players and an image sequence. Calls that
 * reach a player by video type go through SlotOf, where the left and the 3D type share slot 0. The
 * mode flags in `state_` decide what a call means: while `sequenceMode` is set, stepping, showing,
 * length and frame rate are answered from the file list and not from a player. Opening hands back
 * the first picture at once; later pictures come from Step in order or from GoToFrame by seeking.
 */
#include "video/vidtools.h"

#include "image/image.h"
#include "image/imagefile.h"
#include "platform/log.h"
#include "platform/uihost.h"
#include "video/frame_image.h"
#include "video/gstplayer.h"
#include "video/pcm.h"
#include "video/vplayer.h"

namespace vist {

namespace {

// Takes the frame the slot holds into `picture` and marks it and the audio
// read with it as used.
bool TakeFrame(vPlayer& slot, Image& picture) {
  VideoFrame frame;
  if (!slot.GetNextFrame(frame)) return false;
  // Marking comes after the conversion, so a failure here leaves the used flags as the decoder set
  // them.
  if (!CreateFromFrameGrab(&frame, picture)) return false;
  slot.MarkVideoFrameUsed();
  slot.MarkAudioFrameUsed();
  return true;
}

}  // namespace

VideoSlots::VideoSlots() {
  // The two slots' media-framework decoders keep in step through one pair of counters.
  auto counters = std::make_shared<DeliveryCounters>();
  // The slot number doubles as the player's instance number, and vPlayer creates a media-framework
  // decoder for 0 and 1 only.
  players_[0] = std::make_unique<vPlayer>(0, counters);
  players_[1] = std::make_unique<vPlayer>(1, counters);
}

// OpenFile reads these when it picks a decoder, so a video that is already open keeps the one it
// has.
void VideoSlots::SetDecoderSettings(const DecoderSettings& settings) {
  players_[0]->settings = settings;
  players_[1]->settings = settings;
}

// Slot 0 can answer for both because SetDecoderSettings writes the same values to each player.
const DecoderSettings& VideoSlots::GetDecoderSettings() const { return players_[0]->settings; }

// Defined here, where vPlayer is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
VideoSlots::~VideoSlots() = default;

vPlayer& VideoSlots::Player(int slot) { return *players_[slot == 0 ? 0 : 1]; }

// The slot a video type names, or null (logged) for an unknown type.
vPlayer* VideoSlots::SlotOf(int32_t type) {
  switch (type) {
    case VIDEO_LEFT:
    case VIDEO_3D: return &Player(0);
    case VIDEO_RIGHT: return &Player(1);
    default:
      Log("Invalid videoType %ld.\n", static_cast<long>(type));
      return nullptr;
  }
}

void VideoSlots::ClearFilterList() {
  // Calling an empty std::function throws, so an uninstalled hook has to be tested first.
  if (hooks_.clearFilterList) hooks_.clearFilterList();
}

bool VideoSlots::OpenVideo(const char* path, Image& first, int32_t type, const OpenOptions& options, int32_t& length,
               char* err) {
  vPlayer* slot = SlotOf(type);
  if (slot == nullptr) return false;
  VidtoolsState& s = state_;
  if (type == VIDEO_3D) {
    if (hooks_.resetMainWindow) hooks_.resetMainWindow();
    // Must run before the flag is set, because CloseAllVideos resets `stereoVideoMode` to 0.
    CloseAllVideos();
    s.stereoVideoMode = 1;
  } else {
    // A 2D video replaces a 3D video or an image sequence altogether.
    if (s.sequenceMode || s.stereoVideoMode) CloseAllVideos();
    // Only this slot is closed when the other holds a 2D video, so a left and a right video can be
    // opened one after the other.
    if (slot->IsOpen()) slot->Close();
    s.stereoVideoMode = 0;
  }
  if (!slot->OpenFile(path, options, length, err)) {
    Log("Unable to open video file: %s\n", path);
    if (type == VIDEO_3D) s.stereoVideoMode = 0;
    return false;
  }
  // Read after opening because OpenFile may have switched to FFmpeg; the properties come from
  // whichever decoder ended up with the file.
  VPlayerProps& p = slot->GetVPlayerProps();
  Log("Video file initialised. Frame rate: %f. Length: %ld\n", p.frameRate, static_cast<long>(p.lengthFrames));
  length = p.lengthFrames;
  bool videoAvailable = false;
  // A file can open and still deliver nothing, so one sample has to arrive before the open counts
  // as successful.
  if (slot->WaitForNextSample(nullptr, &videoAvailable) == SAMPLE_NONE) {
    VideoError(err, "Video file is not providing any images.");
    slot->Close();
    return false;
  }
  if (!TakeFrame(*slot, first)) {
    VideoError(err, "Unable to get any frames from video.");
    slot->Close();
    return false;
  }
  return true;
}

bool VideoSlots::OpenVideoForProcessing(int32_t& length, const char* path, Image& first, int32_t type, char* err) {
  OpenOptions options;
  // Sound goes to the caller as blocks and not to the sound device; the WebM decoder, for one,
  // turns its own playback off on this option.
  options.audioToCaller = 1;
  return OpenVideo(path, first, type, options, length, err);
}

void VideoSlots::CloseAllVideos() {
  VidtoolsState& s = state_;
  if (s.sequenceMode) {
    // List, count and index are reset together, since SelectSequenceImage checks an index against
    // the count and then uses it on the list.
    s.sequenceFiles.clear();
    s.sequenceCount = 0;
    s.sequenceIndex = 0;
    s.sequenceMode = 0;
  } else {
    if (Player(0).IsOpen()) {
      Log("Closing old video.\n");
      Player(0).Close();
    }
    if (Player(1).IsOpen()) Player(1).Close();
  }
  s.stereoVideoMode = 0;
}

bool VideoSlots::Step(int32_t type, Image& picture) {
  VidtoolsState& s = state_;
  // Moves on from the current index: with 3 files, a step from index 1 loads the last one, and a
  // step from index 2 asks for 3 and returns false.
  if (s.sequenceMode) return SelectSequenceImage(s.sequenceIndex + 1, &picture);
  vPlayer* slot = SlotOf(type);
  if (slot == nullptr || !slot->IsOpen()) return false;
  bool videoAvailable = false;
  if (slot->WaitForNextSample(nullptr, &videoAvailable) == SAMPLE_NONE) return false;
  VideoFrame frame;
  // Does the same as TakeFrame, written out so that the log tells a failed read from a failed
  // conversion.
  if (!slot->GetNextFrame(frame)) {
    Log("Error getting next frame. Vidtools::Step\n");
    return false;
  }
  if (!CreateFromFrameGrab(&frame, picture)) {
    Log("Error creating an image from frame grab. Vidtools::Step\n");
    return false;
  }
  slot->MarkVideoFrameUsed();
  slot->MarkAudioFrameUsed();
  Log("Got Image. Vidtools::Step\n");
  return true;
}

bool VideoSlots::GoToFrame(int32_t type, int32_t frame, Image& picture) {
  vPlayer* slot = SlotOf(type);
  if (slot == nullptr || !slot->IsOpen()) return false;
  Log("Frame requested %ld.\n", static_cast<long>(frame));
  // Frames count from 0, so a video of 100 frames accepts 0 to 99.
  if (frame >= slot->GetVPlayerProps().lengthFrames || frame < 0) {
    Log("Frame off end of video.\n");
    return false;
  }
  if (!slot->Seek(frame)) {
    Log("Unable to seek.\n");
    return false;
  }
  Log("Successful jump.\n");
  // Seek leaves the decoder placed so that the next picture read is the requested one; no extra
  // step is needed in between.
  if (!TakeFrame(*slot, picture)) return false;
  Log("Got Image.\n");
  return true;
}

// Takes the frame before the type, the reverse of GoToFrame. Both are int32_t, so the compiler
// will not notice swapped arguments.
bool VideoSlots::ShowFrame(int32_t frame, int32_t type, Image& picture) {
  if (state_.sequenceMode) return SelectSequenceImage(frame, &picture);
  return GoToFrame(type, frame, picture);
}

bool VideoSlots::IsVideoOpen(int32_t type) {
  // A sequence counts as the left video; the other types still ask their player.
  if (state_.sequenceMode && type == VIDEO_LEFT) return true;
  vPlayer* slot = SlotOf(type);
  return slot != nullptr && slot->IsOpen();
}

float VideoSlots::GetVideoFrameRate(int32_t type) {
  // Half a frame per second, that is, two seconds for each picture of a sequence. A closed or
  // unknown slot gives 0 below, so check before dividing by the result.
  if (state_.sequenceMode) return 0.5f;
  vPlayer* slot = SlotOf(type);
  return slot != nullptr && slot->IsOpen() ? slot->GetVPlayerProps().frameRate : 0.0f;
}

int32_t VideoSlots::GetVideoLength(int32_t type) {
  if (state_.sequenceMode) return state_.sequenceCount;
  vPlayer* slot = SlotOf(type);
  return slot != nullptr && slot->IsOpen() ? slot->GetVPlayerProps().lengthFrames : 0;
}

bool VideoSlots::GetVideoAudio(int32_t type, VPlayerProps* props) {
  // A sequence has no sound, and `props` is left untouched on this path.
  if (state_.sequenceMode && type == VIDEO_LEFT) return false;
  vPlayer* slot = SlotOf(type);
  if (slot == nullptr) return false;
  VPlayerProps& p = slot->GetVPlayerProps();
  // Copies the property part of the player, so the caller's values survive the next refresh. They
  // are filled in even when the result is false because the file has no sound.
  if (props != nullptr) *props = p;
  return p.hasAudio != 0;
}

int32_t VideoSlots::GetVideoStereoFormat() { return Player(0).GetVPlayerProps().stereoFormat; }

void VideoSlots::SetVideoStereoFormat(int32_t format) {
  // The decoder needs the value too: GetVPlayerProps copies `stereoFormat` from the decoder at
  // every refresh and would overwrite one stored in the player alone.
  if (vidPlayClass* d = Player(0).Active()) d->stereoFormat = format;
  Player(0).stereoFormat = format;
}

bool VideoSlots::CheckStereoVideosOpen() {
  // Slot 0 is needed in either case; slot 1 matters only when slot 0 does not already carry both
  // views.
  if (Player(0).IsOpen() && (state_.stereoVideoMode == 1 || Player(1).IsOpen())) return true;
  Host().ShowMessage(
      "You must have either a valid 3D video [Use File > Open 3D Video], or two 2D videos [Use 'Open 2D Video' "
      "buttons], open to use this function. To convert a 2D video to 3D use the Video > To 3D function.",
      MessageKind::Error);
  return false;
}

bool VideoSlots::OpenImageSequence(const std::vector<std::string>& files, int32_t format, int32_t& count) {
  // Refused before any state changes, so whatever was loaded stays as it was.
  if (files.empty()) return false;
  VidtoolsState& s = state_;
  s.sequenceCount = static_cast<int32_t>(files.size());
  count = s.sequenceCount;
  s.stereoVideoMode = 1;
  s.sequenceMode = 1;
  s.sequenceFiles = files;
  // No picture is loaded here; the caller fetches the first one with ShowFrame or
  // SelectSequenceImage.
  s.sequenceIndex = 0;
  ClearFilterList();
  if (Player(0).Active() != nullptr) SetVideoStereoFormat(format);
  return true;
}

bool VideoSlots::SelectSequenceImage(int32_t index, Image* picture) {
  VidtoolsState& s = state_;
  s.sequenceIndex = index;
  bool ok = true;
  if (picture != nullptr) {
    if (index < 0 || index >= s.sequenceCount) return false;
    const std::string& path = s.sequenceFiles[static_cast<size_t>(index)];
    ok = LoadImage(path, *picture).ok();
    // The name is shown only once the picture has loaded, so the window does not name a file that
    // could not be read.
    if (ok && hooks_.showFileName) hooks_.showFileName(path);
  }
  ClearFilterList();
  return ok;
}

void VideoSlots::AllowAllCodecs() {
  // Addresses the FFmpeg decoders directly and not through Active(), so it works before a file is
  // open. The vPlayer constructor creates one in both slots.
  Player(0).ffmpeg->AllowAllCodecs();
  Player(1).ffmpeg->AllowAllCodecs();
}

}  // namespace vist
