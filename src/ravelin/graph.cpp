#include "ravelin/graph.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "ravelin/log.h"

namespace ravelin {

namespace {

using Clock = std::chrono::steady_clock;
// A graph whose output has not moved for this long is given up.
constexpr auto kStallLimit = std::chrono::seconds(20);

// Sets an integer property, clamped to its range, when the element has it.
void SetNumber(GstElement* element, const char* name, int64_t value) {
  GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(element), name);
  if (spec == nullptr || !(spec->flags & G_PARAM_WRITABLE)) return;
  GValue v = G_VALUE_INIT;
  g_value_init(&v, spec->value_type);
  switch (G_TYPE_FUNDAMENTAL(spec->value_type)) {
    case G_TYPE_INT: {
      auto* p = G_PARAM_SPEC_INT(spec);
      g_value_set_int(&v, int(std::clamp<int64_t>(value, p->minimum, p->maximum)));
      break;
    }
    case G_TYPE_UINT: {
      auto* p = G_PARAM_SPEC_UINT(spec);
      g_value_set_uint(&v, guint(std::clamp<int64_t>(value, p->minimum, p->maximum)));
      break;
    }
    case G_TYPE_INT64: {
      auto* p = G_PARAM_SPEC_INT64(spec);
      g_value_set_int64(&v, std::clamp<int64_t>(value, p->minimum, p->maximum));
      break;
    }
    case G_TYPE_UINT64: g_value_set_uint64(&v, guint64(std::max<int64_t>(value, 0))); break;
    default: g_value_unset(&v); return;
  }
  g_object_set_property(G_OBJECT(element), name, &v);
  g_value_unset(&v);
}

HRESULT MapError(const GError* e, const char* debug) {
  if (e->domain == GST_RESOURCE_ERROR) {
    switch (e->code) {
      case GST_RESOURCE_ERROR_NO_SPACE_LEFT: return RVL_E_DISK_FULL;
      case GST_RESOURCE_ERROR_OPEN_WRITE:
      case GST_RESOURCE_ERROR_OPEN_READ_WRITE:
      case GST_RESOURCE_ERROR_NOT_AUTHORIZED:
      case GST_RESOURCE_ERROR_NOT_FOUND: return RVL_E_ACCESS_DENIED;
      case GST_RESOURCE_ERROR_WRITE:
      case GST_RESOURCE_ERROR_CLOSE:
      case GST_RESOURCE_ERROR_SYNC:
      case GST_RESOURCE_ERROR_SEEK: return RVL_E_WRITE_FAULT;
      default: return E_FAIL;
    }
  }
  if ((e->domain == GST_CORE_ERROR && e->code == GST_CORE_ERROR_NEGOTIATION) ||
      (e->domain == GST_STREAM_ERROR &&
       (e->code == GST_STREAM_ERROR_FORMAT || e->code == GST_STREAM_ERROR_WRONG_TYPE)) ||
      (debug != nullptr && strstr(debug, "not-negotiated") != nullptr))
    return RVL_E_TYPE_NOT_ACCEPTED;
  return E_FAIL;
}

// Encoders such as avenc_wmv2 stamp their output on a segment that starts
// 1000 hours in (room for decode times before presentation times), and the
// ASF muxer writes those stamps as they come: the file's pictures would
// start 1000 hours late, and from a push source the muxer waits forever for
// the sound to catch up. The encoder's output is moved onto a segment that
// starts at zero, each stamp becoming its running time.
//
// A sound encoder also pads its last block to a whole frame of the codec;
// the muxer would count that padding into the file's length, and a reader
// would find a picture more than the file holds. No buffer is let last
// beyond the end of what was written to the stream.
struct Restamp {
  GstSegment segment;
  const std::atomic<uint64_t>* inputEnd;  // running time where the stream's input ends
};

GstPadProbeReturn RestampToRunningTime(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* restamp = static_cast<Restamp*>(data);
  GstSegment* segment = &restamp->segment;
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT) return GST_PAD_PROBE_OK;
    const GstSegment* given = nullptr;
    gst_event_parse_segment(event, &given);
    if (given->format != GST_FORMAT_TIME) return GST_PAD_PROBE_OK;
    gst_segment_copy_into(given, segment);
    GstSegment fresh;
    gst_segment_init(&fresh, GST_FORMAT_TIME);
    GstEvent* replacement = gst_event_new_segment(&fresh);
    gst_event_set_seqnum(replacement, gst_event_get_seqnum(event));
    gst_event_unref(event);
    GST_PAD_PROBE_INFO_DATA(info) = replacement;
    return GST_PAD_PROBE_OK;
  }
  if ((GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) && segment->format == GST_FORMAT_TIME) {
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    const GstClockTime pts = gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
    GstClockTime dts = gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_DTS(buffer));
    if (!GST_CLOCK_TIME_IS_VALID(dts)) dts = pts;
    GST_BUFFER_PTS(buffer) = pts;
    GST_BUFFER_DTS(buffer) = dts;
    const GstClockTime end = restamp->inputEnd->load();
    if (GST_CLOCK_TIME_IS_VALID(pts) && GST_CLOCK_TIME_IS_VALID(end) && GST_BUFFER_DURATION_IS_VALID(buffer) &&
        pts + GST_BUFFER_DURATION(buffer) > end)
      GST_BUFFER_DURATION(buffer) = end > pts ? end - pts : 0;
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
  }
  return GST_PAD_PROBE_OK;
}

