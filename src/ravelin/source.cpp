/*
 * Turns a caller's media type and raw samples into caps and timestamped buffers for a GStreamer
 * appsrc. The media-type helpers find the picture layout or wave format in the format block, and
 * CapsOf builds the caps from it. A pin takes its properties and type first. Connect then freezes
 * them, fixes the queue limit and sets up the appsrc, and WriteFrame waits for room, copies the
 * sample and pushes it until EndOfStream. A mutex guards each pin's state, while the queue level
 * is read without it so that the sibling pin can look at it.
 */
#include "ravelin/source.h"

#include <gst/app/gstappsrc.h>
#include <gst/audio/audio.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <numeric>
#include <thread>

#include "ravelin/codecs.h"
#include "ravelin/log.h"

namespace ravelin {

// --- media types ------------------------------------------------------------------

MediaType::MediaType(const AM_MEDIA_TYPE& t) {
  type = t;
  // The format block is copied and the pointer redirected to that copy, so the caller may free its
  // own. A null pointer or a zero size gives an empty block with a null pointer.
  if (t.format != nullptr && t.formatSize > 0) format.assign(t.format, t.format + t.formatSize);
  type.format = format.empty() ? nullptr : format.data();
  type.formatSize = static_cast<uint32_t>(format.size());
  type.unknown = nullptr;
}

// Copying the record alone would leave its pointer on the other object's block, so it is set again
// to this object's own vector.
MediaType& MediaType::operator=(const MediaType& o) {
  if (this == &o) return *this;
  type = o.type;
  format = o.format;
  type.format = format.empty() ? nullptr : format.data();
  return *this;
}

// Compares the format blocks by content, since two equal types hold different pointers. The
// unknown pointer takes no part.
bool MediaType::operator==(const MediaType& o) const {
  return SameGuid(&type.majorType, &o.type.majorType) && SameGuid(&type.subtype, &o.type.subtype) &&
         type.fixedSizeSamples == o.type.fixedSizeSamples &&
         type.temporalCompression == o.type.temporalCompression && type.sampleSize == o.type.sampleSize &&
         SameGuid(&type.formatType, &o.type.formatType) && format == o.format;
}

// RGB entries are matched by their GUID, the others by the GUID made from their four-character
// code. A depth of 12 bits makes LayoutOf choose three planes, and a set subtype pointer marks the
// formats that may be stored bottom-up.
const RawSubtype kRawSubtypes[9] = {
    {&kSubtypeRgb555, 0, 16, "RGB15"},
    {&kSubtypeRgb24, 0, 24, "BGR"},
    {&kSubtypeRgb32, 0, 32, "BGRx"},
    {nullptr, RVL_FOURCC('I', '4', '2', '0'), 12, "I420"},
    {nullptr, RVL_FOURCC('I', 'Y', 'U', 'V'), 12, "I420"},
    {nullptr, RVL_FOURCC('Y', 'V', '1', '2'), 12, "YV12"},
    {nullptr, RVL_FOURCC('Y', 'U', 'Y', '2'), 16, "YUY2"},
    {nullptr, RVL_FOURCC('U', 'Y', 'V', 'Y'), 16, "UYVY"},
    {nullptr, RVL_FOURCC('Y', 'V', 'Y', 'U'), 16, "YVYU"},
};

// The result points into the static table, so it needs no freeing; null means that the subtype is
// not a raw one listed there.
const RawSubtype* FindRawSubtype(const GUID& subtype) {
  for (const RawSubtype& r : kRawSubtypes) {
    if (r.subtype != nullptr) {
      if (SameGuid(r.subtype, &subtype)) return &r;
    } else {
      const GUID fourcc = RVL_FOURCC_GUID(r.compression);
      if (SameGuid(&fourcc, &subtype)) return &r;
    }
  }
  return nullptr;
}

// The returned header lies inside the type's own format block and is valid only while that block
// is unchanged. On null, avgTimePerFrame is left as it was, so callers set it beforehand.
const BITMAPINFOHEADER* BitmapHeaderOf(const MediaType& t, int64_t* avgTimePerFrame) {
  const uint8_t* f = t.format.data();
  if (SameGuid(&t.type.formatType, &kFormatVideoInfo) && t.format.size() >= sizeof(VIDEOINFOHEADER)) {
    const auto* v = reinterpret_cast<const VIDEOINFOHEADER*>(f);
    if (avgTimePerFrame) *avgTimePerFrame = v->avgTimePerFrame;
    return &v->bmiHeader;
  }
  if (SameGuid(&t.type.formatType, &kFormatVideoInfo2) && t.format.size() >= sizeof(VIDEOINFOHEADER2)) {
    const auto* v = reinterpret_cast<const VIDEOINFOHEADER2*>(f);
    if (avgTimePerFrame) *avgTimePerFrame = v->avgTimePerFrame;
    return &v->bmiHeader;
  }
  return nullptr;
}

namespace {

// Pictures larger than this on a side are refused rather than allocated.
constexpr int kMaxSide = 16384;

// Sixteen bytes reach through bitsPerSample, which covers the fields read in this code; a longer
// block is accepted too.
const WAVEFORMATEX* WaveOf(const MediaType& t) {
  if (!SameGuid(&t.type.formatType, &kFormatWaveFormatEx) || t.format.size() < 16) return nullptr;
  return reinterpret_cast<const WAVEFORMATEX*>(t.format.data());
}

}  // namespace

// Describes how the caller's bytes are laid out, which can differ from GStreamer's strides for the
// same format. The output is written only after the checks have passed, so a failure leaves it
// untouched.
HRESULT LayoutOf(const MediaType& t, PictureLayout& layout) {
  const BITMAPINFOHEADER* bmi = BitmapHeaderOf(t, nullptr);
  if (bmi == nullptr) return RVL_E_NOT_VIDEO_FORMAT;
  const RawSubtype* raw = FindRawSubtype(t.type.subtype);
  if (raw == nullptr) return RVL_E_NO_ACCEPTABLE_TYPES;
  const int w = bmi->width;
  const int h = bmi->height < 0 ? -bmi->height : bmi->height;
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || bmi->height == INT32_MIN) return E_INVALIDARG;
  layout = PictureLayout{};
  layout.gstFormat = raw->gstFormat;
  layout.width = w;
  layout.height = h;
  if (raw->bits == 12) {  // planar 4:2:0: a full-size plane, then two quarter-size ones
    layout.planes = 3;
    layout.stride[0] = w;
    layout.rows[0] = h;
    // Chroma sides round up so that an odd last column or row keeps its sample: a width of 5 gives
    // 3.
    layout.stride[1] = layout.stride[2] = (w + 1) / 2;
    layout.rows[1] = layout.rows[2] = (h + 1) / 2;
  } else {
    layout.planes = 1;
    // At 24 bits, a width of 5 needs 15 bytes: (120 + 31) / 32 is 4 words, so the stride is 16.
    layout.stride[0] = (w * raw->bits + 31) / 32 * 4;  // rows padded to whole 32-bit words
    layout.rows[0] = h;
    // Only RGB rows are stored bottom-up; a negative height says top-down.
    layout.bottomUp = raw->subtype != nullptr && bmi->height > 0;
  }
  // A 640x480 I420 picture comes to 307200 + 2 * 76800 = 460800 bytes, the least WriteFrame
  // accepts for it.
  for (int p = 0; p < layout.planes; ++p) layout.frameBytes += size_t(layout.stride[p]) * size_t(layout.rows[p]);
  return S_OK;
}

