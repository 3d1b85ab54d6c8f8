#include "video/gstplayer.h"

#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "platform/clock.h"
#include "platform/log.h"
#include "video/pcm.h"
#include "video/scaler.h"

namespace vist {

namespace {

// Opening waits this long for the first picture (type finding, plugins).
constexpr GstClockTime kPrerollTimeout = 20 * GST_SECOND;
constexpr GstClockTime kStateTimeout = 10 * GST_SECOND;

bool InitGst() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    GError* error = nullptr;
    ok = gst_init_check(nullptr, nullptr, &error);
    if (!ok) {
      Log("Unable to start GStreamer: %s\n", error != nullptr ? error->message : "unknown reason");
      g_clear_error(&error);
    }
  });
  return ok;
}

// The decoded formats the picture grabber takes, with FFmpeg's name for each:
// the colour conversion to RGB is FFmpeg's own (swscale, bicubic), as in the
// FFmpeg decoder, so both decoders give the same pictures from the same
// decoded planes. Other formats are converted to one of these first.
struct GrabbedFormat {
  GstVideoFormat gst;
  AVPixelFormat av;
  AVPixelFormat avFullRange;  // the same planes in the full range of values
  bool planarYuv;             // planes addressed by component (Y, U, V)
};
constexpr GrabbedFormat kGrabbedFormats[] = {
    {GST_VIDEO_FORMAT_I420, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P, true},
    {GST_VIDEO_FORMAT_YV12, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P, true},
    {GST_VIDEO_FORMAT_Y42B, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUVJ422P, true},
    {GST_VIDEO_FORMAT_Y444, AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUVJ444P, true},
    {GST_VIDEO_FORMAT_I420_10LE, AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_YUV420P10LE, true},
    {GST_VIDEO_FORMAT_I422_10LE, AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_YUV422P10LE, true},
    {GST_VIDEO_FORMAT_Y444_10LE, AV_PIX_FMT_YUV444P10LE, AV_PIX_FMT_YUV444P10LE, true},
    {GST_VIDEO_FORMAT_NV12, AV_PIX_FMT_NV12, AV_PIX_FMT_NV12, false},
    {GST_VIDEO_FORMAT_NV21, AV_PIX_FMT_NV21, AV_PIX_FMT_NV21, false},
    {GST_VIDEO_FORMAT_YUY2, AV_PIX_FMT_YUYV422, AV_PIX_FMT_YUYV422, false},
    {GST_VIDEO_FORMAT_UYVY, AV_PIX_FMT_UYVY422, AV_PIX_FMT_UYVY422, false},
    {GST_VIDEO_FORMAT_RGB, AV_PIX_FMT_RGB24, AV_PIX_FMT_RGB24, false},
    {GST_VIDEO_FORMAT_BGR, AV_PIX_FMT_BGR24, AV_PIX_FMT_BGR24, false},
    {GST_VIDEO_FORMAT_RGBx, AV_PIX_FMT_RGB0, AV_PIX_FMT_RGB0, false},
    {GST_VIDEO_FORMAT_BGRx, AV_PIX_FMT_BGR0, AV_PIX_FMT_BGR0, false},
    {GST_VIDEO_FORMAT_xRGB, AV_PIX_FMT_0RGB, AV_PIX_FMT_0RGB, false},
    {GST_VIDEO_FORMAT_xBGR, AV_PIX_FMT_0BGR, AV_PIX_FMT_0BGR, false},
    {GST_VIDEO_FORMAT_RGBA, AV_PIX_FMT_RGBA, AV_PIX_FMT_RGBA, false},
    {GST_VIDEO_FORMAT_BGRA, AV_PIX_FMT_BGRA, AV_PIX_FMT_BGRA, false},
    {GST_VIDEO_FORMAT_ARGB, AV_PIX_FMT_ARGB, AV_PIX_FMT_ARGB, false},
    {GST_VIDEO_FORMAT_ABGR, AV_PIX_FMT_ABGR, AV_PIX_FMT_ABGR, false},
    {GST_VIDEO_FORMAT_GRAY8, AV_PIX_FMT_GRAY8, AV_PIX_FMT_GRAY8, false},
};

const GrabbedFormat* FindGrabbedFormat(GstVideoFormat f) {
  for (const GrabbedFormat& g : kGrabbedFormats)
    if (g.gst == f) return &g;
  return nullptr;
}

GstCaps* GrabberCaps() {
  GstCaps* caps = gst_caps_new_empty_simple("video/x-raw");
  GValue list = G_VALUE_INIT, item = G_VALUE_INIT;
  g_value_init(&list, GST_TYPE_LIST);
  g_value_init(&item, G_TYPE_STRING);
  for (const GrabbedFormat& g : kGrabbedFormats) {
    g_value_set_string(&item, gst_video_format_to_string(g.gst));
    gst_value_list_append_value(&list, &item);
  }
  gst_caps_set_value(caps, "format", &list);
  g_value_unset(&item);
  g_value_unset(&list);
  return caps;
}

// GStreamer's own JPEG decoder hands out 4:4:4 pictures (motion JPEG from
// cameras and editors) with their colour halved to 4:2:0; FFmpeg's keeps it,
// so it is preferred wherever it is installed.
int SelectDecoder(GstElement*, GstPad*, GstCaps*, GstElementFactory* factory, gpointer) {
  static const bool ffmpegJpeg = [] {
    GstElementFactory* f = gst_element_factory_find("avdec_mjpeg");
    if (f != nullptr) gst_object_unref(f);
    return f != nullptr;
  }();
  constexpr int kTry = 0, kSkip = 2;  // GstAutoplugSelectResult
  return ffmpegJpeg && strcmp(GST_OBJECT_NAME(factory), "jpegdec") == 0 ? kSkip : kTry;
}

bool HasPrefix(const char* text, const char* prefix) { return text != nullptr && g_str_has_prefix(text, prefix); }