GstPadProbeReturn CountBytes(GstPad*, GstPadProbeInfo* info, gpointer data) {
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER)
    *static_cast<std::atomic<uint64_t>*>(data) += gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info));
  return GST_PAD_PROBE_OK;
}

// A new file beside `target` (same folder, so the final rename stays on one
// file system; same extension), or "" when the folder takes none.
std::string TemporaryBeside(const std::string& target) {
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  const size_t dot = base.rfind('.');
  const std::string ext = dot == std::string::npos || dot == 0 ? "" : base.substr(dot);
  std::string name = folder + "/." + base + ".XXXXXX" + ext;
  const int fd = mkstemps(name.data(), int(ext.size()));
  if (fd < 0) return "";
  close(fd);
  return name;
}

// The mode a replaced file keeps, or the usual one for a new file.
mode_t ModeFor(const std::string& target) {
  struct stat st;
  if (stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
  const mode_t mask = umask(022);
  umask(mask);
  return 0666 & ~mask;
}

// A target that is a symbolic link has the file it names replaced.
std::string ResolveTarget(const char* name) {
  struct stat st;
  if (lstat(name, &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = realpath(name, nullptr)) {
      std::string resolved = real;
      free(real);
      return resolved;
    }
  }
  return name;
}

// The ASF muxer ends its last data packet with both an explicit length
// shorter than the file's fixed packet size and padding that makes up the
// difference; readers that take the shorter length as a packet whose rest
// is padding count the padding twice and drop the packet with the last
// pictures. A packet of a fixed-size file is given its full length, so that
// the padding counts once. Answers how many packets were mended.
int MendAsfPacketLengths(const std::string& path) {
  FILE* f = fopen(path.c_str(), "r+b");
  if (f == nullptr) return 0;
  auto readAt = [f](long at, void* to, size_t n) { return fseek(f, at, SEEK_SET) == 0 && fread(to, 1, n, f) == n; };
  auto le = [](const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
  };
  static const uint8_t kFileProperties[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                              0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
  static const uint8_t kData[16] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                    0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
  int mended = 0;
  uint8_t head[30];
  if (readAt(0, head, sizeof head)) {
    const uint64_t headerSize = le(head + 16, 8);
    const uint64_t headerObjects = le(head + 24, 4);
    uint64_t packetSize = 0, packets = 0;
    long at = 30;
    for (uint64_t i = 0; i < headerObjects && uint64_t(at) + 24 <= headerSize; ++i) {
      uint8_t object[104];
      if (!readAt(at, object, 24)) break;
      const uint64_t size = le(object + 16, 8);
      if (size < 24) break;
      if (memcmp(object, kFileProperties, 16) == 0 && size >= 104 && readAt(at, object, 104)) {
        const uint64_t minimum = le(object + 92, 4), maximum = le(object + 96, 4);
        if (minimum == maximum) packetSize = minimum;
      }
      at += long(size);
    }
    uint8_t data[50];
    if (packetSize > 0 && packetSize < 65536 && readAt(long(headerSize), data, sizeof data) &&
        memcmp(data, kData, 16) == 0) {
      packets = le(data + 40, 8);
      const long first = long(headerSize) + 50;
      for (uint64_t k = 0; k < packets; ++k) {
        const long start = first + long(k * packetSize);
        uint8_t p[24];
        if (!readAt(start, p, sizeof p)) break;
        size_t i = 0;
        if (p[0] & 0x80) i += 1 + (p[0] & 0x0F);  // error correction data
        if (i + 2 > sizeof p) break;
        const uint8_t lengthType = (p[i] >> 5) & 3;
        const size_t field = i + 2;  // the packet length comes first
        const int width = lengthType == 1 ? 1 : lengthType == 2 ? 2 : lengthType == 3 ? 4 : 0;
        if (width == 0 || field + width > sizeof p) continue;
        const uint64_t length = le(p + field, width);
        if (length == 0 || length >= packetSize) continue;
        if (width == 1 && packetSize > 255) continue;
        uint8_t full[4];
        for (int b = 0; b < width; ++b) full[b] = uint8_t(packetSize >> (8 * b));
        if (fseek(f, start + long(field), SEEK_SET) == 0 && fwrite(full, 1, size_t(width), f) == size_t(width))
          ++mended;
      }
    }
  }
  fclose(f);
  return mended;
}

}  // namespace

HRESULT UncompressedVideoStream(const MediaType& input, ProfileStream& out) {
  const RawSubtype* raw = FindRawSubtype(input.type.subtype);
  if (raw == nullptr) return RVL_E_NO_ACCEPTABLE_TYPES;
  int64_t avg = 0;
  const BITMAPINFOHEADER* bmi = BitmapHeaderOf(input, &avg);
  if (bmi == nullptr) return RVL_E_NOT_VIDEO_FORMAT;
  if (avg <= 0) return E_INVALIDARG;
  out.width = bmi->width;
  out.height = bmi->height < 0 ? -int64_t(bmi->height) : bmi->height;
  out.avgTimePerFrame = avg;
  const uint64_t frameBits = uint64_t(uint32_t(out.width)) * uint64_t(raw->bits) * uint64_t(uint32_t(out.height));
  out.bitrate = frameBits * uint64_t(10000000 / avg);
  out.uncompressed = true;
  return S_OK;
}

HRESULT CCaptureGraphBuilder::Init(const GUID& container, const char* fileName, const StreamRequest& audio,
                                   const StreamRequest& video) {
  const bool asf = SameGuid(&container, &kSubtypeAsf);
  if (!asf && !SameGuid(&container, &kSubtypeAvi)) return RVL_E_INVALID_FILE_FORMAT;
  if (pipeline_ != nullptr) return E_UNEXPECTED;
  if (fileName == nullptr) return E_POINTER;
  if (*fileName == '\0') return E_INVALIDARG;
  if (!EnsureGStreamer()) return E_FAIL;

  char name[64];
  snprintf(name, sizeof name, "FilterGraph %08x pid %08x", unsigned(uintptr_t(this)), unsigned(getpid()));
  pipeline_ = gst_pipeline_new(name);
  asf_ = asf;
  running_ = finished_ = eos_ = false;
  failure_ = S_OK;
  written_ = 0;
  profile_ = WindowsMediaProfile{};

  // The file is written under a temporary name beside it and takes its
  // own name when finished: a failed or abandoned run leaves an older file
  // of that name as it was.
  target_ = ResolveTarget(fileName);
  temporary_ = TemporaryBeside(target_);
  if (temporary_.empty()) {
    Log("Cannot create a file beside %s: %s", target_.c_str(), strerror(errno));
    Release();
    return RVL_E_ACCESS_DENIED;
  }
  mux_ = gst_element_factory_make(asf ? "asfmux" : "avimux", nullptr);
  sink_ = gst_element_factory_make("filesink", nullptr);
  if (mux_ == nullptr || sink_ == nullptr) {
    Log("The %s muxer or the file sink is not installed.", asf ? "ASF" : "AVI");
    if (mux_ != nullptr) gst_object_unref(gst_object_ref_sink(mux_));
    if (sink_ != nullptr) gst_object_unref(gst_object_ref_sink(sink_));
    mux_ = sink_ = nullptr;
    Release();
    return E_FAIL;
  }
  g_object_set(sink_, "location", temporary_.c_str(), nullptr);
  gst_bin_add_many(GST_BIN(pipeline_), mux_, sink_, nullptr);
  if (!gst_element_link(mux_, sink_)) {
    Release();
    return RVL_E_CANNOT_CONNECT;
  }
  GstPad* out = gst_element_get_static_pad(mux_, "src");
  gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_BUFFER, CountBytes, &written_, nullptr);
  gst_object_unref(out);
  if (asf) profile_.version = 0x00090000;

  HRESULT hr = BuildStream(false, audio, asf, audio_);
  if (RVL_SUCCEEDED(hr)) hr = BuildStream(true, video, asf, video_);
  Stream* streams[2] = {&audio_, &video_};
  if (RVL_SUCCEEDED(hr) && asf) hr = ConfigureWriter(streams);
  for (int i = 0; i < 2 && RVL_SUCCEEDED(hr); ++i)
    if (streams[i]->pin != nullptr) hr = RenderStream(i == 1, *streams[i], asf);
  if (RVL_FAILED(hr)) {
    Release();
    return hr;
  }
  if (audio_.pin != nullptr && video_.pin != nullptr) {
    audio_.pin->SetSibling(video_.pin);
    video_.pin->SetSibling(audio_.pin);
  }
  for (Stream* s : streams)
    if (s->pin != nullptr) s->pin->SetHealthCheck([this] { return PollBus(0); });
  // The graph can be looked at: with GST_DEBUG_DUMP_DOT_DIR set, it is
  // written out as a dot file under the graph's name.
  GST_DEBUG_BIN_TO_DOT_FILE(GST_BIN(pipeline_), GST_DEBUG_GRAPH_SHOW_ALL, name);
  Log("Built the %s graph for %s.", asf ? "ASF" : "AVI", target_.c_str());
  return S_OK;
}