// Converts a frame duration in 100-ns units to a fraction of frames per second. The result stays
// 0/1, which GStreamer reads as a variable rate, when the duration is not positive or the fraction
// does not fit.
void RateOf(int64_t avg, int* num, int* den) {
  *num = 0;
  *den = 1;
  if (avg <= 0) return;
  // Common denominators first: 25 fps is 25/1, 29.97 is 2997/100.
  for (int64_t d : {1, 1001, 100, 1000, 10000}) {
    // Rounds to the nearest numerator, then accepts it only if dividing back gives exactly the
    // same duration. 400000 passes at once as 25/1; 333666 passes with 1001 as 30000/1001; 333667
    // fails there and passes with 100 as 2997/100.
    const int64_t n = (10000000LL * d + avg / 2) / avg;
    if (n > 0 && n <= INT32_MAX && 10000000LL * d / n == avg) {
      const int64_t g = std::gcd(n, d);
      *num = int(n / g);
      *den = int(d / g);
      return;
    }
  }
  // No common denominator reproduced the duration, so the exact ratio is reduced and used if both
  // parts fit an int.
  const int64_t g = std::gcd<int64_t>(10000000LL, avg);
  const int64_t n = 10000000LL / g, d = avg / g;
  if (n <= INT32_MAX && d <= INT32_MAX) {
    *num = int(n);
    *den = int(d);
  }
}