// Media kind of a decoded pad: 'v' picture, 'a' sound, 0 anything else
// (subtitles, and streams no installed decoder reads, which come out still
// coded).
char PadKind(GstPad* pad) {
  GstCaps* caps = gst_pad_get_current_caps(pad);
  if (caps == nullptr) caps = gst_pad_query_caps(pad, nullptr);
  char kind = 0;
  if (caps != nullptr && gst_caps_get_size(caps) > 0) {
    const char* media = gst_structure_get_name(gst_caps_get_structure(caps, 0));
    if (HasPrefix(media, "video/x-raw")) kind = 'v';
    else if (HasPrefix(media, "audio/x-raw")) kind = 'a';
  }
  if (caps != nullptr) gst_caps_unref(caps);
  return kind;
}

bool IsWindowsMediaName(const char* name) {
  return strstr(name, ".wmv") != nullptr || strstr(name, ".WMV") != nullptr || strstr(name, ".asf") != nullptr ||
         strstr(name, ".ASF") != nullptr;
}

// Empties the bus; answers the text of the first error message on it, or "".
// (Everything else on it is of no use here, and would pile up.)
std::string BusError(GstElement* pipeline) {
  std::string text;
  GstBus* bus = gst_element_get_bus(pipeline);
  if (bus == nullptr) return text;
  while (GstMessage* m = gst_bus_pop(bus)) {
    if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR && text.empty()) {
      GError* error = nullptr;
      gchar* debug = nullptr;
      gst_message_parse_error(m, &error, &debug);
      char line[288];
      snprintf(line, sizeof line, "Error code = 0x%08X.\nDescription : \"%.160s\"",
               error != nullptr ? static_cast<unsigned>(error->code) : 0u,
               error != nullptr ? error->message : "unknown");
      text = line;
      if (debug != nullptr) Log("GStreamer: %s\n", debug);
      g_clear_error(&error);
      g_free(debug);
    }
    gst_message_unref(m);
  }
  gst_object_unref(bus);
  return text;
}

}  // namespace

dshowVideo::dshowVideo(int inst, std::shared_ptr<DeliveryCounters> counters)
    : counters_(counters != nullptr ? std::move(counters) : std::make_shared<DeliveryCounters>()) {
  if (inst == 0 || inst == 1) {
    instance = inst;
    Log("Creating dshowVideo instance with value %ld\n", static_cast<long>(instance));
  } else {
    Log("Run out of dshowVideo instances.\n");
  }
  // GStreamer starts with the first file opened through it: a session that
  // never uses the system's decoder never pays for the plugin registry.
  Reset();
  Log("Done creating dshowVideo instance.\n");
}

dshowVideo::~dshowVideo() { Close(); }

// Delivery stopped, both records empty and their buffers freed once no
// delivery is writing them.
void dshowVideo::Reset() {
  stopped_ = true;
  video.deliveryStopped = 1;
  video.consumed = 1;
  while (video.busy) SleepMs(10);
  picture_.reset();
  pictureWidth_ = pictureHeight_ = pictureStride_ = 0;
  video.data = nullptr;
  audio.deliveryStopped = 1;
  audio.consumed = 1;
  while (audio.busy) SleepMs(10);
  soundBuffer_ = {};
  pending_.clear();
  audio.data = nullptr;
  audio.capacity = audio.used = 0;
  audioCapacity = 0;
  counters_->delivered[0] = 0;
  counters_->delivered[1] = 0;
  wave_ = WaveFormat{};
  stereoFormat = -1;
}

// --- building the graph ----------------------------------------------------------

void dshowVideo::OnPadAdded(GstElement*, GstPad* pad, void* self) {
  auto* me = static_cast<dshowVideo*>(self);
  std::lock_guard<std::mutex> g(me->padsLock_);
  if (me->linked_) {
    // A stream that appears after the others were connected is not wanted.
    me->otherPads_.push_back(GST_PAD(gst_object_ref(pad)));
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    if (sink == nullptr) return;
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(me->pipeline_), sink);
    gst_element_sync_state_with_parent(sink);
    GstPad* in = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(pad, in);
    gst_object_unref(in);
    return;
  }
  switch (PadKind(pad)) {
    case 'v': me->videoPads_.push_back(GST_PAD(gst_object_ref(pad))); break;
    case 'a': me->audioPads_.push_back(GST_PAD(gst_object_ref(pad))); break;
    default: me->otherPads_.push_back(GST_PAD(gst_object_ref(pad))); break;
  }
}

void dshowVideo::OnNoMorePads(GstElement*, void* self) {
  auto* me = static_cast<dshowVideo*>(self);
  std::lock_guard<std::mutex> g(me->padsLock_);
  if (!me->linked_) me->LinkBranches();
}

// Adds the elements named by `factories` (null-terminated) after `from`,
// linked in a row and started; answers the last, or null.
GstElement* dshowVideo::AddChain(const char* const* factories, GstPad* from) {
  GstElement* first = nullptr;
  GstElement* last = nullptr;
  std::vector<GstElement*> made;
  for (const char* const* f = factories; *f != nullptr; ++f) {
    GstElement* e = gst_element_factory_make(*f, nullptr);
    if (e == nullptr) {
      Log("Unable to create the GStreamer element %s.\n", *f);
      for (GstElement* m : made) gst_object_unref(m);
      return nullptr;
    }
    made.push_back(e);
  }
  for (GstElement* e : made) {
    gst_bin_add(GST_BIN(pipeline_), e);
    if (last != nullptr) gst_element_link(last, e);
    if (first == nullptr) first = e;
    last = e;
  }
  // Downstream first, so that nothing flows into an element not yet started.
  for (auto it = made.rbegin(); it != made.rend(); ++it) gst_element_sync_state_with_parent(*it);
  GstPad* in = gst_element_get_static_pad(first, "sink");
  const GstPadLinkReturn r = gst_pad_link(from, in);
  gst_object_unref(in);
  if (r != GST_PAD_LINK_OK) Log("Unable to connect a stream (link answer %d).\n", static_cast<int>(r));
  return last;
}

