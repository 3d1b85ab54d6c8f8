/*
 * Writes video files through an AV writer library loaded at run time and called by entry name.
 * Opening an output describes picture and sound as media types, settles on a codec, then
 * initialises and starts the library; pictures and sound blocks follow with their times, and
 * closing stops and frees it. The picture size, pixel width and sample size fixed at opening
 * govern every later picture. Two flags, initialised_ and started_, record how far opening got, so
 * that closing undoes just that much. Codecs can also be listed without opening an output.
 */
#include "video/ravelin_binding.h"

#include <glib.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "image/image.h"
#include "platform/log.h"
#include "platform/uihost.h"
#include "video/pcm.h"

namespace vist {

namespace {

constexpr const char* kLibraryName = "Ravelin.dll";
constexpr int32_t kAudioBufferBytes = 768000;

// The library's diagnostics join the program's log.
void RouteLibraryLog(const gchar*, GLogLevelFlags, const gchar* message, gpointer) { Log("%s\n", message); }

// Callers must test the result for null before calling through it.
template <typename Fn>
Fn Entry(const DynLib& lib, const char* name) {
  return reinterpret_cast<Fn>(lib.Symbol(name));
}

// A list entry "<long name> (<element>)" with its element name taken out.
AvWriterCodec CodecFromListName(const std::string& name) {
  AvWriterCodec c{name, ""};
  // Searching from the end skips brackets inside the long name itself. For "H264 (x264enc)" open
  // is 4 and close is 13, so 7 characters from position 6 give "x264enc". An entry without such a
  // pair keeps an empty element.
  const size_t open = name.rfind(" ("), close = name.rfind(')');
  if (open != std::string::npos && close != std::string::npos && close > open)
    c.element = name.substr(open + 2, close - open - 2);
  return c;
}

// Row length of a bottom-up bitmap: whole 32-bit words.
int BitmapStride(int width, int bytesPerPixel) { return (width * bytesPerPixel * 8 + 31) / 32 * 4; }

}  // namespace

// --- media types ----------------------------------------------------------------

bool BuildAMVideoStructre(AMVideoStructure* out, const Image& first, float frameRate, char* err) {
  if (out == nullptr) {
    Log("Invalid structure passed into BuildAMVideoStructre.\n");
    return false;
  }
  const int w = first.Width(), h = first.Height();
  // The picture's own channel count: a row stride divided by the width
  // would take a narrow RGB picture's padding for a fourth byte.
  const long b = first.IsEmpty() ? 0 : first.BytesPerPixel();
  // An empty picture arrives here as 0 and is refused too.
  if (b != 3 && b != 4) {
    VideoError(err, "Unsupported output bpp: %ld", b);
    return false;
  }
  if (frameRate <= 0 || w <= 0 || h <= 0) {
    VideoError(err, "Invalid output video size or frame rate: %dx%d at %g fps", w, h, double(frameRate));
    return false;
  }
  // Rows are padded to whole words: a 5-pixel RGB row of 15 bytes takes 16, so 4 such rows make a
  // 64-byte sample.
  const uint32_t sampleSize = uint32_t(BitmapStride(w, int(b))) * uint32_t(h);
  *out = AMVideoStructure{};
  AM_MEDIA_TYPE& t = out->type;
  t.majorType = kMediaTypeVideo;
  t.subtype = b == 3 ? kSubtypeRgb24 : kSubtypeRgb32;
  t.fixedSizeSamples = 1;
  t.temporalCompression = 0;
  t.sampleSize = sampleSize;
  t.formatType = kFormatVideoInfo;
  t.formatSize = sizeof(VIDEOINFOHEADER);
  // The type points into the same structure, so it is valid only while *out stays in place; a
  // member-wise copy would still refer to the original's header.
  t.format = reinterpret_cast<uint8_t*>(&out->format);
  VIDEOINFOHEADER& v = out->format;
  const double bitRate = double(frameRate) * 8.0 * double(sampleSize);
  // Clamped because converting a double beyond the range of uint32_t is undefined. 640x480 RGB24
  // at 30 fps gives 921600 x 8 x 30 = 221184000.
  v.bitRate = bitRate >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(bitRate);
  v.bitErrorRate = 0;
  // In units of 100 ns, fraction cut off: 25 fps gives 400000, 30 fps gives 333333.
  v.avgTimePerFrame = int64_t(10000000.0 / frameRate);
  v.bmiHeader.size = sizeof(BITMAPINFOHEADER);
  v.bmiHeader.width = w;
  v.bmiHeader.height = h;  // positive: rows bottom-up
  v.bmiHeader.planes = 1;
  v.bmiHeader.bitCount = uint16_t(8 * b);
  v.bmiHeader.compression = 0;
  v.bmiHeader.sizeImage = sampleSize;
  out->allocator = {1, int32_t(sampleSize), 1, 0};
  Log("Successfully built AMVideoStructure. Sample size is %ld\n", long(sampleSize));
  return true;
}

// Describes the sound as plain PCM. False means the format cannot be described, and *out is then
// left untouched; Open takes that as a reason to go on without sound.
bool BuildAMAudioStructure(AMAudioStructure* out, const WaveFormat& wave) {
  if (out == nullptr || wave.channels == 0 ||
      (wave.bitsPerSample != 8 && wave.bitsPerSample != 16 && wave.bitsPerSample != 24 && wave.bitsPerSample != 32))
    return false;
  *out = AMAudioStructure{};
  WAVEFORMATEX& f = out->format;
  f.formatTag = 1;
  f.channels = wave.channels;
  f.samplesPerSec = wave.samplesPerSec;
  f.avgBytesPerSec = wave.avgBytesPerSec;
  // Bytes for one sample of all channels together: 2 channels of 16 bits give 4. The same figure
  // serves as the media type's sample size below.
  f.blockAlign = uint16_t(wave.channels * wave.bitsPerSample / 8);
  f.bitsPerSample = wave.bitsPerSample;
  f.extraSize = 0;
  AM_MEDIA_TYPE& t = out->type;
  t.majorType = kMediaTypeAudio;
  t.subtype = kSubtypePcm;
  t.fixedSizeSamples = 1;
  t.temporalCompression = 0;
  t.sampleSize = f.blockAlign;
  t.formatType = kFormatWaveFormatEx;
  t.formatSize = sizeof(WAVEFORMATEX);
  // As with the video type, this points into *out, which must not move while the type is in use.
  t.format = reinterpret_cast<uint8_t*>(&out->format);
  out->allocator = {1, kAudioBufferBytes, 1, 0};
  return true;
}

std::string DescribeHResult(HRESULT hr) {
  std::string text = HResultText(hr);
  if (text.size() > 160) text.resize(160);
  char head[64];
  // The cast to unsigned prints a negative result as its usual eight hex digits, such as
  // 0x80004005.
  snprintf(head, sizeof head, "Error code = 0x%08X.\nDescription : ", unsigned(uint32_t(hr)));
  return std::string(head) + "\"" + text + "\"";
}

// Goes through VideoError, so the text reaches the log even when err is null.
void ReportHResult(char* err, const char* message, HRESULT hr) {
  VideoError(err, "%s: %s\n", message, DescribeHResult(hr).c_str());
}

// --- the binding ------------------------------------------------------------------

RavelinBinding::RavelinBinding() {
  if (!library_.Load(kLibraryName)) {
    Log("Error accessing encoder DLL.\n");
    Log("%s\n", library_.Error().c_str());
    return;
  }
  stop_ = Entry<Ravelin_StopFn>(library_, "Ravelin_Stop");
  if (stop_ == nullptr) Log("Error accessing encoder DLL.\n");
  free_ = Entry<Ravelin_FreeFn>(library_, "Ravelin_Free");
  start_ = Entry<Ravelin_StartFn>(library_, "Ravelin_Start");
  writeFrame_ = Entry<Ravelin_WriteFrameFn>(library_, "Ravelin_WriteFrame");
  showDialog_ = Entry<Ravelin_ShowCodecSelectionDialogFn>(library_, "Ravelin_ShowCodecSelectionDialog");
  init_ = Entry<Ravelin_InitFn>(library_, "Ravelin_Init");
  codecCount_ = Entry<Ravelin_GetNumberofCodecsFn>(library_, "Ravelin_GetNumberofCodecs");
  codecData_ = Entry<Ravelin_GetCodecDataFn>(library_, "Ravelin_GetCodecData");
  // A library without every entry is not used at all.
  if (!stop_ || !free_ || !start_ || !writeFrame_ || !showDialog_ || !init_ || !codecCount_ || !codecData_) {
    // Clearing init_ alone disables the binding: Open refuses without it, Close and Abandon return
    // at once, and writing video needs started_, which is set to 1 only at the end of Open.
    init_ = nullptr;
    return;
  }
  logHandler_ = g_log_set_handler("Ravelin", GLogLevelFlags(G_LOG_LEVEL_MASK), RouteLibraryLog, nullptr);
}

RavelinBinding::~RavelinBinding() {
  // The order matters: Close may still call stop_ and free_, which live in the library, and their
  // messages still find the log handler. The library goes last, when no call into it remains.
  Close();
  if (logHandler_ != 0) g_log_remove_handler("Ravelin", logHandler_);
  library_.Unload();
}

// Finds the codec for a configured name; the first match in the library's order wins. True with a
// null *codec means uncompressed output. A codec handed back is the caller's to release. Open must
// have set isWmv_ first, since it selects which list is searched.
bool RavelinBinding::CodecByName(const std::string& name, RavelinCodec** codec, char* err) {
  *codec = nullptr;
  if (strcasecmp(name.c_str(), "none") == 0) return true;
  int count = 0;
  // A list that cannot be counted is treated as empty, so a named codec then ends in the error
  // below, with "none" as the sole choice.
  if (RVL_FAILED(codecCount_(1, isWmv_, &count))) count = 0;
  if (name.empty()) {
    // What the dialog offers first: no compression for AVI, the first
    // Windows Media codec for WMV.
    if (isWmv_ && count > 0) codecData_(1, 1, 0, nullptr, codec);
    return true;
  }
  std::string names;
  for (int i = 0; i < count; ++i) {
    const char* listed = nullptr;
    // Only the name is asked for here; the codec itself is requested once an entry matches, so
    // passed-over entries leave nothing to release.
    if (RVL_FAILED(codecData_(1, isWmv_, unsigned(i), &listed, nullptr)) || listed == nullptr) continue;
    const AvWriterCodec entry = CodecFromListName(listed);
    if (AvCodecMatches(entry, name)) {
      const HRESULT hr = codecData_(1, isWmv_, unsigned(i), nullptr, codec);
      if (RVL_FAILED(hr)) {
        ReportHResult(err, "Video codec selection failed.", hr);
        return false;
      }
      return true;
    }
    // Gathers the choices for the error text, preferring the short element name. Entries "a" and
    // "b" give "a, b", and the message ends "none, a, b".
    names += (names.empty() ? "" : ", ") + (entry.element.empty() ? entry.name : entry.element);
  }
  VideoError(err, "There is no %s video codec '%s'. The codecs are: none%s%s", isWmv_ ? "WMV" : "AVI",
             name.c_str(), names.empty() ? "" : ", ", names.c_str());
  return false;
}

// Starts a new output, finishing one still open first. The steps build on each other: the file
// kind decides the codec list, and the media types and codec must exist before init_. False leaves
// started_ at 0, so WriteVideo refuses pictures.
bool RavelinBinding::Open(const char* name, const Image& first, float frameRate, char* err, const WaveFormat* wave) {
  Close();
  started_ = 0;
  if (init_ == nullptr) {
    VideoError(err, "The AV writer library (%s) could not be loaded: %s", DynLib::LinuxName(kLibraryName).c_str(),
               library_.Error().empty() ? "an entry point is missing" : library_.Error().c_str());
    return false;
  }
  isWmv_ = strstr(name, ".wmv") != nullptr || strstr(name, ".WMV") != nullptr;
  hasAudio_ = false;
  if (wave != nullptr) {
    // Sound that cannot be described does not fail the opening; hasAudio_ stays false and
    // WriteAudio drops the blocks.
    hasAudio_ = BuildAMAudioStructure(&audio_, *wave);
    if (!hasAudio_) Log("Unable to create AMAudioStructure. Proceeding without sound.\n");
  }
  if (!BuildAMVideoStructre(&video_, first, frameRate, err)) {
    Log("Unable to build AMVideoStructure. Dropping out.\n");
    return false;
  }
  sampleSize_ = int32_t(video_.type.sampleSize);
  width_ = first.Width();
  height_ = first.Height();
  timePerFrame_ = video_.format.avgTimePerFrame;
  // One buffer serves all pictures. The zero fill matters because ToBottomUpBgr writes just three
  // bytes per pixel, so row padding and any fourth byte keep this value.
  frame_.assign(size_t(sampleSize_), 0);
  Log("Creating video size: %ld, %ld\n", long(width_), long(height_));

  RavelinCodec* codec = nullptr;
  // No value means the user is asked through the library's dialog; a value, even an empty one, is
  // resolved by name without a dialog.
  const std::optional<std::string> chosen = Host().AvCodecChoice();
  if (!chosen) {
    const HRESULT hr = showDialog_(nullptr, 1, isWmv_, &codec);
    if (RVL_FAILED(hr)) {
      ReportHResult(err, "Video codec selection failed.", hr);
      return false;
    }
    // A cancelled dialog is no failure: the file is written uncompressed.
  } else if (!CodecByName(*chosen, &codec, err)) {
    return false;
  }
  // The media types are copied by the library; the codec is released here
  // whatever happens.
  HRESULT hr = init_(isWmv_, name, hasAudio_ ? &audio_.allocator : nullptr, hasAudio_ ? &audio_.type : nullptr,
                     nullptr, &video_.allocator, &video_.type, codec);
  if (codec != nullptr) codec->vtbl->Release(codec);
  if (RVL_FAILED(hr)) {
    ReportHResult(err,
                  "Video compression library initialisation failed. It may be the codec (audio or video) you have "
                  "selected is not compatible with the source.",
                  hr);
    return false;
  }
  // Set before start_ is tried, so that if starting fails a later Close or Abandon still calls
  // free_. Close then skips stop_, as started_ is still 0.
  initialised_ = true;
  hr = start_();
  if (RVL_FAILED(hr)) {
    ReportHResult(err,
                  "Failed to start Video compression library. It may be the codec (audio or video) you have selected "
                  "is not compatible with the source.",
                  hr);
    return false;
  }
  Log("Initialised output libraries successfully.\n");
  started_ = 1;
  return true;
}

// Needs room for stride x height bytes in out, with the stride at least one row of pixels long.
// Red and blue change places.
void RavelinBinding::ToBottomUpBgr(const Image& picture, int stride, int bytesPerPixel, uint8_t* out) {
  const int w = picture.Width(), h = picture.Height(), in = picture.BytesPerPixel();
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = picture.Row(y);
    // The top row lands last: with 4 rows and a stride of 16, row 0 goes to offset 48 and row 3 to
    // offset 0.
    uint8_t* d = out + size_t(h - 1 - y) * size_t(stride);
    // Source and target advance by their own pixel widths, so a 4-byte picture can fill a 3-byte
    // output and the reverse.
    for (int x = 0; x < w; ++x, s += in, d += bytesPerPixel) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  }
}

