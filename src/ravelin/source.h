// The push sources: one per stream (sound, pictures). Each is an appsrc
// element (the filter) with one output (the pin) that offers exactly the
// media type the caller configured and delivers each written buffer as one
// timed sample.
#pragma once

#include <gst/gst.h>
#include <gst/video/video.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media_types.h"

namespace ravelin {

// A media type with its own copy of the format block.
struct MediaType {
  AM_MEDIA_TYPE type{};
  std::vector<uint8_t> format;

  MediaType() = default;
  explicit MediaType(const AM_MEDIA_TYPE& t);
  MediaType(const MediaType& o) { *this = o; }
  MediaType& operator=(const MediaType& o);
  bool IsVideo() const { return SameGuid(&type.majorType, &kMediaTypeVideo); }
  bool IsAudio() const { return SameGuid(&type.majorType, &kMediaTypeAudio); }
  bool operator==(const MediaType& o) const;
};

// Where a picture format's rows live: one entry per plane, in memory order.
struct PictureLayout {
  const char* gstFormat = nullptr;  // GStreamer's name of the format
  int width = 0, height = 0;
  bool bottomUp = false;  // RGB rows stored bottom-up (positive bitmap height)
  int planes = 0;
  int stride[3] = {};
  int rows[3] = {};
  size_t frameBytes = 0;
};

// A subtype the writer knows how to take uncompressed: its compression code
// and bits per pixel in the bitmap header.
struct RawSubtype {
  const GUID* subtype;
  uint32_t compression;
  int bits;
  const char* gstFormat;
};
extern const RawSubtype kRawSubtypes[9];
const RawSubtype* FindRawSubtype(const GUID& subtype);

// The picture description of a video type (VIDEOINFOHEADER or
// VIDEOINFOHEADER2); null for another format block.
const BITMAPINFOHEADER* BitmapHeaderOf(const MediaType& t, int64_t* avgTimePerFrame);
// The rows of a picture of that type; RVL_E_NO_ACCEPTABLE_TYPES for a
// subtype without one.
HRESULT LayoutOf(const MediaType& t, PictureLayout& layout);
// The caps of the configured type; null (with the reason) when none fits.
GstCaps* CapsOf(const MediaType& t, HRESULT* why);
// A frame rate fraction for a time per frame in 100-ns units, the simplest
// that gives back exactly that time.
void RateOf(int64_t avgTimePerFrame, int* num, int* den);

// Told the outcome of the graph while a source waits for room.
using HealthCheck = std::function<HRESULT()>;

namespace AVSource {

class COutputPin;

// The source filter: the appsrc element and its one pin.
class CFilter {
 public:
  CFilter();
  ~CFilter();
  CFilter(const CFilter&) = delete;
  CFilter& operator=(const CFilter&) = delete;

  GstElement* Element() const { return element_; }
  int GetPinCount() const { return pin_ != nullptr ? 1 : 0; }
  COutputPin* GetPin(int index) const { return index == 0 ? pin_ : nullptr; }

 private:
  GstElement* element_ = nullptr;  // owned (a full reference)
  COutputPin* pin_ = nullptr;
};

class COutputPin {
 public:
  explicit COutputPin(GstElement* appsrc);

  // The private source interface.
  HRESULT SetAllocatorProperties(const ALLOCATOR_PROPERTIES* properties);
  HRESULT SetMediaType(const AM_MEDIA_TYPE* type);
  HRESULT WriteFrame(const uint8_t* data, int size, const int64_t* start, const int64_t* stop);
  HRESULT EndOfStream();

  // Pin overrides.
  HRESULT CheckMediaType(const MediaType& offered) const;
  HRESULT GetMediaType(int position, MediaType& out) const;
  // Buffer size and count for the connection; E_FAIL when the queue cannot
  // hold what was asked.
  HRESULT DecideBufferSize();

  // Caps set on the element; called when the stream is connected.
  HRESULT Connect();
  bool Connected() const { return connected_; }
  bool Ended() const { return ended_; }
  const MediaType& Type() const { return type_; }
  const ALLOCATOR_PROPERTIES& Properties() const { return properties_; }
  // Bytes waiting in the source's queue.
  uint64_t Queued() const;
  // Pushing waits while this stream's queue is full, unless `other` (the
  // graph's other source, may be null) has nothing queued and has not ended:
  // then the file's writer may be waiting for that stream, and this one must
  // not block the caller who would feed it.
  void SetSibling(const COutputPin* other) { sibling_ = other; }
  void SetHealthCheck(HealthCheck check) { health_ = std::move(check); }
  // Where the written samples end (nanoseconds), or GST_CLOCK_TIME_NONE.
  const std::atomic<uint64_t>* InputEnd() const { return &inputEnd_; }

 private:
  HRESULT WaitForRoom(size_t bytes);
  void CopyPicture(const uint8_t* data, uint8_t* out) const;

  mutable std::mutex lock_;
  GstElement* appsrc_;  // not owned (the filter holds it)
  ALLOCATOR_PROPERTIES properties_{};
  MediaType type_;
  bool configured_ = false;
  bool connected_ = false;
  std::atomic<bool> ended_{false};
  std::atomic<uint64_t> inputEnd_{GST_CLOCK_TIME_NONE};
  PictureLayout layout_;  // pictures only, from Connect
  GstVideoInfo gstInfo_{};  // the same pictures as GStreamer lays them out
  int32_t bufferSize_ = 0;
  uint64_t queueLimit_ = 0;
  const COutputPin* sibling_ = nullptr;
  HealthCheck health_;
};

}  // namespace AVSource
}  // namespace ravelin