// Runs once the decoder has exposed every stream: the chosen picture stream
// and the sound go to the grabbers, every other stream to a null renderer.
void dshowVideo::LinkBranches() {
  linked_ = true;
  static const char* const kNull[] = {"fakesink", nullptr};
  static const char* const kVideo[] = {"videoconvert", "appsink", nullptr};
  static const char* const kAudio[] = {"audioconvert", "appsink", nullptr};
  static const char* const kPlayAudio[] = {"audioconvert", "audioresample", "autoaudiosink", nullptr};

  auto nullSink = [&](GstPad* pad) {
    if (GstElement* s = AddChain(kNull, pad)) g_object_set(s, "sync", FALSE, "async", FALSE, nullptr);
  };

  // Renderers are counted from the last picture stream, the order in which
  // a media framework lists the renderers of a graph it built (the latest
  // first): stream choice 0 is a file's only or last picture stream, and of
  // a dual-stream file, choice 1 (slot 0, the left eye) is the first stream
  // and choice 0 (slot 1, the right eye) the second.
  const size_t streams = videoPads_.size();
  for (size_t n = 0; n < streams; ++n) {
    const size_t renderer = streams - 1 - n;
    Log("Found video renderer %ld.\n", static_cast<long>(renderer + 1));
    if (static_cast<int32_t>(renderer) != options_.streamSelect || videoSink_ != nullptr) {
      Log("Disconnecting second video renderer.\n");
      nullSink(videoPads_[n]);
      continue;
    }
    Log("Using callback %ld\n", static_cast<long>(instance));
    GstElement* sink = AddChain(kVideo, videoPads_[n]);
    if (sink == nullptr) continue;
    GstCaps* caps = GrabberCaps();
    g_object_set(sink, "caps", caps, "sync", options_.realtime ? TRUE : FALSE, "enable-last-sample", FALSE,
                 "max-buffers", 1u, nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks cb{};
    cb.eos = &dshowVideo::OnVideoEos;
    cb.new_sample = reinterpret_cast<GstFlowReturn (*)(GstAppSink*, gpointer)>(&dshowVideo::OnVideoSample);
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &cb, this, nullptr);
    videoSink_ = GST_ELEMENT(gst_object_ref(sink));
  }
  if (videoPads_.empty()) Log("No video found.\n");

  for (size_t i = 0; i < audioPads_.size(); ++i) {
    if (i > 0) {
      nullSink(audioPads_[i]);
      continue;
    }
    audioBranch_ = true;
    if (!options_.audioToCaller) {
      // The system plays the sound itself; where it has no sound output the
      // sound is dropped at the pace of the clock.
      if (AddChain(kPlayAudio, audioPads_[i]) == nullptr) {
        if (GstElement* s = AddChain(kNull, audioPads_[i])) g_object_set(s, "async", FALSE, nullptr);
      }
      continue;
    }
    if (instance != 0) {
      // Instance 1's sound grabber ignores every sample.
      nullSink(audioPads_[i]);
      continue;
    }
    GstElement* sink = AddChain(kAudio, audioPads_[i]);
    if (sink == nullptr) {
      audioBranch_ = false;
      continue;
    }
    GstCaps* caps = gst_caps_from_string("audio/x-raw,format=S16LE,layout=interleaved");
    g_object_set(sink, "caps", caps, "sync", options_.realtime ? TRUE : FALSE, "enable-last-sample", FALSE,
                 "max-buffers", 1u, nullptr);
    gst_caps_unref(caps);
    GstAppSinkCallbacks cb{};
    cb.eos = &dshowVideo::OnAudioEos;
    cb.new_sample = reinterpret_cast<GstFlowReturn (*)(GstAppSink*, gpointer)>(&dshowVideo::OnAudioSample);
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &cb, this, nullptr);
    audioSink_ = GST_ELEMENT(gst_object_ref(sink));
  }
  if (audioPads_.empty()) Log("No audio found.\n");
  for (GstPad* p : otherPads_) nullSink(p);
}

bool dshowVideo::BuildGraph(std::string& why) {
  if (pipeline_ != nullptr) {
    why = "unexpected";
    return false;
  }
  pipeline_ = gst_pipeline_new(nullptr);
  failed_ = false;
  if (dvd_) {
    GstElement* src = gst_element_factory_make("dvdreadsrc", nullptr);
    decoder_ = gst_element_factory_make("decodebin", nullptr);
    if (src == nullptr || decoder_ == nullptr) {
      if (src != nullptr) gst_object_unref(src);
      if (decoder_ != nullptr) gst_object_unref(decoder_);
      decoder_ = nullptr;
      Log("Unable to create DVD Graph Builder.\n");
      why = "Unable to create DVD Graph Builder.";
      return false;
    }
    g_object_set(src, "device", name_.c_str(), "title", dvdTitle_, nullptr);
    source_ = src;
    gst_bin_add_many(GST_BIN(pipeline_), src, decoder_, nullptr);
    gst_element_link(src, decoder_);
  } else {
    GError* error = nullptr;
    gchar* uri = gst_uri_is_valid(name_.c_str()) ? g_strdup(name_.c_str())
                                                 : gst_filename_to_uri(name_.c_str(), &error);
    if (uri == nullptr) {
      why = error != nullptr ? error->message : "bad file name";
      g_clear_error(&error);
      return false;
    }
    decoder_ = gst_element_factory_make("uridecodebin", nullptr);
    if (decoder_ == nullptr) {
      g_free(uri);
      why = "uridecodebin is not installed";
      return false;
    }
    g_object_set(decoder_, "uri", uri, nullptr);
    g_free(uri);
    gst_bin_add(GST_BIN(pipeline_), decoder_);
  }
  g_signal_connect(decoder_, "autoplug-select", G_CALLBACK(&SelectDecoder), nullptr);
  g_signal_connect(decoder_, "pad-added", G_CALLBACK(&dshowVideo::OnPadAdded), this);
  g_signal_connect(decoder_, "no-more-pads", G_CALLBACK(&dshowVideo::OnNoMorePads), this);
  return true;
}

