// Vidtools: how the main window and the video workflows reach the two open
// videos of a session. Slot 0 holds a 3D video, a left 2D video or stands for an image
// sequence; slot 1 holds a right 2D video.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "video/frames.h"

namespace vist {

class Image;
class vPlayer;
struct VPlayerProps;
struct DecoderSettings;

// The number every call takes.
enum VideoType : int32_t { VIDEO_LEFT = 0, VIDEO_RIGHT = 1, VIDEO_3D = 2 };

struct VidtoolsState {
  uint8_t stereoVideoMode = 0;  // a 3D video or an image sequence is loaded
  uint8_t sequenceMode = 0;     // slot 0 stands for an image sequence
  std::vector<std::string> sequenceFiles;
  int32_t sequenceCount = 0;
  int32_t sequenceIndex = 0;
};

// What the slots ask of the main window. The core has no widgets, so the
// GUI installs these; left empty (CLI, tests) they do nothing.
struct VidtoolsHooks {
  std::function<void()> resetMainWindow;                  // before a 3D video opens
  std::function<void()> clearFilterList;                  // when the filters window exists
  std::function<void(const std::string&)> showFileName;  // both file-name fields
};

// The two video slots of a session, with their players.
class VideoSlots {
 public:
  VideoSlots();
  ~VideoSlots();
  VideoSlots(const VideoSlots&) = delete;
  VideoSlots& operator=(const VideoSlots&) = delete;

  // Slot 0 or 1 (anything else is slot 1).
  vPlayer& Player(int slot);
  VidtoolsState& State() { return state_; }
  const VidtoolsState& State() const { return state_; }
  void SetHooks(VidtoolsHooks hooks) { hooks_ = std::move(hooks); }

  bool OpenVideo(const char* path, Image& first, int32_t type, const OpenOptions& options, int32_t& length,
                 char* err);
  bool OpenVideoForProcessing(int32_t& length, const char* path, Image& first, int32_t type, char* err);
  void CloseAllVideos();
  bool Step(int32_t type, Image& picture);
  bool GoToFrame(int32_t type, int32_t frame, Image& picture);
  bool ShowFrame(int32_t frame, int32_t type, Image& picture);
  bool IsVideoOpen(int32_t type);
  float GetVideoFrameRate(int32_t type);
  int32_t GetVideoLength(int32_t type);
  // `props` may be null.
  bool GetVideoAudio(int32_t type, VPlayerProps* props);
  int32_t GetVideoStereoFormat();
  // Stores the layout slot 0's later frames decode with.
  void SetVideoStereoFormat(int32_t format);
  bool CheckStereoVideosOpen();
  bool OpenImageSequence(const std::vector<std::string>& files, int32_t format, int32_t& count);
  // `picture` may be null (only the index moves).
  bool SelectSequenceImage(int32_t index, Image* picture);
  // Lifts the FFmpeg codec list on both slots (the "audio" start-up word).
  void AllowAllCodecs();
  // The configuration's choice of decoder, for the files both slots open next.
  void SetDecoderSettings(const DecoderSettings& settings);
  const DecoderSettings& GetDecoderSettings() const;

 private:
  vPlayer* SlotOf(int32_t type);
  void ClearFilterList();

  std::unique_ptr<vPlayer> players_[2];
  VidtoolsState state_;
  VidtoolsHooks hooks_;
};

}  // namespace vist