HRESULT CCaptureGraphBuilder::BuildStream(bool video, const StreamRequest& request, bool asf, Stream& out) {
  const bool hasProperties = request.properties != nullptr, hasType = request.type != nullptr;
  if (!hasProperties && !hasType) return request.compressor != nullptr ? RVL_E_UNSUPPORTED_STREAM : S_OK;
  if (hasProperties != hasType) return RVL_E_HALF_DESCRIBED;
  // The stream numbers say what a stream carries; a picture type on the
  // sound stream (or the other way round) is refused.
  const GUID& wanted = video ? kMediaTypeVideo : kMediaTypeAudio;
  if (!SameGuid(&request.type->majorType, &wanted) &&
      (SameGuid(&request.type->majorType, &kMediaTypeVideo) || SameGuid(&request.type->majorType, &kMediaTypeAudio)))
    return RVL_E_TYPE_NOT_ACCEPTED;

  out.source = std::make_unique<AVSource::CFilter>();
  if (out.source->Element() == nullptr) return E_FAIL;
  gst_bin_add(GST_BIN(pipeline_), out.source->Element());
  AVSource::COutputPin* pin = nullptr;
  for (int i = 0; i < out.source->GetPinCount() && pin == nullptr; ++i) pin = out.source->GetPin(i);
  if (pin == nullptr) return RVL_E_NOT_FOUND;
  out.pin = pin;
  if (HRESULT hr = pin->SetAllocatorProperties(request.properties); RVL_FAILED(hr)) return hr;
  if (HRESULT hr = pin->SetMediaType(request.type); RVL_FAILED(hr)) return hr;
  const MediaType input(*request.type);

  if (request.compressor != nullptr) {
    CodecObject* codec = AsCodecObject(request.compressor);
    if (codec == nullptr) return E_INVALIDARG;
    if (codec->video != video) return RVL_E_UNSUPPORTED_STREAM;
    if (codec->kind == CodecObject::Kind::Filter) {
      if (asf) return E_NOTIMPL;
      if (codec->element == nullptr || GST_OBJECT_PARENT(codec->element) != nullptr) return E_UNEXPECTED;
      out.compressor = GST_ELEMENT(gst_object_ref(codec->element));
      out.callerCompressor = true;
      return S_OK;
    }
    if (asf) return AddWindowsMediaStream(video, input, codec, out);
    // A Windows Media codec in an AVI file: the AVI muxer takes its output.
    out.compressor = gst_element_factory_make(codec->factory.c_str(), nullptr);
    if (out.compressor == nullptr) return E_FAIL;
    gst_object_ref_sink(out.compressor);
    int64_t bitrate = codec->bitrate;
    if (video) {
      const BITMAPINFOHEADER* bmi = BitmapHeaderOf(input, nullptr);
      if (bmi == nullptr) return RVL_E_NOT_VIDEO_FORMAT;
      bitrate = int64_t(bmi->width) * std::abs(int64_t(bmi->height)) * 5;
    }
    SetNumber(out.compressor, "bitrate", bitrate);
    return S_OK;
  }
  if (asf) return AddWindowsMediaStream(video, input, nullptr, out);
  return S_OK;
}