// PAUSED with the first picture waiting in the grabber; false (with the
// framework's reason) when the file does not get there.
bool dshowVideo::Preroll(std::string& why) {
  stopped_ = true;
  const GstStateChangeReturn r = gst_element_set_state(pipeline_, GST_STATE_PAUSED);
  GstStateChangeReturn got = r;
  if (r == GST_STATE_CHANGE_ASYNC) got = gst_element_get_state(pipeline_, nullptr, nullptr, kPrerollTimeout);
  if (got == GST_STATE_CHANGE_FAILURE || got == GST_STATE_CHANGE_ASYNC) {
    why = BusError(pipeline_);
    if (why.empty()) why = got == GST_STATE_CHANGE_ASYNC ? "the file gave no picture in time" : "the file cannot be played";
    return false;
  }
  return true;
}

void dshowVideo::ListFilters() {
  filterNames_.clear();
  GstIterator* it = gst_bin_iterate_recurse(GST_BIN(pipeline_));
  GValue item = G_VALUE_INIT;
  std::vector<std::string> names;
  while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
    auto* e = GST_ELEMENT(g_value_get_object(&item));
    GstElementFactory* f = gst_element_get_factory(e);
    const char* klass = f != nullptr ? gst_element_factory_get_metadata(f, GST_ELEMENT_METADATA_KLASS) : nullptr;
    const char* name = f != nullptr ? GST_OBJECT_NAME(f) : GST_OBJECT_NAME(e);
    Log("Found filter: %s\n", name);
    if (klass != nullptr && (strstr(klass, "Decoder") != nullptr || strstr(klass, "Demuxer") != nullptr ||
                             strstr(klass, "Parser") != nullptr))
      names.emplace_back(name);
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(it);
  // The iteration runs from the sinks up; the names read from the source down.
  for (auto n = names.rbegin(); n != names.rend(); ++n) filterNames_ += *n + "#";
}

// Picture size and aspect, and the sound's format, from the grabbers.
bool dshowVideo::ReadStreamFormats(std::string& why) {
  GstSample* first = gst_app_sink_try_pull_preroll(GST_APP_SINK(videoSink_), 0);
  GstCaps* caps = first != nullptr ? gst_sample_get_caps(first) : nullptr;
  GstVideoInfo info;
  if (caps == nullptr || !gst_video_info_from_caps(&info, caps)) {
    if (first != nullptr) gst_sample_unref(first);
    why = "Unable to initialise video playback.";
    return false;
  }
  Log("Video input initialised successfully.\n");
  video.width = GST_VIDEO_INFO_WIDTH(&info);
  video.height = GST_VIDEO_INFO_HEIGHT(&info);
  video.bitsPerPixel = 24;
  video.dataSize = (video.width * 3 + 63) / 64 * 64 * video.height;
  const int parN = GST_VIDEO_INFO_PAR_N(&info), parD = GST_VIDEO_INFO_PAR_D(&info);
  video.pixelAspect = parN > 0 && parD > 0 ? static_cast<float>(parN) / static_cast<float>(parD) : 1.0f;
  video.swapRedBlue = 0;
  video.flipVertical = 0;
  const int fpsN = GST_VIDEO_INFO_FPS_N(&info), fpsD = GST_VIDEO_INFO_FPS_D(&info);
  rate_ = fpsN > 0 && fpsD > 0 ? static_cast<double>(fpsN) / fpsD : 0;
  Log("Picture dimensions = %dx%d.\nPicture aspect ratio = %f (%dx%d). BPP %d\nPixels are %s.\n", video.width,
      video.height, static_cast<double>(video.pixelAspect), parN, parD, video.bitsPerPixel,
      video.pixelAspect == 1.0f ? "SQUARE" : "NON-SQUARE");
  double start = 0, end = 0;
  origin_ = 0;
  // The first picture is the time origin.
  if (SampleTimes(first, start, end)) origin_ = start / 1000.0;
  gst_sample_unref(first);

  hasAudio = audioBranch_ ? 1 : 0;
  wave_ = WaveFormat{};
  if (audioSink_ != nullptr) {
    GstSample* s = gst_app_sink_try_pull_preroll(GST_APP_SINK(audioSink_), 0);
    GstAudioInfo ai;
    if (s != nullptr && gst_audio_info_from_caps(&ai, gst_sample_get_caps(s))) {
      wave_.formatTag = 1;
      wave_.channels = static_cast<uint16_t>(GST_AUDIO_INFO_CHANNELS(&ai));
      wave_.samplesPerSec = static_cast<uint32_t>(GST_AUDIO_INFO_RATE(&ai));
      wave_.bitsPerSample = 16;
      wave_.blockAlign = static_cast<uint16_t>(wave_.channels * 2);
      wave_.avgBytesPerSec = wave_.samplesPerSec * wave_.blockAlign;
      Log("Audio input initialised.\n");
    }
    if (s != nullptr) gst_sample_unref(s);
  }
  return true;
}

// Length in frames and the frame rate: the picture stream's own count where
// the container knows it exactly, else its duration at the stream's rate.
void dshowVideo::ReadLength() {
  gint64 frames = -1, ns = -1;
  const bool exact = gst_element_query_duration(videoSink_, GST_FORMAT_DEFAULT, &frames) && frames > 0;
  const bool timed = gst_element_query_duration(videoSink_, GST_FORMAT_TIME, &ns) && ns > 0;
  if (rate_ <= 0) {
    if (exact && timed) {
      rate_ = static_cast<double>(frames) * 1e9 / static_cast<double>(ns);
    } else {
      Log("Unable to get duration and hence calculate framerate. Defaulting to 30fps.\n");
      rate_ = 30.0;
    }
  }
  frameRate = static_cast<float>(rate_);
  // Containers round their times: a tenth of a frame of slack keeps the count exact.
  const int64_t byTime = timed ? static_cast<int64_t>(std::floor((static_cast<double>(ns) / 1e9 - origin_) * rate_ + 0.1))
                               : -1;
  int64_t length = 0;
  if (exact && (byTime <= 0 || std::llabs(frames - byTime) <= 1)) {
    length = frames;
    Log("%s movie duration = %lld frame(s).\n", "Exact", static_cast<long long>(length));
  } else if (byTime > 0) {
    length = byTime;
    Log("%s movie duration = %lld frame(s).\n", "Average", static_cast<long long>(length));
  } else {
    Log("Unable to determine average movie duration\nexpressed as number of frames! - FPS value is unknown.\n");
  }
  lengthFrames = static_cast<int32_t>(std::clamp<int64_t>(length, 0, INT32_MAX));
  if (timed)
    Log("Frames: %ld, Duration in ms: %ld,framerate: %f\n", static_cast<long>(lengthFrames),
        static_cast<long>(ns / 1000000), rate_);
}