// The caller owns the returned caps and must unref them. On null, why holds the reason; it must
// point to a valid HRESULT.
GstCaps* CapsOf(const MediaType& t, HRESULT* why) {
  *why = S_OK;
  if (t.IsVideo()) {
    PictureLayout layout;
    if (HRESULT hr = LayoutOf(t, layout); RVL_FAILED(hr)) {
      *why = hr;
      return nullptr;
    }
    int64_t avg = 0;
    BitmapHeaderOf(t, &avg);
    int num = 0, den = 1;
    RateOf(avg, &num, &den);
    // The caps carry neither the caller's row padding nor the bottom-up order, so CopyPicture has
    // to rearrange the rows to match them.
    return gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, layout.gstFormat, "width", G_TYPE_INT,
                               layout.width, "height", G_TYPE_INT, layout.height, "framerate", GST_TYPE_FRACTION, num,
                               den, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, "interlace-mode", G_TYPE_STRING,
                               "progressive", nullptr);
  }
  if (t.IsAudio()) {
    const WAVEFORMATEX* w = WaveOf(t);
    if (w == nullptr) {
      *why = RVL_E_NOT_AUDIO_FORMAT;
      return nullptr;
    }
    GstAudioFormat format = GST_AUDIO_FORMAT_UNKNOWN;
    // Only format tag 1 with one of these four depths is accepted. Samples of 8 bits are unsigned,
    // the wider ones signed little-endian.
    if (w->formatTag == 1) {
      switch (w->bitsPerSample) {
        case 8: format = GST_AUDIO_FORMAT_U8; break;
        case 16: format = GST_AUDIO_FORMAT_S16LE; break;
        case 24: format = GST_AUDIO_FORMAT_S24LE; break;
        case 32: format = GST_AUDIO_FORMAT_S32LE; break;
        default: break;
      }
    }
    if (format == GST_AUDIO_FORMAT_UNKNOWN) {
      *why = RVL_E_NO_ACCEPTABLE_TYPES;
      return nullptr;
    }
    if (w->channels < 1 || w->channels > 8 || w->samplesPerSec < 1 || w->samplesPerSec > 384000) {
      *why = E_INVALIDARG;
      return nullptr;
    }
    GstAudioInfo info;
    gst_audio_info_set_format(&info, format, int(w->samplesPerSec), w->channels, nullptr);
    return gst_audio_info_to_caps(&info);
  }
  *why = RVL_E_INVALID_MEDIA_TYPE;
  return nullptr;
}