// Writes one picture shown from start to end, both in milliseconds. Pictures may differ in size or
// channel count from the one given to Open; they are fitted to the output.
bool RavelinBinding::WriteVideo(const Image& picture, int64_t start, int64_t end, char* err) {
  if (!started_) {
    VideoError(err, "Unable to write frame: the output is not open.");
    return false;
  }
  const Image* source = &picture;
  Image scaled;
  if (picture.Width() != width_ || picture.Height() != height_) {
    // Scaling works on a copy, since the caller's picture is const.
    if (!scaled.CopyFrom(picture) || !scaled.Scale(width_, height_, true)) {
      VideoError(err, "Unable to write frame: the picture could not be scaled to %dx%d.", width_, height_);
      return false;
    }
    source = &scaled;
  }
  // Taken from the format declared in Open, not from this picture, because the library expects
  // samples of sampleSize_ bytes throughout.
  const int bytesPerPixel = video_.format.bmiHeader.bitCount / 8;
  ToBottomUpBgr(*source, BitmapStride(width_, bytesPerPixel), bytesPerPixel, frame_.data());
  // Milliseconds become 100 ns units: 40 ms gives 400000, the frame duration stored for 25 fps.
  const int64_t from = start * 10000, to = end * 10000;
  const HRESULT hr = writeFrame_(RAVELIN_STREAM_VIDEO, frame_.data(), sampleSize_, &from, &to);
  if (RVL_FAILED(hr)) {
    ReportHResult(err, "Unable to write frame.", hr);
    return false;
  }
  return true;
}