void dshowVideo::TearDown() {
  stopped_ = true;
  video.deliveryStopped = audio.deliveryStopped = 1;
  running_ = false;
  if (pipeline_ != nullptr) {
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
  }
  pipeline_ = decoder_ = source_ = nullptr;
  if (videoSink_ != nullptr) gst_object_unref(videoSink_);
  if (audioSink_ != nullptr) gst_object_unref(audioSink_);
  sws_freeContext(sws_);
  sws_ = nullptr;
  videoSink_ = audioSink_ = nullptr;
  audioBranch_ = false;
  std::lock_guard<std::mutex> g(padsLock_);
  for (auto* list : {&videoPads_, &audioPads_, &otherPads_}) {
    for (GstPad* p : *list) gst_object_unref(p);
    list->clear();
  }
  linked_ = false;
}

bool dshowVideo::Open(const char* name, int32_t& lengthOut, const OpenOptions& options, char* err) {
  VideoError(err, "Unable to open video file.");
  if (isOpen || pipeline_ != nullptr) Close();
  if (instance < 0 || !InitGst()) return false;
  name_ = name;
  options_ = options;
  dvd_ = options.dvd != 0;
  dvdTitle_ = 1;
  dvdTitles_ = 0;
  isWindowsMedia = IsWindowsMediaName(name) ? 1 : 0;
  framesDelivered = framesDeliveredAtLastPlay = 0;
  blocking = options.realtime == 0 ? 1 : 0;
  gaveUpOnAudio = 0;
  hasAudio = 0;
  dropBefore_ = 0;
  soundFrom_ = 0;
  videoEnded_ = audioEnded_ = false;

  std::string why;
  bool built = BuildGraph(why);
  if (built && !Preroll(why)) built = false;
  if (built && videoSink_ == nullptr) {
    why = "no picture stream";
    built = false;
  }
  if (built) {
    ListFilters();
    // For graph inspection: with GST_DEBUG_DUMP_DOT_DIR set, the graph as
    // built is written there (GStreamer reads the variable itself).
    char graphName[64];
    snprintf(graphName, sizeof graphName, "FilterGraph %08lx pid %08x",
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pipeline_)), static_cast<unsigned>(getpid()));
    GST_DEBUG_BIN_TO_DOT_FILE(GST_BIN(pipeline_), GST_DEBUG_GRAPH_SHOW_ALL, graphName);
  }
  if (built && !ReadStreamFormats(why)) {
    VideoError(err, "%s", why.c_str());
    Log("Unable to open video file.\n");
    TearDown();
    return false;
  }
  if (!built) {
    Log("DirectShow error: %s\n", why.c_str());
    Log("Unable to open video file.\n");
    VideoError(err, "Unable to build playback graph. Please check required playback filters are present.");
    TearDown();
    return false;
  }
  if (dvd_) {
    // dvdreadsrc answers the number of titles in its own "title" format.
    const GstFormat titleFormat = gst_format_get_by_nick("title");
    gint64 titles = 0;
    GstPad* out = source_ != nullptr ? gst_element_get_static_pad(source_, "src") : nullptr;
    if (out != nullptr && titleFormat != GST_FORMAT_UNDEFINED && gst_pad_query_duration(out, titleFormat, &titles))
      dvdTitles_ = static_cast<int>(titles);
    if (out != nullptr) gst_object_unref(out);
    Log("number of titles : %u\n", static_cast<unsigned>(dvdTitles_));
  }
  ReadLength();
  soundFrom_ = origin_ * 1000.0;
  audioCapacity = 0;
  video.deliveryStopped = audio.deliveryStopped = 0;
  frameDuration = static_cast<int64_t>(lengthFrames > 0 ? 1000.0 * lengthFrames / rate_ : 0);
  Log("Can step.\nCan seek.\n");
  lengthOut = lengthFrames;
  if (lengthFrames <= 0) {
    Log("Clip length is zero or negative. Overriding to 1.\n");
    lengthFrames = 1;
  }
  if (blocking) {
    if (!Start()) {
      Log("Unable to begin playback.\n");
      VideoError(err, "Unable to open video file.");
      TearDown();
      return false;
    }
    Log("Begun playback.\n");
  }
  err[0] = '\0';
  isOpen = 1;
  return true;
}

void dshowVideo::Close() {
  TearDown();
  Reset();
  isOpen = 0;
  hasAudio = 0;
  nextSample = SAMPLE_NONE;
  lengthFrames = 0;
  frameRate = 0;
  filterNames_.clear();
}

WaveFormat& dshowVideo::GetAudioFormat(WaveFormat& format) {
  format = WaveFormat{};
  format.channels = 0;
  if (audioSink_ != nullptr && wave_.channels > 0) format = wave_;
  return format;
}

// --- delivery (streaming threads) ------------------------------------------------------

bool dshowVideo::SampleTimes(GstSample* sample, double& start, double& end) const {
  GstBuffer* buffer = sample != nullptr ? gst_sample_get_buffer(sample) : nullptr;
  const GstSegment* segment = sample != nullptr ? gst_sample_get_segment(sample) : nullptr;
  if (buffer == nullptr || segment == nullptr || !GST_BUFFER_PTS_IS_VALID(buffer)) return false;
  guint64 t = 0;
  // Stream time: MP4 edit lists and seeks move the buffers' own times.
  if (gst_segment_to_stream_time_full(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer), &t) <= 0) return false;
  start = static_cast<double>(t) / 1e6;
  end = GST_BUFFER_DURATION_IS_VALID(buffer) ? start + static_cast<double>(GST_BUFFER_DURATION(buffer)) / 1e6 : start;
  return true;
}