HRESULT CCaptureGraphBuilder::AddWindowsMediaStream(bool video, const MediaType& input, CodecObject* codec,
                                                    Stream& out) {
  ProfileStream ps;
  ps.video = video;
  ps.number = int(profile_.streams.size()) + 1;
  ps.name = video ? "video" : "audio";
  if (video) {
    if (codec != nullptr) {
      int64_t avg = 0;
      const BITMAPINFOHEADER* bmi = BitmapHeaderOf(input, &avg);
      if (bmi == nullptr) return RVL_E_NOT_VIDEO_FORMAT;
      ps.width = bmi->width;
      ps.height = bmi->height < 0 ? -int64_t(bmi->height) : bmi->height;
      ps.avgTimePerFrame = avg;
      ps.bitrate = uint64_t(uint32_t(ps.width)) * uint64_t(uint32_t(ps.height)) * 5;
      ps.encoder = codec->factory;
    } else {
      if (HRESULT hr = UncompressedVideoStream(input, ps); RVL_FAILED(hr)) return hr;
      // An ASF file holds Windows Media pictures only: "uncompressed" is the
      // first Windows Media encoder at the bit rate of the raw pictures, as
      // close to them as it goes.
      const char* encoder = DefaultWindowsMediaEncoder(true);
      if (encoder == nullptr) return RVL_E_NO_ACCEPTABLE_TYPES;
      ps.encoder = encoder;
    }
    ps.bufferWindow = 0xFFFFFFFFu;
    ps.quality = 100;
    ps.maxKeyFrameSpacing = 10000000;
    ps.vbrEnabled = false;
  } else {
    if (codec != nullptr) {
      ps.encoder = codec->factory;
      ps.bitrate = codec->bitrate;
      ps.originalWaveFormat = input.format;
    } else {
      // The ASF muxer takes no raw sound either: the default Windows Media
      // sound encoder writes it.
      const char* encoder = DefaultWindowsMediaEncoder(false);
      if (encoder == nullptr) return RVL_E_NO_ACCEPTABLE_TYPES;
      const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(input.format.data());
      ps.encoder = encoder;
      ps.uncompressed = true;
      ps.bitrate = DefaultWindowsMediaAudioBitrate(wave->channels, int(wave->samplesPerSec));
    }
  }
  out.profileIndex = int(profile_.streams.size());
  profile_.streams.push_back(std::move(ps));
  return S_OK;
}

