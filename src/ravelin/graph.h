// The writer graph behind Ravelin_Init: a GStreamer pipeline of one push
// source per stream, an optional encoder each, and the file's muxer (AVI, or
// ASF for Windows Media files) writing into a file sink.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "ravelin/codecs.h"
#include "ravelin/source.h"

namespace ravelin {

// What the caller gave for one stream; every part may be null.
struct StreamRequest {
  const ALLOCATOR_PROPERTIES* properties = nullptr;
  const AM_MEDIA_TYPE* type = nullptr;
  RavelinCodec* compressor = nullptr;
};

// One stream of a Windows Media profile.
struct ProfileStream {
  bool video = false;
  int number = 0;      // 1, 2, ... in the order added
  std::string name;    // "video" or "audio"
  uint64_t bitrate = 0;
  uint32_t bufferWindow = 0;
  int quality = 0;
  int64_t maxKeyFrameSpacing = 0;  // 100-ns units
  bool vbrEnabled = true;
  std::string encoder;                      // the element that writes the stream
  bool uncompressed = false;                // built from the input's own type
  int64_t avgTimePerFrame = 0;              // video
  int width = 0, height = 0;                // video
  std::vector<uint8_t> originalWaveFormat;  // sound through a codec: the input's wave format
};

// A Windows Media profile: the streams of the file as the ASF writer is
// configured with them.
struct WindowsMediaProfile {
  uint32_t version = 0;
  std::vector<ProfileStream> streams;
  bool doNotCompress = false;  // no stream was given a codec
};

// Fields of the uncompressed video stream of a Windows Media file; the
// input's subtype must be one of the raw ones.
HRESULT UncompressedVideoStream(const MediaType& input, ProfileStream& out);

class CCaptureGraphBuilder {
 public:
  CCaptureGraphBuilder() = default;
  ~CCaptureGraphBuilder() { Release(); }
  CCaptureGraphBuilder(const CCaptureGraphBuilder&) = delete;
  CCaptureGraphBuilder& operator=(const CCaptureGraphBuilder&) = delete;

  // container: kSubtypeAvi or kSubtypeAsf.
  HRESULT Init(const GUID& container, const char* fileName, const StreamRequest& audio, const StreamRequest& video);
  HRESULT Run();
  // Ends the streams, waits until the file is finished, stops the graph and
  // puts the file under its name.
  HRESULT Stop();
  // Tears the graph down; S_FALSE when nothing was built. A file not
  // finished by Stop is removed; an older file of that name stays.
  HRESULT Release();

  bool Built() const { return pipeline_ != nullptr; }
  bool Running() const { return running_; }
  // Stream 0 sound, other values pictures.
  HRESULT WriteFrame(int stream, const uint8_t* data, int size, const int64_t* start, const int64_t* stop);
  // The DirectShow-compressor elements the caller gave (for their dialogs).
  std::vector<GstElement*> CompressorElements() const;

  const WindowsMediaProfile& Profile() const { return profile_; }
  const std::string& Temporary() const { return temporary_; }
  GstElement* Pipeline() const { return pipeline_; }

 private:
  struct Stream {
    std::unique_ptr<AVSource::CFilter> source;
    AVSource::COutputPin* pin = nullptr;
    GstElement* compressor = nullptr;  // a full reference, or null
    bool callerCompressor = false;     // given by the caller as an external codec
    int profileIndex = -1;
  };

  HRESULT BuildStream(bool video, const StreamRequest& request, bool asf, Stream& out);
  HRESULT AddWindowsMediaStream(bool video, const MediaType& input, CodecObject* codec, Stream& out);
  HRESULT ConfigureWriter(Stream* streams[2]);
  HRESULT RenderStream(bool video, Stream& s, bool asf);
  // Reads what the graph reported: the first error becomes the graph's
  // failure (kept), an end of stream is noted. Waits up to `timeout` for
  // the first message.
  HRESULT PollBus(GstClockTime timeout);
  HRESULT FinishFile();

  GstElement* pipeline_ = nullptr;
  GstElement* mux_ = nullptr;   // held by the pipeline
  GstElement* sink_ = nullptr;  // held by the pipeline
  Stream audio_, video_;
  bool asf_ = false;
  bool running_ = false;
  bool finished_ = false;
  bool eos_ = false;
  HRESULT failure_ = S_OK;
  std::atomic<uint64_t> written_{0};  // bytes out of the muxer
  WindowsMediaProfile profile_;
  std::string target_, temporary_;
};

}  // namespace ravelin
