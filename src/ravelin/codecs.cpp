/*
 * Builds lists of usable GStreamer encoders and turns a chosen entry into a reference-counted
 * codec object. A caller picks one of four static lists with SelectEnumerator, fills it through
 * EnsureEnumerated, then reads it with Count and Name and takes a codec with Object. The external
 * lists search the GStreamer registry and test encoders against the AVI muxer's pads; the Windows
 * Media lists look up a fixed table. Indexes and name pointers refer to the list as last filled.
 */
#include "ravelin/codecs.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "ravelin/log.h"

namespace ravelin {

// --- codec objects -------------------------------------------------------------

namespace {

uint32_t CodecAddRef(RavelinCodec* self) { return ++static_cast<CodecObject*>(self)->refs; }

// Uses the value the atomic decrement returned and does not read refs again: when two threads
// release together only one sees 0, and by then the other may already have lost the object.
uint32_t CodecRelease(RavelinCodec* self) {
  auto* object = static_cast<CodecObject*>(self);
  const uint32_t left = --object->refs;
  if (left == 0) delete object;
  return left;
}

// The address of this table also marks an object as ours: AsCodecObject compares against it, so a
// CodecObject must keep exactly this vtbl.
const RavelinCodecVtbl kCodecVtbl = {CodecAddRef, CodecRelease};

}  // namespace

CodecObject::CodecObject(Kind k, bool isVideo, std::string factoryName)
    : kind(k), video(isVideo), factory(std::move(factoryName)) {
  vtbl = &kCodecVtbl;
}

CodecObject::~CodecObject() {
  if (element != nullptr) gst_object_unref(element);
}

CodecObject* AsCodecObject(RavelinCodec* codec) {
  if (codec == nullptr || codec->vtbl != &kCodecVtbl) return nullptr;
  return static_cast<CodecObject*>(codec);
}

bool EnsureGStreamer() {
  static std::once_flag once;
  static bool ready = false;
  // The start is tried once per process. A failure stays in ready, so later calls return false at
  // once without another try.
  std::call_once(once, [] {
    GError* error = nullptr;
    ready = gst_init_check(nullptr, nullptr, &error);
    if (!ready) {
      Log("GStreamer cannot start: %s", error != nullptr ? error->message : "no reason given");
      g_clear_error(&error);
    }
  });
  return ready;
}

HRESULT CCodecEnumerator::EnsureEnumerated() {
  if (enumerated) return S_OK;
  ++enumerations;
  const HRESULT hr = Enumerate();
  // S_FALSE is a success code in COM, so a search that finds nothing still marks the list as
  // filled and isn't repeated; E_FAIL leaves it open for another try.
  if (RVL_SUCCEEDED(hr)) enumerated = true;
  return hr;
}

// --- external compressors ---------------------------------------------------------

namespace {

// The caps a muxer's request pad of one kind takes.
GstCaps* MuxerSinkCaps(const char* muxer, bool video) {
  GstElementFactory* factory = gst_element_factory_find(muxer);
  if (factory == nullptr) return nullptr;
  GstCaps* caps = nullptr;
  const char* wanted = video ? "video_%u" : "audio_%u";
  for (const GList* l = gst_element_factory_get_static_pad_templates(factory); l != nullptr; l = l->next) {
    auto* t = static_cast<GstStaticPadTemplate*>(l->data);
    // The pattern is compared as plain text: template names hold the literal "%u", so nothing is
    // formatted here.
    if (t->direction == GST_PAD_SINK && strcmp(t->name_template, wanted) == 0) {
      // These caps carry a reference that passes to the caller, who must unref them; null means no
      // muxer or no such pad.
      caps = gst_static_pad_template_get_caps(t);
      break;
    }
  }
  gst_object_unref(factory);
  return caps;
}

// Whether an encoder factory's output can go into a pad taking `sink`.
bool FeedsInto(GstElementFactory* factory, GstCaps* sink) {
  for (const GList* l = gst_element_factory_get_static_pad_templates(factory); l != nullptr; l = l->next) {
    auto* t = static_cast<GstStaticPadTemplate*>(l->data);
    if (t->direction != GST_PAD_SRC) continue;
    GstCaps* caps = gst_static_pad_template_get_caps(t);
    const bool fits = gst_caps_can_intersect(caps, sink);
    gst_caps_unref(caps);
    if (fits) return true;
  }
  return false;
}

// For the factory avenc_wmv2 the result ends in " (avenc_wmv2)"; without a long name the element
// name stands in both places.
std::string ListName(GstElementFactory* factory) {
  const char* longName = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_LONGNAME);
  const std::string element = gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory));
  return std::string(longName != nullptr ? longName : element.c_str()) + " (" + element + ")";
}

}  // namespace