HRESULT CCaptureGraphBuilder::ConfigureWriter(Stream* streams[2]) {
  bool anyCodec = false;
  for (const ProfileStream& ps : profile_.streams)
    if (!ps.uncompressed) anyCodec = true;
  profile_.doNotCompress = !anyCodec;
  for (int i = 0; i < 2; ++i) {
    Stream& s = *streams[i];
    if (s.profileIndex < 0) continue;
    const ProfileStream& ps = profile_.streams[size_t(s.profileIndex)];
    s.compressor = gst_element_factory_make(ps.encoder.c_str(), nullptr);
    if (s.compressor == nullptr) {
      Log("The encoder %s cannot be made.", ps.encoder.c_str());
      return E_FAIL;
    }
    gst_object_ref_sink(s.compressor);
    SetNumber(s.compressor, "bitrate", int64_t(std::min<uint64_t>(ps.bitrate, INT64_MAX)));
    if (ps.video && ps.avgTimePerFrame > 0)
      SetNumber(s.compressor, "gop-size", std::max<int64_t>(1, ps.maxKeyFrameSpacing / ps.avgTimePerFrame));
  }
  return S_OK;
}

HRESULT CCaptureGraphBuilder::RenderStream(bool video, Stream& s, bool asf) {
  if (HRESULT hr = s.pin->Connect(); RVL_FAILED(hr)) return hr;
  std::vector<GstElement*> chain{s.source->Element()};
  auto add = [&](const char* factory) {
    GstElement* e = gst_element_factory_make(factory, nullptr);
    if (e != nullptr) {
      gst_bin_add(GST_BIN(pipeline_), e);
      chain.push_back(e);
    }
    return e != nullptr;
  };
  bool made = true;
  if (video) {
    made = add("videoconvert");
  } else if (s.compressor != nullptr) {
    made = add("audioconvert") && add("audioresample");
    // The Windows Media sound encoders take up to two channels at up to 48 kHz.
    if (made && s.compressor != nullptr && g_str_has_prefix(GST_OBJECT_NAME(gst_element_get_factory(s.compressor)), "avenc_wma")) {
      made = add("capsfilter");
      if (made) {
        GstCaps* caps = gst_caps_from_string("audio/x-raw,rate=(int)[8000,48000],channels=(int)[1,2]");
        g_object_set(chain.back(), "caps", caps, nullptr);
        gst_caps_unref(caps);
      }
    }
  }
  if (!made) return E_FAIL;
  if (s.compressor != nullptr) {
    gst_bin_add(GST_BIN(pipeline_), s.compressor);  // the bin adds its own reference
    chain.push_back(s.compressor);
  }
  for (size_t i = 1; i < chain.size(); ++i)
    if (!gst_element_link(chain[i - 1], chain[i])) {
      Log("Cannot link %s to %s.", GST_OBJECT_NAME(chain[i - 1]), GST_OBJECT_NAME(chain[i]));
      return RVL_E_CANNOT_CONNECT;
    }
  GstPad* into = gst_element_request_pad_simple(mux_, video ? "video_%u" : "audio_%u");
  if (into == nullptr) return RVL_E_CANNOT_CONNECT;
  GstPad* from = gst_element_get_static_pad(chain.back(), "src");
  if (asf && s.compressor != nullptr) {
    auto* restamp = new Restamp{};
    gst_segment_init(&restamp->segment, GST_FORMAT_UNDEFINED);
    restamp->inputEnd = s.pin->InputEnd();
    gst_pad_add_probe(from, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      RestampToRunningTime, restamp, [](gpointer d) { delete static_cast<Restamp*>(d); });
  }
  const GstPadLinkReturn linked = gst_pad_link(from, into);
  gst_object_unref(from);
  gst_object_unref(into);
  if (linked != GST_PAD_LINK_OK) {
    Log("The %s stream cannot be connected to the muxer (%s).", video ? "video" : "audio",
        gst_pad_link_get_name(linked));
    return RVL_E_CANNOT_CONNECT;
  }
  return S_OK;
}

