// dshowVideo: the decoder on the system's media framework, GStreamer. The
// file is decoded the way the system would play it (uridecodebin; DVD folders
// and discs through dvdreadsrc and decodebin), and the sound and picture
// renderers are replaced by two appsinks, the grabbers. Their callbacks run
// on GStreamer's streaming threads and copy each decoded RGB picture (top
// down) and 16-bit PCM block into the `video` and `audio` records, where the
// consumer takes them. In processing mode each delivery waits until the
// consumer has taken the previous sample, so no frame is lost.
//
// Two instances exist, one per video slot; instance 1 never delivers sound.
// Times handed out are milliseconds from the first picture of the file, so
// frame k starts at about k x 1000 / frameRate, as with the FFmpeg decoder.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "video/vidplay.h"

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;
typedef struct _GstAppSink GstAppSink;
typedef struct _GstSample GstSample;
struct _GstVideoFrame;
struct SwsContext;

namespace vist {

// What the two media-framework decoders of a pair of slots share: the
// pictures each has delivered since either started, which keeps them in step
// while playing a file in both slots.
struct DeliveryCounters {
  std::atomic<int32_t> delivered[2] = {0, 0};
};

class dshowVideo : public vidPlayClass {
 public:
  // Rounds of 1 ms a wait for a sample lasts before it gives up.
  static constexpr int kWaitRounds = 20000;

  // `instance` 0 or 1 (the slot); `counters` is shared with the other slot's
  // decoder (null: a pair of its own).
  dshowVideo(int instance, std::shared_ptr<DeliveryCounters> counters);
  ~dshowVideo() override;
  dshowVideo(const dshowVideo&) = delete;
  dshowVideo& operator=(const dshowVideo&) = delete;

  int WaitForNextSample(bool* audioAvailable, bool* videoAvailable) override;
  void Close() override;
  WaveFormat& GetAudioFormat(WaveFormat& format) override;
  // `name` is a file, or with options.dvd a DVD folder or device.
  bool Open(const char* name, int32_t& lengthOut, const OpenOptions& options, char* err) override;
  // The next picture; waits for it as WaitForNextSample does when none has
  // arrived yet. False at the end of the file.
  bool GetNextFrame(VideoFrame& out) override;
  bool PlayNextFrame(VideoFrame** out, int32_t& advanced) override;
  bool Start() override;
  bool Stop() override;
  // Frame-exact: the pictures before the frame are decoded and dropped.
  bool Seek(int64_t frame) override;

  // Plays DVD title `title` (from 1) from its start, running. Answers 0, or
  // a negative code when the title cannot be played.
  int PlayDvdTitle(int title);
  // Whether the disc forbids playing a title now (a DVD read title by title
  // has no menus that could).
  bool TitlePlayProhibited() const { return false; }
  // Titles on the open DVD (0 when unknown or not a DVD).
  int DvdTitleCount() const { return dvdTitles_; }
  int DvdTitle() const { return dvdTitle_; }

  // Names of the graph's elements that are not sinks, each followed by "#".
  const std::string& FilterNames() const { return filterNames_; }

  int32_t instance = -1;
  uint8_t isWindowsMedia = 0;
  uint8_t blocking = 0;
  uint8_t gaveUpOnAudio = 0;
  int32_t framesDelivered = 0;
  int32_t framesDeliveredAtLastPlay = 0;
  int32_t audioCapacity = 0;

 private:
  struct Branches;

  bool BuildGraph(std::string& why);
  bool Preroll(std::string& why);
  void TearDown();
  void Reset();
  bool ReadStreamFormats(std::string& why);
  void ReadLength();
  bool SetState(int state, bool wait);
  bool SeekTo(double streamSeconds);
  void StopDelivery();
  bool GraphCompleted();
  bool WaitForVideo();
  void ListFilters();

  static void OnPadAdded(GstElement* bin, GstPad* pad, void* self);
  static void OnNoMorePads(GstElement* bin, void* self);
  void LinkBranches();
  GstElement* AddChain(const char* const* factories, GstPad* from);
  static int OnVideoSample(GstAppSink* sink, void* self);
  static int OnAudioSample(GstAppSink* sink, void* self);
  static void OnVideoEos(GstAppSink* sink, void* self);
  static void OnAudioEos(GstAppSink* sink, void* self);
  void DeliverVideo(GstSample* sample);
  void DeliverAudio(GstSample* sample);
  void HandOverSound();
  bool ConvertPicture(struct _GstVideoFrame& frame);
  // Milliseconds from the first picture of a sample's time, or false when
  // the sample has none.
  bool SampleTimes(GstSample* sample, double& start, double& end) const;

  std::shared_ptr<DeliveryCounters> counters_;
  std::string name_;
  OpenOptions options_;
  bool dvd_ = false;
  int dvdTitle_ = 1;
  int dvdTitles_ = 0;

  GstElement* pipeline_ = nullptr;
  GstElement* decoder_ = nullptr;  // uridecodebin or decodebin
  GstElement* source_ = nullptr;   // the DVD reader
  GstElement* videoSink_ = nullptr;
  GstElement* audioSink_ = nullptr;  // the grabber of sound, instance 0 only
  bool audioBranch_ = false;         // a sound stream was found and connected
  std::mutex padsLock_;
  std::vector<GstPad*> videoPads_, audioPads_, otherPads_;
  bool linked_ = false;

  std::string filterNames_;
  std::atomic<bool> stopped_{true};      // delivery stopped: waits give up, samples are dropped
  std::atomic<bool> videoEnded_{false};  // end of stream reached the grabbers
  std::atomic<bool> audioEnded_{false};
  std::atomic<bool> running_{false};
  bool failed_ = false;                  // the graph reported an error
  std::atomic<int64_t> dropBefore_{0};   // pictures before this frame are dropped (after a seek)
  std::atomic<double> soundFrom_{0};     // ms; sound before it is cut (after a seek)
  double origin_ = 0;                    // stream time of the first picture, seconds
  double rate_ = 30;
  WaveFormat wave_;
  struct PictureFree {
    void operator()(uint8_t* p) const;
  };
  // RGB rows of the picture on offer; the streaming thread writes them only
  // while the consumer has let go of them.
  std::unique_ptr<uint8_t, PictureFree> picture_;
  int pictureWidth_ = 0, pictureHeight_ = 0, pictureStride_ = 0;
  SwsContext* sws_ = nullptr;  // used by the streaming thread only
  std::vector<uint8_t> soundBuffer_;
  // Sound gathered on the streaming thread until it lasts a frame; a jump
  // (a new epoch) throws it away.
  std::vector<uint8_t> pending_;
  double pendingStart_ = 0, pendingEnd_ = 0;
  bool pendingTimed_ = false;
  int pendingEpoch_ = 0;
  std::atomic<int> soundEpoch_{0};
};

}  // namespace vist