HRESULT CDirectShowEncoderEnumerator::Enumerate() {
  entries_.clear();
  if (!EnsureGStreamer()) return E_FAIL;
  GstCaps* sink = MuxerSinkCaps("avimux", video_);
  if (sink == nullptr) {
    Log("No AVI muxer is installed; no external codec can be used.");
    return S_FALSE;
  }
  const char* klass = video_ ? "Encoder/Video" : "Encoder/Audio";
  GList* features = gst_registry_get_feature_list(gst_registry_get(), GST_TYPE_ELEMENT_FACTORY);
  // Best-ranked first, then by name, so that the first entry is a sound choice.
  features = g_list_sort(features, [](gconstpointer a, gconstpointer b) -> gint {
    // A higher rank gives -1 and sorts first: rank 256 comes before 128. Equal ranks fall through
    // to the name, which makes the order repeatable.
    const guint ra = gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(const_cast<void*>(a)));
    const guint rb = gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(const_cast<void*>(b)));
    if (ra != rb) return ra > rb ? -1 : 1;
    return strcmp(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(const_cast<void*>(a))),
                  gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(const_cast<void*>(b))));
  });
  for (GList* l = features; l != nullptr; l = l->next) {
    auto* factory = GST_ELEMENT_FACTORY(l->data);
    const char* k = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
    // The class is matched as a substring, so "Codec/Encoder/Video" passes for "Encoder/Video".
    // The null test must come first, as strstr needs a string.
    if (k == nullptr || strstr(k, klass) == nullptr || !FeedsInto(factory, sink)) continue;
    // Both strings are copied into the entry, so it outlives the feature list freed below.
    entries_.push_back({ListName(factory), gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory))});
  }
  gst_plugin_feature_list_free(features);
  gst_caps_unref(sink);
  Log("%zu external %s compressors found.", entries_.size(), video_ ? "video" : "audio");
  return entries_.empty() ? S_FALSE : S_OK;
}

HRESULT CDirectShowEncoderEnumerator::Count(int* count) {
  *count = int(entries_.size());
  return S_OK;
}

// The pointer refers to the entry's own string and is valid only until Enumerate clears the list.
HRESULT CDirectShowEncoderEnumerator::Name(unsigned index, const char** name) {
  *name = index < entries_.size() ? entries_[index].name.c_str() : nullptr;
  return *name != nullptr ? S_OK : E_INVALIDARG;
}

HRESULT CDirectShowEncoderEnumerator::Object(unsigned index, RavelinCodec** object) {
  *object = nullptr;
  if (index >= entries_.size()) return E_INVALIDARG;
  GstElement* element = gst_element_factory_make(entries_[index].factory.c_str(), nullptr);
  if (element == nullptr) {
    Log("The encoder %s cannot be made.", entries_[index].factory.c_str());
    return E_FAIL;
  }
  auto* codec = new CodecObject(CodecObject::Kind::Filter, video_, entries_[index].factory);
  // A new element has a floating reference; sinking it gives the codec a full one, which the
  // CodecObject destructor later drops.
  codec->element = GST_ELEMENT(gst_object_ref_sink(element));
  *object = codec;
  return S_OK;
}