// Hands over the block's bytes unconverted, so they must already be in the format Open was given.
// With no sound stream it answers true even when nothing is open.
bool RavelinBinding::WriteAudio(const AudioFrame& chunk, char* err) {
  // Without a sound stream the sound is dropped, not refused.
  if (!hasAudio_) return true;
  if (!started_) {
    VideoError(err, "Unable to write audio frame: the output is not open.");
    return false;
  }
  const int64_t from = chunk.startTime * 10000, to = chunk.endTime * 10000;
  const HRESULT hr = writeFrame_(RAVELIN_STREAM_AUDIO, chunk.data, chunk.used, &from, &to);
  if (RVL_FAILED(hr)) {
    ReportHResult(err,
                  "Unable to write audio frame, this probably indicates an error in the input file. Unable to "
                  "continue. Please try re-processing without the sound. ",
                  hr);
    return false;
  }
  return true;
}

// Finishes the output and frees the library's state. With nothing open it answers true, so
// repeated calls do no harm. False means that finishing or freeing failed.
bool RavelinBinding::Close() {
  if (init_ == nullptr || (!initialised_ && !started_)) return true;
  bool ok = true;
  if (started_) {
    const HRESULT hr = stop_();
    // A file the writer could not finish is a failed output, not a written one.
    if (RVL_FAILED(hr)) {
      Log("Unable to finish the output video: %s\n", DescribeHResult(hr).c_str());
      ok = false;
    }
    started_ = 0;
  }
  // Runs even after a failed stop_, so the library's state is released and another Open can
  // follow.
  const HRESULT hr = free_();
  initialised_ = false;
  return ok && RVL_SUCCEEDED(hr);
}

