#include "video/vidtools.h"

#include "image/image.h"
#include "image/imagefile.h"
#include "platform/log.h"
#include "platform/uihost.h"
#include "video/pcm.h"
#include "video/vplayer.h"

namespace vist {

namespace {

VidtoolsHooks g_hooks;

// The slot a video type names, or null (logged) for an unknown type.
vPlayer* SlotOf(int32_t type) {
  switch (type) {
    case VIDEO_LEFT:
    case VIDEO_3D: return &VideoPlayer(0);
    case VIDEO_RIGHT: return &VideoPlayer(1);
    default:
      Log("Invalid videoType %ld.\n", static_cast<long>(type));
      return nullptr;
  }
}

void ClearFilterList() {
  if (g_hooks.clearFilterList) g_hooks.clearFilterList();
}

// Takes the frame the slot holds into `picture` and marks it and the audio
// read with it as used.
bool TakeFrame(vPlayer& slot, Image& picture) {
  VideoFrame frame;
  if (!slot.GetNextFrame(frame)) return false;
  if (!picture.CreateFromFrameGrab(&frame)) return false;
  slot.MarkVideoFrameUsed();
  slot.MarkAudioFrameUsed();
  return true;
}

}  // namespace

VidtoolsState& Vidtools() {
  static VidtoolsState state;
  return state;
}

void SetVidtoolsHooks(VidtoolsHooks hooks) { g_hooks = std::move(hooks); }

bool OpenVideo(const char* path, Image& first, int32_t type, const OpenOptions& options, int32_t& length,
               char* err) {
  vPlayer* slot = SlotOf(type);
  if (slot == nullptr) return false;
  VidtoolsState& s = Vidtools();
  if (type == VIDEO_3D) {
    if (g_hooks.resetMainWindow) g_hooks.resetMainWindow();
    CloseAllVideos();
    s.stereoVideoMode = 1;
  } else {
    // A 2D video replaces a 3D video or an image sequence altogether.
    if (s.sequenceMode || s.stereoVideoMode) CloseAllVideos();
    if (slot->IsOpen()) slot->Close();
    s.stereoVideoMode = 0;
  }
  if (!slot->OpenFile(path, options, length, err)) {
    Log("Unable to open video file: %s\n", path);
    if (type == VIDEO_3D) s.stereoVideoMode = 0;
    return false;
  }
  VPlayerProps& p = slot->GetVPlayerProps();
  Log("Video file initialised. Frame rate: %f. Length: %ld\n", p.frameRate, static_cast<long>(p.lengthFrames));
  length = p.lengthFrames;
  bool videoAvailable = false;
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

bool OpenVideoForProcessing(int32_t& length, const char* path, Image& first, int32_t type, char* err) {
  OpenOptions options;
  options.audioToCaller = 1;
  return OpenVideo(path, first, type, options, length, err);
}

void CloseAllVideos() {
  VidtoolsState& s = Vidtools();
  if (s.sequenceMode) {
    s.sequenceFiles.clear();
    s.sequenceCount = 0;
    s.sequenceIndex = 0;
    s.sequenceMode = 0;
  } else {
    if (VideoPlayer(0).IsOpen()) {
      Log("Closing old video.\n");
      VideoPlayer(0).Close();
    }
    if (VideoPlayer(1).IsOpen()) VideoPlayer(1).Close();
  }
  s.stereoVideoMode = 0;
}

bool Step(int32_t type, Image& picture) {
  VidtoolsState& s = Vidtools();
  if (s.sequenceMode) return SelectSequenceImage(s.sequenceIndex + 1, &picture);
  vPlayer* slot = SlotOf(type);
  if (slot == nullptr || !slot->IsOpen()) return false;
  bool videoAvailable = false;
  if (slot->WaitForNextSample(nullptr, &videoAvailable) == SAMPLE_NONE) return false;
  VideoFrame frame;
  if (!slot->GetNextFrame(frame)) {
    Log("Error getting next frame. Vidtools::Step\n");
    return false;
  }
  if (!picture.CreateFromFrameGrab(&frame)) {
    Log("Error creating an image from frame grab. Vidtools::Step\n");
    return false;
  }
  slot->MarkVideoFrameUsed();
  slot->MarkAudioFrameUsed();
  Log("Got Image. Vidtools::Step\n");
  return true;
}

bool GoToFrame(int32_t type, int32_t frame, Image& picture) {
  vPlayer* slot = SlotOf(type);
  if (slot == nullptr || !slot->IsOpen()) return false;
  Log("Frame requested %ld.\n", static_cast<long>(frame));
  if (frame >= slot->GetVPlayerProps().lengthFrames || frame < 0) {
    Log("Frame off end of video.\n");
    return false;
  }
  if (!slot->Seek(frame)) {
    Log("Unable to seek.\n");
    return false;
  }
  Log("Successful jump.\n");
  if (!TakeFrame(*slot, picture)) return false;
  Log("Got Image.\n");
  return true;
}

bool ShowFrame(int32_t frame, int32_t type, Image& picture) {
  if (Vidtools().sequenceMode) return SelectSequenceImage(frame, &picture);
  return GoToFrame(type, frame, picture);
}

bool IsVideoOpen(int32_t type) {
  if (Vidtools().sequenceMode && type == VIDEO_LEFT) return true;
  vPlayer* slot = SlotOf(type);
  return slot != nullptr && slot->IsOpen();
}

float GetVideoFrameRate(int32_t type) {
  if (Vidtools().sequenceMode) return 0.5f;
  vPlayer* slot = SlotOf(type);
  return slot != nullptr && slot->IsOpen() ? slot->GetVPlayerProps().frameRate : 0.0f;
}

int32_t GetVideoLength(int32_t type) {
  if (Vidtools().sequenceMode) return Vidtools().sequenceCount;
  vPlayer* slot = SlotOf(type);
  return slot != nullptr && slot->IsOpen() ? slot->GetVPlayerProps().lengthFrames : 0;
}

bool GetVideoAudio(int32_t type, VPlayerProps* props) {
  if (Vidtools().sequenceMode && type == VIDEO_LEFT) return false;
  vPlayer* slot = SlotOf(type);
  if (slot == nullptr) return false;
  VPlayerProps& p = slot->GetVPlayerProps();
  if (props != nullptr) *props = p;
  return p.hasAudio != 0;
}

int32_t GetVideoStereoFormat() { return VideoPlayer(0).GetVPlayerProps().stereoFormat; }

void SetVideoStereoFormat(int32_t format) {
  if (vidPlayClass* d = VideoPlayer(0).Active()) d->stereoFormat = format;
  VideoPlayer(0).stereoFormat = format;
}

bool CheckStereoVideosOpen() {
  if (VideoPlayer(0).IsOpen() && (Vidtools().stereoVideoMode == 1 || VideoPlayer(1).IsOpen())) return true;
  Host().ShowMessage(
      "You must have either a valid 3D video [Use File > Open 3D Video], or two 2D videos [Use 'Open 2D Video' "
      "buttons], open to use this function. To convert a 2D video to 3D use the Video > To 3D function.",
      MessageKind::Error);
  return false;
}

bool OpenImageSequence(const std::vector<std::string>& files, int32_t format, int32_t& count) {
  if (files.empty()) return false;
  VidtoolsState& s = Vidtools();
  s.sequenceCount = static_cast<int32_t>(files.size());
  count = s.sequenceCount;
  s.stereoVideoMode = 1;
  s.sequenceMode = 1;
  s.sequenceFiles = files;
  s.sequenceIndex = 0;
  ClearFilterList();
  if (VideoPlayer(0).Active() != nullptr) SetVideoStereoFormat(format);
  return true;
}

bool SelectSequenceImage(int32_t index, Image* picture) {
  VidtoolsState& s = Vidtools();
  s.sequenceIndex = index;
  bool ok = true;
  if (picture != nullptr) {
    if (index < 0 || index >= s.sequenceCount) return false;
    const std::string& path = s.sequenceFiles[static_cast<size_t>(index)];
    ok = LoadImage(path, *picture);
    if (ok && g_hooks.showFileName) g_hooks.showFileName(path);
  }
  ClearFilterList();
  return ok;
}

void AllowAllCodecs() { AllowAllCodecsOnPlayers(); }

}  // namespace vist