void dshowVideo::PictureFree::operator()(uint8_t* p) const { av_free(p); }

// The decoded planes into the RGB rows, by FFmpeg's scaler, on the stride
// its writers need (see ScalerStride).
bool dshowVideo::ConvertPicture(GstVideoFrame& frame) {
  const GstVideoInfo& info = frame.info;
  const GrabbedFormat* f = FindGrabbedFormat(GST_VIDEO_INFO_FORMAT(&info));
  const int w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
  if (f == nullptr || w <= 0 || h <= 0) return false;
  if (picture_ == nullptr || pictureWidth_ != w || pictureHeight_ != h) {
    int64_t bytes = 0;
    picture_.reset(AllocateScalerRgb(w, h, pictureStride_, bytes));
    if (picture_ == nullptr) return false;
    pictureWidth_ = w;
    pictureHeight_ = h;
  }
  const bool full = info.colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255;
  const AVPixelFormat av = full ? f->avFullRange : f->av;
  sws_ = ThreadedScaler(sws_, w, h, av, w, h, AV_PIX_FMT_RGB24, SWS_BICUBIC);
  if (sws_ == nullptr) return false;
  ScalerPicture src, dst;
  for (unsigned i = 0; i < (f->planarYuv ? 3u : GST_VIDEO_FRAME_N_PLANES(&frame)); ++i) {
    src.data[i] = static_cast<uint8_t*>(f->planarYuv ? GST_VIDEO_FRAME_COMP_DATA(&frame, i)
                                                     : GST_VIDEO_FRAME_PLANE_DATA(&frame, i));
    src.stride[i] = f->planarYuv ? GST_VIDEO_FRAME_COMP_STRIDE(&frame, i) : GST_VIDEO_FRAME_PLANE_STRIDE(&frame, i);
  }
  src.width = dst.width = w;
  src.height = dst.height = h;
  src.format = av;
  dst.data[0] = picture_.get();
  dst.stride[0] = pictureStride_;
  dst.format = AV_PIX_FMT_RGB24;
  return ScaleInto(sws_, src, dst);
}

int dshowVideo::OnVideoSample(GstAppSink* sink, void* self) {
  GstSample* sample = gst_app_sink_pull_sample(sink);
  static_cast<dshowVideo*>(self)->DeliverVideo(sample);
  if (sample != nullptr) gst_sample_unref(sample);
  return GST_FLOW_OK;
}

int dshowVideo::OnAudioSample(GstAppSink* sink, void* self) {
  GstSample* sample = gst_app_sink_pull_sample(sink);
  static_cast<dshowVideo*>(self)->DeliverAudio(sample);
  if (sample != nullptr) gst_sample_unref(sample);
  return GST_FLOW_OK;
}

void dshowVideo::OnVideoEos(GstAppSink*, void* self) { static_cast<dshowVideo*>(self)->videoEnded_ = true; }
void dshowVideo::OnAudioEos(GstAppSink*, void* self) {
  auto* me = static_cast<dshowVideo*>(self);
  // The last sound, however short.
  if (me->pendingEpoch_ == me->soundEpoch_.load()) me->HandOverSound();
  me->audioEnded_ = true;
}

void dshowVideo::DeliverVideo(GstSample* sample) {
  video.arrivalTime = static_cast<uint32_t>(NowMs());
  GstBuffer* buffer = sample != nullptr ? gst_sample_get_buffer(sample) : nullptr;
  GstVideoInfo info;
  GstVideoFrame frame;
  if (buffer == nullptr || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) ||
      !gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
    Log("Fail in callback.\n");
    ++framesDelivered;
    return;
  }
  double start = 0, end = 0;
  const bool timed = SampleTimes(sample, start, end);
  // After a seek the pictures before the wanted frame are decoded, not shown.
  if (timed && rate_ > 0 &&
      std::llround((start / 1000.0 - origin_) * rate_) < dropBefore_.load()) {
    gst_video_frame_unmap(&frame);
    return;
  }
  video.busy = 1;
  const int mine = instance == 1 ? 1 : 0;
  if (!blocking) {
    // Playing a file in both slots: wait for the other slot to catch up,
    // with the previous picture still on offer.
    std::atomic<int32_t>& theirs = counters_->delivered[1 - mine];
    while (!stopped_ && theirs != 0 && theirs < counters_->delivered[mine]) {
      video.consumed = 0;
      SleepMs(1);
    }
  }
  if (blocking)
    while (video.consumed == 0 && !stopped_) SleepMs(1);
  if (video.consumed == 1 && !stopped_) {
    if (!ConvertPicture(frame)) Log("Unable to get conversion context.\n");
    video.data = picture_.get();
    video.width = GST_VIDEO_FRAME_WIDTH(&frame);
    video.height = GST_VIDEO_FRAME_HEIGHT(&frame);
    video.dataSize = static_cast<int32_t>(static_cast<int64_t>(pictureStride_) * video.height);
    video.bitsPerPixel = 24;
    video.startTime = timed ? std::llround(start - origin_ * 1000.0) : 0;
    video.endTime = timed ? std::llround(end - origin_ * 1000.0) : 0;
    video.startValid = video.endValid = timed ? 1 : 0;
    video.consumed = 0;
  }
  gst_video_frame_unmap(&frame);
  ++counters_->delivered[mine];
  ++framesDelivered;
  video.busy = 0;
}

