// VidCompressorWebm: encoder type 2, WebM through the outside library
// Vireoenc (loaded by name when the output is created). The library encodes
// and muxes; this binding hands it blue-green-red pictures and 16-bit sound.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dynload.h"
#include "platform/safe_file.h"
#include "video/compressor.h"
#include "webm/vireoenc.h"

namespace vist {

// The library's entry points, looked up by name.
struct VireoencBinding {
  VireoCreateVideo CreateVideo = nullptr;
  VireoFreeVideo FreeVideo = nullptr;
  VireoAddImage AddImage = nullptr;
  VireoAddAudio AddAudio = nullptr;
  VireoEncGetErrorMessage GetErrorMessage = nullptr;

  bool Complete() const { return CreateVideo && FreeVideo && AddImage && AddAudio && GetErrorMessage; }
};

class VidCompressorWebm : public VideoEncoder {
 public:
  // Loads "Vireoenc.dll" ("No encoder library." when it cannot, and the
  // writer is then not ready).
  VidCompressorWebm();
  // Works through the given entry points instead (a stand-in library).
  explicit VidCompressorWebm(const VireoencBinding& binding);
  ~VidCompressorWebm() override;

  bool Open(const char* name, const Image& first, float rate, char* err, const WaveFormat* wave) override;
  bool WriteVideo(const Image& picture, int64_t start, int64_t end, char* err) override;
  bool WriteAudio(const AudioFrame& chunk, char* err) override;
  bool Close() override;
  void Abandon() override;
  std::string CloseFailure() const override { return closeFailure_; }

  // The video bit rate asked of the library for a picture size, in kilobits
  // per second: width x height / 75.
  static int32_t TargetBitRate(int width, int height);

  uint8_t ready = 0;
  void* handle = nullptr;  // the library's video, null when none
  float frameRate = 0;
  int32_t framesWritten = 0;
  int32_t bitsPerSample = 0;  // of the incoming sound; 0 = no sound
  std::vector<uint8_t> frameBuffer;
  int32_t width = 0, height = 0, bytesPerPixel = 3;

 private:
  // The library's last error (at most 512 characters).
  std::string LibraryError();

  DynLib library_;
  VireoencBinding api_;
  std::vector<uint8_t> pcm_;
  std::string closeFailure_;
  PendingFile output_;  // what the library writes, kept only by Close
};

}  // namespace vist
