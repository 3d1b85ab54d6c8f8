// The four codec lists and the codec objects they hand out.
//
// "External" codecs are the installed GStreamer encoders that the AVI muxer
// can take (the compressors of an AVI file); "Windows Media" codecs are the
// WMV and WMA encoders, each with a small table of formats (bit rates). Each
// list is filled on first use and kept for the life of the library.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <string>
#include <vector>

#include "ravelin/ravelin.h"

namespace ravelin {

// A codec object. An external compressor is an encoder element, made when
// the object is taken from its list, whose settings the user may edit before
// it joins the graph; a Windows Media codec is one of its formats (the
// encoder's name and a bit rate).
struct CodecObject : RavelinCodec {
  enum class Kind { Filter, WindowsMedia };

  CodecObject(Kind k, bool isVideo, std::string factoryName);
  ~CodecObject();

  std::atomic<uint32_t> refs{1};
  Kind kind;
  bool video;
  std::string factory;
  GstElement* element = nullptr;  // Filter: the instance (a full reference)
  uint32_t bitrate = 0;           // WindowsMedia: bits per second of the format
  std::string description;        // WindowsMedia: the format's description
};

// Our object behind a codec pointer; null for one we did not make.
CodecObject* AsCodecObject(RavelinCodec* codec);

class CCodecEnumerator {
 public:
  virtual ~CCodecEnumerator() = default;
  virtual HRESULT Enumerate() { return E_NOTIMPL; }
  virtual HRESULT Count(int* count) {
    *count = 0;
    return E_NOTIMPL;
  }
  virtual HRESULT Name(unsigned index, const char** name) {
    (void)index;
    *name = nullptr;
    return E_NOTIMPL;
  }
  virtual HRESULT Object(unsigned index, RavelinCodec** object) {
    (void)index;
    *object = nullptr;
    return E_NOTIMPL;
  }
  virtual HRESULT Category(GUID* identifier, uint32_t* flags) = 0;

  // Fills the list unless that was done; enumeration errors leave it
  // unmarked, so the next call tries again.
  HRESULT EnsureEnumerated();
  bool enumerated = false;
  int enumerations = 0;  // how many times Enumerate ran (for the tests)
};

// The external compressors of one media kind.
class CDirectShowEncoderEnumerator : public CCodecEnumerator {
 public:
  explicit CDirectShowEncoderEnumerator(bool video) : video_(video) {}
  HRESULT Enumerate() override;
  HRESULT Count(int* count) override;
  HRESULT Name(unsigned index, const char** name) override;
  HRESULT Object(unsigned index, RavelinCodec** object) override;

 protected:
  struct Entry {
    std::string name;     // "<long name> (<element>)"
    std::string factory;  // the element factory's name
  };
  bool video_;
  std::vector<Entry> entries_;
};

class CDirectShowAudioEncoderEnumerator : public CDirectShowEncoderEnumerator {
 public:
  CDirectShowAudioEncoderEnumerator() : CDirectShowEncoderEnumerator(false) {}
  HRESULT Category(GUID* identifier, uint32_t* flags) override;
};

class CDirectShowVideoEncoderEnumerator : public CDirectShowEncoderEnumerator {
 public:
  CDirectShowVideoEncoderEnumerator() : CDirectShowEncoderEnumerator(true) {}
  HRESULT Category(GUID* identifier, uint32_t* flags) override;
};

class CWindowsMediaEncoderEnumerator : public CCodecEnumerator {
 public:
  explicit CWindowsMediaEncoderEnumerator(bool video) : video_(video) {}
  HRESULT Enumerate() override;
  HRESULT Count(int* count) override;
  HRESULT Name(unsigned index, const char** name) override;
  HRESULT Object(unsigned index, RavelinCodec** object) override;
  HRESULT Category(GUID* identifier, uint32_t* flags) override;

  struct Format {
    std::string description;
    uint32_t bitrate;
  };
  struct Codec {
    std::string name;
    std::string factory;
    std::vector<Format> formats;
  };
  const std::vector<Codec>& Codecs() const { return codecs_; }

 private:
  bool video_;
  std::vector<Codec> codecs_;
};

class CWindowsMediaAudioEncoderEnumerator : public CWindowsMediaEncoderEnumerator {
 public:
  CWindowsMediaAudioEncoderEnumerator() : CWindowsMediaEncoderEnumerator(false) {}
};

class CWindowsMediaVideoEncoderEnumerator : public CWindowsMediaEncoderEnumerator {
 public:
  CWindowsMediaVideoEncoderEnumerator() : CWindowsMediaEncoderEnumerator(true) {}
};

// The list for (video, windows media): (0,0) external sound, (1,0) external
// video, (0,1) Windows Media sound, (1,1) Windows Media video.
CCodecEnumerator& SelectEnumerator(int video, int windowsMedia);

// The Windows Media encoders we know, newest first, and the one used where
// a Windows Media file needs an encoder and none was chosen; null when none
// is installed.
const char* DefaultWindowsMediaEncoder(bool video);
// Bit rate of the default sound format for a sound stream.
uint32_t DefaultWindowsMediaAudioBitrate(int channels, int rate);

// Initialises GStreamer once; false when it cannot run.
bool EnsureGStreamer();

}  // namespace ravelin