void dshowVideo::DeliverAudio(GstSample* sample) {
  audio.arrivalTime = static_cast<uint32_t>(NowMs());
  GstBuffer* buffer = sample != nullptr ? gst_sample_get_buffer(sample) : nullptr;
  GstMapInfo map;
  if (buffer == nullptr || !gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    Log("Fail in callback.\n");
    return;
  }
  double start = 0, end = 0;
  const bool timed = SampleTimes(sample, start, end);
  // The block lasts as long as its samples play.
  if (timed && wave_.samplesPerSec > 0 && wave_.blockAlign > 0)
    end = start + static_cast<double>(map.size / wave_.blockAlign) * 1000.0 / wave_.samplesPerSec;
  const uint8_t* data = map.data;
  size_t size = map.size;
  const int block = std::max<int>(wave_.blockAlign, 1);
  if (timed && wave_.samplesPerSec > 0) {
    // Sound before the picture the decoder started at is cut.
    const double from = soundFrom_;
    if (end <= from) {
      gst_buffer_unmap(buffer, &map);
      return;
    }
    if (start < from) {
      const size_t cut = std::min(size, static_cast<size_t>(std::llround((from - start) * wave_.samplesPerSec / 1000.0)) *
                                            static_cast<size_t>(block));
      data += cut;
      size -= cut;
      start = from;
    }
  }
  // Sound left over from before a jump belongs to another place, and so does
  // what arrives while delivery is stopped for one.
  const int epoch = soundEpoch_.load();
  if (pendingEpoch_ != epoch) {
    pending_.clear();
    pendingEpoch_ = epoch;
  }
  if (stopped_) {
    pending_.clear();
    gst_buffer_unmap(buffer, &map);
    return;
  }
  if (size > 0) {
    if (pending_.empty()) {
      pendingStart_ = start;
      pendingTimed_ = timed;
    }
    pending_.insert(pending_.end(), data, data + size);
    pendingEnd_ = end;
  }
  gst_buffer_unmap(buffer, &map);
  // A block is handed over once it lasts a frame: a consumer that writes one
  // frame's sound after each picture then never runs short.
  const double frameMs = rate_ > 0 ? 1000.0 / rate_ : 40.0;
  const double lasts = wave_.samplesPerSec > 0 && wave_.blockAlign > 0
                           ? static_cast<double>(pending_.size() / wave_.blockAlign) * 1000.0 / wave_.samplesPerSec
                           : frameMs;
  if (lasts + 1e-6 >= frameMs) HandOverSound();
}

// Hands the sound gathered so far to the consumer, in processing mode once
// the previous block has been taken.
void dshowVideo::HandOverSound() {
  if (pending_.empty()) return;
  if (blocking)
    while (audio.consumed == 0 && !stopped_ && pendingEpoch_ == soundEpoch_.load()) SleepMs(1);
  // Busy before the last look at the stop flag: a jump that stops delivery
  // then either sees this block being written or this block sees the stop.
  audio.busy = 1;
  if (stopped_ || pendingEpoch_ != soundEpoch_.load()) {
    pending_.clear();
    audio.busy = 0;
    return;
  }
  // Playing: while the consumer has not taken the last block, the sound
  // gathers, up to a second; beyond that it is dropped.
  if (audio.consumed == 0) {
    if (wave_.avgBytesPerSec > 0 && pending_.size() > wave_.avgBytesPerSec) {
      Log("Discarding frame.\n");
      pending_.clear();
    }
    audio.busy = 0;
    return;
  }
  // Grown only here, where the consumer has let go of the buffer.
  if (pending_.size() > soundBuffer_.size()) {
    soundBuffer_.resize(pending_.size());
    audioCapacity = static_cast<int32_t>(pending_.size());
    Log("Created new audio buffer size: %ld\n", static_cast<long>(pending_.size()));
  }
  memcpy(soundBuffer_.data(), pending_.data(), pending_.size());
  audio.data = soundBuffer_.data();
  audio.capacity = audioCapacity;
  audio.used = static_cast<int32_t>(pending_.size());
  audio.startTime = pendingTimed_ ? std::llround(pendingStart_ - origin_ * 1000.0) : 0;
  audio.endTime = pendingTimed_ ? std::llround(pendingEnd_ - origin_ * 1000.0) : 0;
  audio.startValid = audio.endValid = pendingTimed_ ? 1 : 0;
  pending_.clear();
  audio.consumed = 0;
  audio.busy = 0;
}

// --- the consumer's side ---------------------------------------------------------------

// The end of the file reached every grabber, or the graph failed.
bool dshowVideo::GraphCompleted() {
  if (pipeline_ == nullptr || failed_) return true;
  const std::string error = BusError(pipeline_);
  if (!error.empty()) {
    Log("DirectShow error: %s\n", error.c_str());
    failed_ = true;
    return true;
  }
  return videoEnded_ && (audioSink_ == nullptr || audioEnded_);
}

int dshowVideo::WaitForNextSample(bool* audioAvailable, bool* videoAvailable) {
  bool waitForAudio = instance == 0 && gaveUpOnAudio == 0 && audioSink_ != nullptr;
  if (audioAvailable == nullptr && videoAvailable != nullptr) waitForAudio = false;
  int rounds = 0;
  while ((video.consumed == 1 && !videoEnded_) || (waitForAudio && audio.consumed == 1 && !audioEnded_)) {
    if (!running_ || GraphCompleted()) {
      Log("Graph reports ended. dshowVideo::WaitForCompletion.\n");
      Log("Graph completed.\n");
      break;
    }
    SleepMs(1);
    if (++rounds > kWaitRounds) {
      Log("Timed out, count %ld. dshowVideo::WaitForNextSample\n", static_cast<long>(rounds));
      break;
    }
  }
  const bool videoWaiting = video.consumed == 0, audioWaiting = audio.consumed == 0;
  if (videoAvailable != nullptr) *videoAvailable = videoWaiting;
  if (audioAvailable != nullptr) *audioAvailable = audioWaiting;
  if (videoWaiting && !audioWaiting) {
    if (waitForAudio && !audioEnded_) {
      gaveUpOnAudio = 1;
      Log("Only video available - giving up on audio.\n");
    }
    nextSample = SAMPLE_VIDEO;
  } else if (audioWaiting && !videoWaiting) {
    Log("Only audio available.\n");
    // A consumer asking for sound takes what is left after the last picture.
    nextSample = videoEnded_ ? SAMPLE_AUDIO : SAMPLE_NONE;
  } else if (videoWaiting && audioWaiting) {
    nextSample = video.startTime < audio.startTime || hasAudio == 0 ? SAMPLE_VIDEO : SAMPLE_AUDIO;
  } else {
    Log("No data from video stream. dshowVideo::WaitForNextSample\n");
    nextSample = SAMPLE_NONE;
  }
  return nextSample;
}