// Ends an output without stop_, so the library is never asked to finish the file, and the result
// of free_ is ignored. A Close afterwards finds nothing to do.
void RavelinBinding::Abandon() {
  if (init_ == nullptr || (!initialised_ && !started_)) return;
  started_ = 0;
  free_();
  initialised_ = false;
}

// --- codec lists ----------------------------------------------------------------------

bool AvCodecMatches(const AvWriterCodec& codec, const std::string& wanted) {
  // Either form is accepted, ignoring case: "x264enc" or the full "H264 (x264enc)" picks the same
  // entry.
  return strcasecmp(codec.element.c_str(), wanted.c_str()) == 0 || strcasecmp(codec.name.c_str(), wanted.c_str()) == 0;
}

// Loads the library for itself, so no binding is needed, and requires just the two codec calls. On
// an error, out is left empty, not holding its earlier contents.
Status ListAvWriterCodecs(bool video, bool windowsMedia, std::vector<AvWriterCodec>& out) {
  out.clear();
  DynLib lib;
  if (!lib.Load(kLibraryName))
    return Status::Error("the AV writer library (" + DynLib::LinuxName(kLibraryName) + ") cannot be loaded: " +
                         lib.Error());
  auto count = Entry<Ravelin_GetNumberofCodecsFn>(lib, "Ravelin_GetNumberofCodecs");
  auto data = Entry<Ravelin_GetCodecDataFn>(lib, "Ravelin_GetCodecData");
  if (count == nullptr || data == nullptr) return Status::Error("the AV writer library lacks its codec calls");
  int n = 0;
  const HRESULT hr = count(video, windowsMedia, &n);
  if (RVL_FAILED(hr)) return Status::Error("the AV writer cannot list its codecs: " + std::string(HResultText(hr)));
  for (int i = 0; i < n; ++i) {
    const char* name = nullptr;
    // Entries whose name cannot be read are left out, so a position in out need not equal the
    // library's own index.
    if (RVL_FAILED(data(video, windowsMedia, unsigned(i), &name, nullptr)) || name == nullptr) continue;
    out.push_back(CodecFromListName(name));
  }
  return Status::Ok();
}

}  // namespace vist