namespace AVSource {

// --- the filter -------------------------------------------------------------------

CFilter::CFilter() {
  // On either early return the filter has no pin, so its owner has to check before using it.
  if (!EnsureGStreamer()) return;
  element_ = gst_element_factory_make("appsrc", nullptr);
  if (element_ == nullptr) return;
  // A new element has a floating reference, which the first container would take over. Sinking it
  // here gives the filter its own, so the element outlives its removal from a pipeline.
  gst_object_ref_sink(element_);
  pin_ = new COutputPin(element_);
}

CFilter::~CFilter() {
  // The pin borrows the element without a reference, so it goes first.
  delete pin_;
  if (element_ != nullptr) gst_object_unref(element_);
}

// --- the pin ----------------------------------------------------------------------

COutputPin::COutputPin(GstElement* appsrc) : appsrc_(appsrc) {}

HRESULT COutputPin::SetAllocatorProperties(const ALLOCATOR_PROPERTIES* properties) {
  if (properties == nullptr) return E_POINTER;
  std::lock_guard<std::mutex> g(lock_);
  // Connect derives the queue limit from these properties, so a later change would have no effect
  // and is refused.
  if (connected_) return RVL_E_ALREADY_CONNECTED;
  properties_ = *properties;
  return S_OK;
}

// Checks the caller's record before taking the lock, then stores a deep copy. A refused type
// leaves the earlier one in place.
HRESULT COutputPin::SetMediaType(const AM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  const bool audio = SameGuid(&type->majorType, &kMediaTypeAudio);
  const bool video = SameGuid(&type->majorType, &kMediaTypeVideo);
  if (audio && !SameGuid(&type->formatType, &kFormatWaveFormatEx)) return RVL_E_NOT_AUDIO_FORMAT;
  if (!audio && !video) return RVL_E_INVALID_MEDIA_TYPE;
  if (video && !SameGuid(&type->formatType, &kFormatVideoInfo) && !SameGuid(&type->formatType, &kFormatVideoInfo2))
    return RVL_E_NOT_VIDEO_FORMAT;
  if (type->formatSize == 0 || type->format == nullptr) return RVL_E_BAD_FORMAT_BLOCK;
  // A block shorter than the record its format type names would be read
  // past its end.
  const size_t needed = audio ? 16
                        : SameGuid(&type->formatType, &kFormatVideoInfo) ? sizeof(VIDEOINFOHEADER)
                                                                          : sizeof(VIDEOINFOHEADER2);
  if (type->formatSize < needed) return RVL_E_BAD_FORMAT_BLOCK;
  std::lock_guard<std::mutex> g(lock_);
  if (connected_) return RVL_E_ALREADY_CONNECTED;
  type_ = MediaType(*type);
  configured_ = true;
  return S_OK;
}

// The pin offers one fixed type, so anything but an exact match is refused, format block included.
HRESULT COutputPin::CheckMediaType(const MediaType& offered) const {
  std::lock_guard<std::mutex> g(lock_);
  return configured_ && offered == type_ ? S_OK : RVL_E_TYPE_NOT_ACCEPTED;
}

HRESULT COutputPin::GetMediaType(int position, MediaType& out) const {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return RVL_S_NO_MORE_ITEMS;
  std::lock_guard<std::mutex> g(lock_);
  out = type_;
  return S_OK;
}

// Runs under the lock held by Connect, after layout_ is filled for pictures; for sound the layout
// adds nothing to the size.
HRESULT COutputPin::DecideBufferSize() {
  // The queue holds at least four buffers so that the encoder and the muxer
  // work while the caller makes the next picture.
  const int64_t count = std::max<int64_t>({properties_.buffers, 1});
  // The largest demand wins. A 640x480 BGR picture needs 921600 bytes, so one requested buffer of
  // that size or less gives a queue limit of 4 * 921600 = 3686400.
  const int64_t size = std::max<int64_t>({properties_.bufferSize, int64_t(type_.type.sampleSize),
                                          int64_t(layout_.frameBytes), 1});
  // More than a gigabyte a buffer, or a queue past four, is not granted.
  if (size > (int64_t(1) << 30) || count * size > (int64_t(4) << 30)) return E_FAIL;
  // The size is at most 2^30 by now, so the cast loses nothing.
  bufferSize_ = int32_t(size);
  queueLimit_ = uint64_t(std::max<int64_t>(count, 4) * size);
  return S_OK;
}

// Freezes the pin's type and properties once it succeeds; the setters then answer that it is
// already connected. Every failure path leaves connected_ unset and releases the caps.
HRESULT COutputPin::Connect() {
  std::lock_guard<std::mutex> g(lock_);
  if (!configured_) return RVL_E_HALF_DESCRIBED;
  HRESULT why = S_OK;
  GstCaps* caps = CapsOf(type_, &why);
  if (caps == nullptr) return why;
  if (type_.IsVideo()) {
    // The result needs no check, because CapsOf has already run the same call on this type
    // successfully.
    LayoutOf(type_, layout_);
    if (!gst_video_info_from_caps(&gstInfo_, caps) || int(GST_VIDEO_INFO_N_PLANES(&gstInfo_)) != layout_.planes) {
      gst_caps_unref(caps);
      return RVL_E_NO_ACCEPTABLE_TYPES;
    }
  }
  if (HRESULT hr = DecideBufferSize(); RVL_FAILED(hr)) {
    gst_caps_unref(caps);
    return hr;
  }
  // With blocking off, max-bytes does not hold up a push; WaitForRoom does the waiting, where it
  // can also watch the sibling and the graph. The 64-bit cast matters because the argument passes
  // through varargs.
  g_object_set(appsrc_, "caps", caps, "format", GST_FORMAT_TIME, "is-live", FALSE, "block", FALSE,
               "max-bytes", guint64(queueLimit_), "emit-signals", FALSE, nullptr);
  gst_caps_unref(caps);
  connected_ = true;
  return S_OK;
}

uint64_t COutputPin::Queued() const { return gst_app_src_get_current_level_bytes(GST_APP_SRC(appsrc_)); }

// Called with the pin's lock held, so the health callback must not call a method of this pin that
// locks. Polls every millisecond until the sample fits, the graph fails or the queue stalls.
HRESULT COutputPin::WaitForRoom(size_t bytes) {
  using Clock = std::chrono::steady_clock;
  uint64_t lastLevel = Queued();
  Clock::time_point lastMove = Clock::now();
  for (;;) {
    const uint64_t level = Queued();
    // An empty queue admits a sample of any size, since one above the limit would otherwise wait
    // forever.
    if (level == 0 || level + bytes <= queueLimit_) return S_OK;
    // A muxer may be holding this stream back until the other one has data. The caller could not
    // deliver that data while stuck here, so the limit is exceeded rather than deadlocking.
    if (sibling_ != nullptr && !sibling_->Ended() && sibling_->Queued() == 0) return S_OK;
    if (health_) {
      if (HRESULT hr = health_(); RVL_FAILED(hr)) return hr;
    }
    // Any change of level restarts the 20 seconds, so a slow encoder is not mistaken for a stalled
    // one.
    if (level != lastLevel) {
      lastLevel = level;
      lastMove = Clock::now();
    } else if (Clock::now() - lastMove > std::chrono::seconds(20)) {
      Log("The stream's queue has not moved for 20 seconds; giving up.");
      return RVL_E_TIMEOUT;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Source rows follow layout_, destination rows follow gstInfo_, and the smaller of each size is
// copied so that neither side is overrun. The data must hold at least frameBytes, which WriteFrame
// checks.
void COutputPin::CopyPicture(const uint8_t* data, uint8_t* out) const {
  const uint8_t* plane = data;
  for (int p = 0; p < layout_.planes; ++p) {
    const int rows = std::min<int>(layout_.rows[p], GST_VIDEO_INFO_COMP_HEIGHT(&gstInfo_, p));
    const int dstStride = GST_VIDEO_INFO_PLANE_STRIDE(&gstInfo_, p);
    const size_t row = size_t(std::min(layout_.stride[p], dstStride));
    uint8_t* dst = out + GST_VIDEO_INFO_PLANE_OFFSET(&gstInfo_, p);
    for (int r = 0; r < rows; ++r) {
      // For a bottom-up picture of 480 rows, output row 0 comes from stored row 479, as GStreamer
      // expects the top row first.
      const int from = layout_.bottomUp ? layout_.rows[p] - 1 - r : r;
      memcpy(dst + size_t(r) * size_t(dstStride), plane + size_t(from) * size_t(layout_.stride[p]), row);
    }
    plane += size_t(layout_.stride[p]) * size_t(layout_.rows[p]);
  }
}

// Validates, waits, copies and pushes one sample; the caller keeps its data. After the stream has
// ended a sample is dropped with S_FALSE, which is not a failure.
HRESULT COutputPin::WriteFrame(const uint8_t* data, int size, const int64_t* start, const int64_t* stop) {
  if (data == nullptr) return E_POINTER;
  if (size <= 0) return E_INVALIDARG;
  std::lock_guard<std::mutex> g(lock_);
  if (ended_) return S_FALSE;
  if (!connected_) return E_UNEXPECTED;
  if (size > bufferSize_) return E_INVALIDARG;
  GstBuffer* buffer = nullptr;
  if (type_.IsVideo()) {
    // A short picture would be read past its end.
    if (size_t(size) < layout_.frameBytes) return E_INVALIDARG;
    // Room is asked for in GStreamer's picture size, as that is what the queue will count, not the
    // caller's size.
    if (HRESULT hr = WaitForRoom(GST_VIDEO_INFO_SIZE(&gstInfo_)); RVL_FAILED(hr)) return hr;
    buffer = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&gstInfo_), nullptr);
    if (buffer == nullptr) return E_OUTOFMEMORY;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
      gst_buffer_unref(buffer);
      return E_OUTOFMEMORY;
    }
    // Clears the row padding and whatever else CopyPicture does not reach, so no stale memory goes
    // down the pipeline.
    memset(map.data, 0, map.size);
    CopyPicture(data, map.data);
    gst_buffer_unmap(buffer, &map);
  } else {
    const WAVEFORMATEX* w = WaveOf(type_);
    // Only whole sample frames: a part of one would shift every later sample.
    if (w != nullptr && w->blockAlign > 0 && size % w->blockAlign != 0) return E_INVALIDARG;
    if (HRESULT hr = WaitForRoom(size_t(size)); RVL_FAILED(hr)) return hr;
    buffer = gst_buffer_new_memdup(data, size_t(size));
    if (buffer == nullptr) return E_OUTOFMEMORY;
  }
  // Without a usable start the buffer goes out with no timestamp, and inputEnd_ does not move.
  if (start != nullptr && *start >= 0) {
    // From 100-ns units to nanoseconds: a start of 400000 becomes 40000000, or 40 ms.
    GST_BUFFER_PTS(buffer) = GstClockTime(*start) * 100;
    if (stop != nullptr && *stop > *start) GST_BUFFER_DURATION(buffer) = GstClockTime(*stop - *start) * 100;
    // Sound ends where its samples end, whatever times the caller gave.
    GstClockTime end = GST_BUFFER_PTS(buffer);
    if (type_.IsAudio()) {
      const WAVEFORMATEX* w = WaveOf(type_);
      // With 4-byte blocks at 48000 Hz, 19200 bytes are 4800 sample frames, so the end lies 100 ms
      // after the start.
      if (w != nullptr && w->blockAlign > 0 && w->samplesPerSec > 0)
        end += gst_util_uint64_scale(uint64_t(size / w->blockAlign), GST_SECOND, w->samplesPerSec);
    } else if (GST_BUFFER_DURATION_IS_VALID(buffer)) {
      end += GST_BUFFER_DURATION(buffer);
    }
    // Keeps the latest end seen, so samples out of order do not pull it back. The unset value is
    // the largest 64-bit number, hence the separate validity test.
    if (!GST_CLOCK_TIME_IS_VALID(inputEnd_.load()) || end > inputEnd_.load()) inputEnd_ = end;
  }
  // The push takes over the buffer whatever it returns, so it must not be unreferenced here, even
  // on failure.
  switch (gst_app_src_push_buffer(GST_APP_SRC(appsrc_), buffer)) {
    case GST_FLOW_OK: return S_OK;
    case GST_FLOW_FLUSHING: return RVL_E_NOT_RUNNING;
    case GST_FLOW_EOS: return S_FALSE;
    default: return E_FAIL;
  }
}

// Waits for a WriteFrame in progress, as both take the lock. The flag is set only once the appsrc
// has accepted the end, so a failed call can be repeated; from then on the sibling no longer
// counts this empty queue as a reason to go past its limit.
HRESULT COutputPin::EndOfStream() {
  std::lock_guard<std::mutex> g(lock_);
  if (ended_) return S_FALSE;
  const GstFlowReturn r = gst_app_src_end_of_stream(GST_APP_SRC(appsrc_));
  if (r == GST_FLOW_FLUSHING) return RVL_E_NOT_RUNNING;
  if (r != GST_FLOW_OK) return E_FAIL;
  ended_ = true;
  return S_OK;
}

}  // namespace AVSource
}  // namespace ravelin