HRESULT CDirectShowAudioEncoderEnumerator::Category(GUID* identifier, uint32_t* flags) {
  static const GUID kAudioCompressors = {0x33D9A761u, 0x90C8, 0x11D0, {0xBD, 0x43, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
  *identifier = kAudioCompressors;
  *flags = 0;
  return S_OK;
}

HRESULT CDirectShowVideoEncoderEnumerator::Category(GUID* identifier, uint32_t* flags) {
  static const GUID kVideoCompressors = {0x33D9A760u, 0x90C8, 0x11D0, {0xBD, 0x43, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
  *identifier = kVideoCompressors;
  *flags = 0;
  return S_OK;
}

// --- Windows Media codecs ------------------------------------------------------------

namespace {

struct KnownWindowsMediaEncoder {
  const char* factory;
  bool video;
};
// Newest first: the first installed one is what the dialog offers first.
constexpr KnownWindowsMediaEncoder kWindowsMediaEncoders[] = {
    {"avenc_wmv2", true},
    {"avenc_wmv1", true},
    {"avenc_wmav2", false},
    {"avenc_wmav1", false},
};

// A video format's bit rate is fixed when the stream is built (from the
// picture size), so a video codec has one format.
const CWindowsMediaEncoderEnumerator::Format kVideoFormats[] = {{"Constant bit rate", 0}};
// Object hands out the first row, so the order decides the default: a new audio codec gets 128000.
const CWindowsMediaEncoderEnumerator::Format kAudioFormats[] = {
    {"128 kbps, constant bit rate", 128000},
    {"96 kbps, constant bit rate", 96000},
    {"64 kbps, constant bit rate", 64000},
    {"48 kbps, constant bit rate", 48000},
};

}  // namespace

// Walks the table in the same order as CWindowsMediaEncoderEnumerator::Enumerate, so it picks the
// encoder that heads that list. The returned text is a literal and must not be freed.
const char* DefaultWindowsMediaEncoder(bool video) {
  if (!EnsureGStreamer()) return nullptr;
  for (const KnownWindowsMediaEncoder& e : kWindowsMediaEncoders) {
    if (e.video != video) continue;
    GstElementFactory* f = gst_element_factory_find(e.factory);
    if (f == nullptr) continue;
    gst_object_unref(f);
    return e.factory;
  }
  return nullptr;
}

uint32_t DefaultWindowsMediaAudioBitrate(int channels, int rate) {
  // 64 kbps a channel, less for low sample rates.
  uint32_t bitrate = channels >= 2 ? 128000 : 64000;
  // Stereo at 22050 Hz gives 128000 / 2 = 64000 and mono at 44100 Hz gives 64000; exactly 32000 Hz
  // is not halved.
  if (rate < 32000) bitrate /= 2;
  return bitrate;
}

HRESULT CWindowsMediaEncoderEnumerator::Enumerate() {
  codecs_.clear();
  if (!EnsureGStreamer()) return E_FAIL;
  for (const KnownWindowsMediaEncoder& e : kWindowsMediaEncoders) {
    if (e.video != video_) continue;
    GstElementFactory* f = gst_element_factory_find(e.factory);
    // An encoder that isn't installed is skipped, so indexes count installed ones only: without
    // avenc_wmv2, video index 0 is avenc_wmv1.
    if (f == nullptr) continue;
    Codec codec;
    codec.name = ListName(f);
    codec.factory = e.factory;
    if (video_)
      codec.formats.assign(std::begin(kVideoFormats), std::end(kVideoFormats));
    else
      codec.formats.assign(std::begin(kAudioFormats), std::end(kAudioFormats));
    codecs_.push_back(std::move(codec));
    gst_object_unref(f);
  }
  return codecs_.empty() ? S_FALSE : S_OK;
}

HRESULT CWindowsMediaEncoderEnumerator::Count(int* count) {
  *count = int(codecs_.size());
  return S_OK;
}

HRESULT CWindowsMediaEncoderEnumerator::Name(unsigned index, const char** name) {
  *name = index < codecs_.size() ? codecs_[index].name.c_str() : nullptr;
  return *name != nullptr ? S_OK : E_INVALIDARG;
}

HRESULT CWindowsMediaEncoderEnumerator::Object(unsigned index, RavelinCodec** object) {
  *object = nullptr;
  if (index >= codecs_.size()) return E_INVALIDARG;
  const Codec& c = codecs_[index];
  if (c.formats.empty()) return E_UNEXPECTED;
  // Unlike for an external codec, no encoder element is made here: the object carries the factory
  // name, bit rate and description, and element stays null.
  auto* codec = new CodecObject(CodecObject::Kind::WindowsMedia, video_, c.factory);
  codec->bitrate = c.formats[0].bitrate;
  codec->description = c.formats[0].description;
  *object = codec;
  return S_OK;
}

HRESULT CWindowsMediaEncoderEnumerator::Category(GUID* identifier, uint32_t* flags) {
  *identifier = video_ ? kMediaTypeVideo : kMediaTypeAudio;
  *flags = 0;
  return S_OK;
}

// The lists are function statics, so each keeps its entries and its enumerated mark between calls,
// and the returned reference stays valid until the program ends.
CCodecEnumerator& SelectEnumerator(int video, int windowsMedia) {
  static CDirectShowAudioEncoderEnumerator directShowAudio;
  static CDirectShowVideoEncoderEnumerator directShowVideo;
  static CWindowsMediaAudioEncoderEnumerator windowsMediaAudio;
  static CWindowsMediaVideoEncoderEnumerator windowsMediaVideo;
  if (windowsMedia) return video ? static_cast<CCodecEnumerator&>(windowsMediaVideo) : windowsMediaAudio;
  return video ? static_cast<CCodecEnumerator&>(directShowVideo) : directShowAudio;
}

}  // namespace ravelin