HRESULT CCaptureGraphBuilder::PollBus(GstClockTime timeout) {
  if (pipeline_ == nullptr) return failure_;
  GstBus* bus = gst_element_get_bus(pipeline_);
  const auto types = GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS);
  for (GstMessage* m = gst_bus_timed_pop_filtered(bus, timeout, types); m != nullptr;
       m = gst_bus_pop_filtered(bus, types)) {
    if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS) {
      eos_ = true;
    } else {
      GError* error = nullptr;
      gchar* debug = nullptr;
      gst_message_parse_error(m, &error, &debug);
      Log("%s: %s (%s)", GST_OBJECT_NAME(GST_MESSAGE_SRC(m)), error->message, debug != nullptr ? debug : "");
      if (RVL_SUCCEEDED(failure_)) failure_ = MapError(error, debug);
      g_clear_error(&error);
      g_free(debug);
    }
    gst_message_unref(m);
  }
  gst_object_unref(bus);
  return failure_;
}

HRESULT CCaptureGraphBuilder::Run() {
  if (pipeline_ == nullptr) return E_UNEXPECTED;
  if (running_) return S_FALSE;
  GstStateChangeReturn r = gst_element_set_state(pipeline_, GST_STATE_PLAYING);
  if (r != GST_STATE_CHANGE_FAILURE) r = gst_element_get_state(pipeline_, nullptr, nullptr, 100 * GST_MSECOND);
  if (r == GST_STATE_CHANGE_FAILURE) {
    PollBus(0);
    const HRESULT hr = RVL_FAILED(failure_) ? failure_ : E_FAIL;
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    return hr;
  }
  if (r == GST_STATE_CHANGE_ASYNC) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  running_ = true;
  return S_OK;
}

