/*
 * Encodes pictures and 16-bit sound into a WebM file through function pointers bound from a
 * library loaded at run time. Open fixes the picture size, the pixel layout and the sound format,
 * and has the library write to a pending file. WriteVideo and WriteAudio then convert each input
 * into a reusable buffer and hand it on with its start time. Close ends the library's video and
 * commits the pending file under its target name, while Abandon ends it and discards the file. A
 * null handle means no video is open, and the write and finish calls test for it.
 */
#include "video/webmwriter.h"

#include <algorithm>
#include <cstring>

#include "image/image.h"
#include "platform/log.h"
#include "video/pcm.h"

namespace vist {

namespace {

// The library's error text is taken up to this many characters.
constexpr int32_t kErrorCharacters = 512;

template <typename T>
void Bind(const DynLib& lib, const char* name, T& entry) {
  entry = reinterpret_cast<T>(lib.Symbol(name));
}

}  // namespace

VidCompressorWebm::VidCompressorWebm() {
  if (!library_.Load("Vireoenc.dll")) {
    Log("No encoder library. (%s)\n", library_.Error().c_str());
    return;
  }
  Bind(library_, "CreateVideo", api_.CreateVideo);
  Bind(library_, "FreeVideo", api_.FreeVideo);
  Bind(library_, "AddImage", api_.AddImage);
  Bind(library_, "AddAudio", api_.AddAudio);
  Bind(library_, "GetErrorMessage", api_.GetErrorMessage);
  if (!api_.Complete()) {
    Log("No encoder library. (%s lacks entry points)\n", DynLib::LinuxName("Vireoenc.dll").c_str());
    // The pointers are cleared before the library is unloaded, since they would otherwise point
    // into unmapped code. Close and LibraryError test their pointer for null and so stay usable.
    api_ = VireoencBinding{};
    library_.Unload();
    return;
  }
  ready = 1;
}

VidCompressorWebm::VidCompressorWebm(const VireoencBinding& binding) : api_(binding) {
  ready = api_.Complete() ? 1 : 0;
}

// Destruction finishes and keeps a video still open, as Close does. To drop it, call Abandon
// first.
VidCompressorWebm::~VidCompressorWebm() { Close(); }

// The factor lies slightly above 1/75, so cutting off the fraction does not lose a unit: 640 x 480
// is 307200, which gives 4096.0002 and so 4096.
int32_t VidCompressorWebm::TargetBitRate(int w, int h) { return static_cast<int32_t>(w * h * 0.013333334); }

std::string VidCompressorWebm::LibraryError() {
  char text[kErrorCharacters * 4 + 1] = {};  // a character is up to four bytes of UTF-8
  int32_t length = sizeof text;
  if (api_.GetErrorMessage == nullptr || api_.GetErrorMessage(text, &length) != 0) return "unknown error";
  text[sizeof text - 1] = '\0';
  // At most 512 characters: count UTF-8 lead bytes.
  int characters = 0;
  size_t cut = 0;
  // Continuation bytes (10xxxxxx) are not counted. The loop stops on the lead byte of character
  // 513, before including it, so the cut never splits a character.
  for (; text[cut] != '\0'; ++cut) {
    if ((static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80 && ++characters > kErrorCharacters) break;
  }
  return std::string(text, cut);
}

bool VidCompressorWebm::Open(const char* name, const Image& first, float rate, char* err, const WaveFormat* wave) {
  if (!ready) {
    VideoError(err, "Vireoenc is not ready.");
    return false;
  }
  // A video still open is finished here, before the fields that describe it are overwritten.
  Close();
  int channels = 0, sampleRate = 0;
  if (wave != nullptr && wave->channels > 0) {
    channels = wave->channels;
    sampleRate = static_cast<int>(wave->samplesPerSec);
    bitsPerSample = wave->bitsPerSample;
  } else {
    Log("No audio header.\n");
    // Zero marks a video without sound, and WriteAudio then refuses every block.
    bitsPerSample = 0;
  }
  frameRate = rate;
  framesWritten = 0;
  width = first.Width();
  height = first.Height();
  // The picture's own channel count: its row stride over its width would
  // take the padding of a narrow picture's rows for a fourth byte.
  bytesPerPixel = first.BytesPerPixel();
  const int32_t bitRate = TargetBitRate(width, height);
  if (first.IsEmpty()) {
    VideoError(err, "Could not create output video: %s.\n", "there is no picture");
    return false;
  }
  // Rows are packed without padding, width x bytesPerPixel bytes each; WriteVideo computes its row
  // offsets the same way.
  frameBuffer.assign(static_cast<size_t>(width) * bytesPerPixel * height, 0);
  Log("Attempting to create output video created successfully. %ldx%ldx%d at %f fps. Audio channels %d at %d Hz\n",
      static_cast<long>(width), static_cast<long>(height), bytesPerPixel, static_cast<double>(rate), channels,
      sampleRate);
  Log("UTF-16 filename: %s\n", name);
  int rc;
  try {
    // The library finishes its file under the name it is given; that name is
    // our own temporary, renamed over the target only by a Close that keeps it.
    const Status begun = output_.Begin(name);
    if (!begun) {
      VideoError(err, "Could not create output video: %s.\n", begun.reason().c_str());
      return false;
    }
    rc = api_.CreateVideo(&handle, output_.Path().c_str(), width, height, rate, bytesPerPixel, bitRate, channels,
                          sampleRate);
  } catch (...) {
    Log("Exception opening video.\n");
    handle = nullptr;
    output_.Discard();
    return false;
  }
  if (rc != 0 || handle == nullptr) {
    handle = nullptr;
    output_.Discard();
    VideoError(err, "Could not create output video: %s.\n", LibraryError().c_str());
    return false;
  }
  Log("Output video created successfully.\n");
  return true;
}

// The end time is ignored: the library receives the start alone, narrowed to 32 bits.
bool VidCompressorWebm::WriteVideo(const Image& input, int64_t start, int64_t, char* err) {
  if (handle == nullptr || input.IsEmpty()) return false;
  const Image* picture = &input;
  Image scaled;
  if (input.Width() != width || input.Height() != height) {
    // Nearest neighbour: a later picture of another size keeps its pixels.
    if (!scaled.CopyFrom(input) || !scaled.Scale(width, height, true)) return false;
    picture = &scaled;
  }
  const int from = picture->BytesPerPixel();
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = picture->Row(y);
    uint8_t* out = frameBuffer.data() + static_cast<size_t>(y) * width * bytesPerPixel;
    // The two pointers step separately because a later picture may have another channel count than
    // the first. Bytes 0 and 2 trade places, so a pixel 10, 20, 30 is stored as 30, 20, 10.
    for (int x = 0; x < width; ++x, in += from, out += bytesPerPixel) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  }
  const int rc = api_.AddImage(handle, frameBuffer.data(), static_cast<uint32_t>(start));
  ++framesWritten;
  if (rc != 0) VideoError(err, "Could not write a video frame: %s.\n", LibraryError().c_str());
  return rc == 0;
}

bool VidCompressorWebm::WriteAudio(const AudioFrame& chunk, char* err) {
  if (bitsPerSample == 0) {
    Log("Got an audio frame for video without sound. Discarding. VidCompressorWebm::WriteOutputAudioFrame()\n");
    return false;
  }
  // An empty block counts as success and never reaches the library.
  if (chunk.used == 0) {
    Log("Got an empty audio frame. VidCompressorWebm::WriteOutputAudioFrame()\n");
    return true;
  }
  if (handle == nullptr || chunk.data == nullptr || chunk.used < 0) return false;
  ConvertTo16Bit(chunk.data, chunk.used, bitsPerSample, pcm_);
  if (api_.AddAudio(handle, pcm_.data(), static_cast<int32_t>(pcm_.size()), static_cast<uint32_t>(chunk.startTime)) !=
      0) {
    Log("Error writing output audio bytes.\n");
    VideoError(err, "Could not write the sound: %s.\n", LibraryError().c_str());
    return false;
  }
  return true;
}

bool VidCompressorWebm::Close() {
  if (handle == nullptr || api_.FreeVideo == nullptr) return true;
  // The library's video must be ended before Commit, because this call completes the file that
  // Commit renames. The handle is cleared whatever the result, so a second Close does nothing and
  // returns true.
  const int rc = api_.FreeVideo(handle);
  handle = nullptr;
  closeFailure_.clear();
  if (rc == 0) {
    const Status kept = output_.Commit();
    if (kept) return true;
    closeFailure_ = "Could not finish the output video: Unable to finish " + output_.Target() + ": " + kept.reason() + ".";
  } else {
    output_.Discard();
    closeFailure_ = "Could not finish the output video: " + LibraryError() + ".";
  }
  Log("%s\n", closeFailure_.c_str());
  return false;
}

void VidCompressorWebm::Abandon() {
  if (handle != nullptr && api_.FreeVideo != nullptr) api_.FreeVideo(handle);
  handle = nullptr;
  output_.Discard();
}

}  // namespace vist