bool dshowVideo::WaitForVideo() {
  bool videoAvailable = false;
  if (video.consumed == 1) WaitForNextSample(nullptr, &videoAvailable);
  return video.consumed == 0;
}

bool dshowVideo::GetNextFrame(VideoFrame& out) {
  if (!isOpen || !WaitForVideo()) return false;
  out = video;
  return video.consumed == 0 && video.data != nullptr;
}

bool dshowVideo::PlayNextFrame(VideoFrame** out, int32_t& advanced) {
  if (video.consumed == 0) {
    advanced = framesDelivered - framesDeliveredAtLastPlay;
    framesDeliveredAtLastPlay = framesDelivered;
    if (out != nullptr) *out = &video;
    return video.data != nullptr;
  }
  advanced = 0;
  return false;
}

bool dshowVideo::SetState(int state, bool wait) {
  if (pipeline_ == nullptr) return false;
  const GstStateChangeReturn r = gst_element_set_state(pipeline_, static_cast<GstState>(state));
  if (r == GST_STATE_CHANGE_FAILURE) return false;
  if (!wait || r != GST_STATE_CHANGE_ASYNC) return true;
  return gst_element_get_state(pipeline_, nullptr, nullptr, kStateTimeout) != GST_STATE_CHANGE_FAILURE;
}

bool dshowVideo::Start() {
  if (pipeline_ == nullptr) return false;
  Log("Beginning playback...");
  counters_->delivered[0] = 0;
  counters_->delivered[1] = 0;
  stopped_ = false;
  video.deliveryStopped = audio.deliveryStopped = 0;
  const bool ok = SetState(GST_STATE_PLAYING, true);
  running_ = ok;
  Log("Done.");
  return ok;
}

// A flushing, accurate jump of the paused graph; the grabbers are then
// prerolled on the first picture at or after the position.
bool dshowVideo::SeekTo(double streamSeconds) {
  const gint64 ns = std::max<gint64>(0, std::llround(streamSeconds * 1e9));
  GstElement* target = videoSink_ != nullptr ? videoSink_ : pipeline_;
  if (!gst_element_seek(target, 1.0, GST_FORMAT_TIME,
                        static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), GST_SEEK_TYPE_SET,
                        ns, GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE))
    return false;
  videoEnded_ = audioEnded_ = false;
  return gst_element_get_state(pipeline_, nullptr, nullptr, kStateTimeout) != GST_STATE_CHANGE_FAILURE;
}

// Stops delivery and waits until no delivery is writing a record; from then
// on nothing is written to them until Start.
void dshowVideo::StopDelivery() {
  ++soundEpoch_;
  stopped_ = true;
  video.deliveryStopped = audio.deliveryStopped = 1;
  running_ = false;
  while (video.busy || audio.busy) SleepMs(1);
}

bool dshowVideo::Stop() {
  if (pipeline_ == nullptr) return false;
  Log("Stopping video...");
  StopDelivery();
  SetState(GST_STATE_PAUSED, true);
  Log("Stop issued.");
  // Back to the start, the first picture cued.
  dropBefore_ = 0;
  soundFrom_ = origin_ * 1000.0;
  SeekTo(origin_);
  video.consumed = 1;
  audio.consumed = 1;
  audio.used = 0;
  Log("Done.\n");
  return true;
}

bool dshowVideo::Seek(int64_t frame) {
  if (!isOpen || pipeline_ == nullptr) return false;
  if (frame < 0) frame = 0;
  gaveUpOnAudio = 0;
  const bool wasRunning = running_;
  StopDelivery();
  SetState(GST_STATE_PAUSED, true);
  video.consumed = 1;
  audio.consumed = 1;
  audio.used = 0;
  // Half a millisecond into the frame: the decoder drops the pictures that
  // end before that, and gives the frame itself the position as its time (a
  // position before the frame would give the picture before it that time).
  // Pictures before the frame that still come are dropped on delivery.
  const double frameTime = origin_ + static_cast<double>(frame) / rate_;
  dropBefore_ = frame;
  soundFrom_ = frameTime * 1000.0;
  const bool positioned = SeekTo(frame > 0 ? frameTime + 0.0005 : origin_);
  if (!positioned) Log("Unable to seek to requested frame.\n");
  if (blocking || wasRunning) Start();
  if (!positioned) return false;
  if (!running_) return true;  // paused for a player that starts later
  bool videoAvailable = false;
  WaitForNextSample(nullptr, &videoAvailable);
  if (!videoAvailable) {
    Log("Sought frame not returned.");
    return false;
  }
  return true;
}

int dshowVideo::PlayDvdTitle(int title) {
  if (!dvd_ || title < 1) {
    Log("Invalid argument error: Failed to play title %ld.\n", static_cast<long>(title));
    return -1;
  }
  // A title is a stream of its own: the graph is built again on it.
  const int32_t layout = stereoFormat;
  TearDown();
  Reset();
  stereoFormat = layout;
  dvdTitle_ = title;
  std::string why;
  bool ok = BuildGraph(why) && Preroll(why) && videoSink_ != nullptr && ReadStreamFormats(why);
  if (ok) {
    ListFilters();
    ReadLength();
    soundFrom_ = origin_ * 1000.0;
    dropBefore_ = 0;
    videoEnded_ = audioEnded_ = false;
    ok = Start();
  }
  if (!ok) {
    Log("Invalid argument error: Failed to play title %ld.\n", static_cast<long>(title));
    if (!why.empty()) Log("DirectShow error: %s\n", why.c_str());
    isOpen = 0;
    return -1;
  }
  isOpen = 1;
  Log("Changed title to %ld.\n", static_cast<long>(title));
  return 0;
}

}  // namespace vist