HRESULT CCaptureGraphBuilder::WriteFrame(int stream, const uint8_t* data, int size, const int64_t* start,
                                         const int64_t* stop) {
  Stream& s = stream == RAVELIN_STREAM_AUDIO ? audio_ : video_;
  if (pipeline_ == nullptr || s.pin == nullptr) return E_UNEXPECTED;
  if (s.pin->Ended()) return S_FALSE;
  if (!running_) return RVL_E_NOT_RUNNING;
  if (HRESULT hr = PollBus(0); RVL_FAILED(hr)) return hr;
  return s.pin->WriteFrame(data, size, start, stop);
}

HRESULT CCaptureGraphBuilder::Stop() {
  if (pipeline_ == nullptr || !running_) return RVL_E_NOT_RUNNING;
  HRESULT first = S_OK;
  for (Stream* s : {&audio_, &video_}) {
    if (s->pin == nullptr) continue;
    const HRESULT hr = s->pin->EndOfStream();
    if (RVL_FAILED(hr) && RVL_SUCCEEDED(first)) first = hr;
  }
  if (RVL_FAILED(first)) return first;
  // Wait for the muxer to finish the file. There is no fixed limit: a long
  // queue of pictures may still be encoding; only a graph whose output stops
  // moving is given up on.
  uint64_t seen = written_;
  Clock::time_point moved = Clock::now();
  while (!eos_) {
    if (HRESULT hr = PollBus(100 * GST_MSECOND); RVL_FAILED(hr)) return hr;
    if (eos_) break;
    const uint64_t now = written_ + (audio_.pin ? audio_.pin->Queued() : 0) + (video_.pin ? video_.pin->Queued() : 0);
    if (now != seen) {
      seen = now;
      moved = Clock::now();
    } else if (Clock::now() - moved > kStallLimit) {
      Log("The file has not grown for %d seconds; the writer gives up.", int(kStallLimit.count()));
      return RVL_E_TIMEOUT;
    }
  }
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  gst_element_get_state(pipeline_, nullptr, nullptr, GST_CLOCK_TIME_NONE);
  running_ = false;
  return FinishFile();
}

HRESULT CCaptureGraphBuilder::FinishFile() {
  if (asf_) {
    if (const int mended = MendAsfPacketLengths(temporary_)) Log("Mended the length of %d ASF data packets.", mended);
  }
  const int fd = open(temporary_.c_str(), O_RDONLY);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
  if (chmod(temporary_.c_str(), ModeFor(target_)) != 0 || rename(temporary_.c_str(), target_.c_str()) != 0) {
    Log("Cannot put the file under the name %s: %s", target_.c_str(), strerror(errno));
    return RVL_E_WRITE_FAULT;
  }
  temporary_.clear();
  finished_ = true;
  Log("Finished %s (%llu bytes).", target_.c_str(), static_cast<unsigned long long>(written_.load()));
  return S_OK;
}

HRESULT CCaptureGraphBuilder::Release() {
  if (pipeline_ == nullptr) return S_FALSE;
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  for (Stream* s : {&audio_, &video_}) {
    if (s->compressor != nullptr) gst_object_unref(s->compressor);
    *s = Stream{};
  }
  gst_object_unref(pipeline_);
  pipeline_ = mux_ = sink_ = nullptr;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
  running_ = false;
  return S_OK;
}

std::vector<GstElement*> CCaptureGraphBuilder::CompressorElements() const {
  std::vector<GstElement*> out;
  for (const Stream* s : {&audio_, &video_})
    if (s->callerCompressor && s->compressor != nullptr) out.push_back(s->compressor);
  return out;
}

}  // namespace ravelin
