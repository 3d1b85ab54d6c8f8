/*
 * Drives one output video through a VideoEncoder picked by type, pairing every written picture
 * with at most one chunk of sound. CreateOutputVideo resets the shared clocks, counters and FIFO
 * level and must come first. WriteOutputAudioFrame appends decoded sound to the FIFO. A chunk is
 * cut from it by whichever comes first after a picture: more sound, the next picture or the
 * closing call. lastWritten carries that turn-taking: 0 at the start, 2 after a picture, 1 after a
 * chunk. Sound arriving before the first picture therefore only queues.
 */
#include "video/compressor.h"

#include <cstring>

#include "image/image.h"
#include "platform/log.h"
#include "video/ffwriter.h"
#include "video/pcm.h"
#include "video/webmwriter.h"
#include "video/ravelin_binding.h"

namespace vist {

namespace {

// The encoder object for a type; none for a type this build lacks.
std::unique_ptr<VideoEncoder> MakeEncoder(int32_t type) {
  switch (type) {
    case ENCODER_DSHOW: return std::make_unique<RavelinBinding>();
    case ENCODER_WEBM: return std::make_unique<VidCompressorWebm>();
    case ENCODER_LOSSLESS_AVI:
    case ENCODER_MPEG4_AVI: return std::make_unique<VidCompressorFF>(type);
    default: return nullptr;
  }
}

// Relies on the EncoderType values being consecutive from ENCODER_DSHOW to ENCODER_MPEG4_AVI; a
// type added outside that range would be refused by every call.
bool ValidType(int32_t type) { return type >= ENCODER_DSHOW && type <= ENCODER_MPEG4_AVI; }

}  // namespace

// audioBuffer points into fifo_'s storage, so fifo_ must not be resized while the object lives.
VidCompressor::VidCompressor() : fifo_(kAudioBufferSize) { audioBuffer = fifo_.data(); }

VidCompressor::~VidCompressor() { ReleaseEncoders(); }

bool VidCompressor::CreateOutputVideo(const char* name, int32_t requested, const Image& first, float rate, char* err,
                                      const WaveFormat* wave) {
  // Comes before the type is stored, because releasing closes any earlier output and sets type
  // back to ENCODER_NONE.
  ReleaseEncoders();
  type = requested;
  waveFormat = WaveFormat{};
  if (wave != nullptr) {
    waveFormat = *wave;
    // Chunk sizes and durations both derive from the byte rate, so the computed value replaces a
    // given one that disagrees: 16 bits, 2 channels and 44100 samples make 2 * 2 * 44100 = 176400.
    const long computed = static_cast<long>(waveFormat.bitsPerSample / 8) * waveFormat.channels * waveFormat.samplesPerSec;
    if (computed != static_cast<long>(waveFormat.avgBytesPerSec)) {
      Log("Error in audio stream bytes per second. Calculated as %ld, but given as %ld.\n", computed,
          static_cast<long>(waveFormat.avgBytesPerSec));
      waveFormat.avgBytesPerSec = static_cast<uint32_t>(computed);
    }
  }
  videoTime = audioTime = 0;
  audioBuffered = audioRemainder = lastWritten = 0;
  videoFraction = audioFraction = 0;
  firstVideoStampSeen = audioStarted = 0;
  firstVideoStamp = firstAudioStamp = 0;
  frameRate = rate;
  frameDuration = rate > 0 ? 1000.0 / rate : 0;

  if (!ValidType(type) || rate <= 0) {
    VideoError(err, "Invalid encoder requested %d\n", type);
    return false;
  }
  encoder_ = MakeEncoder(type);
  if (encoder_ == nullptr) {
    VideoError(err, "Encoder type %d is not available in this build.\n", type);
    return false;
  }
  return encoder_->Open(name, first, rate, err, HasAudio() ? &waveFormat : nullptr);
}

// Cuts whole sample blocks and carries the odd bytes to the next call. With 176400 bytes per
// second, 4-byte blocks and a rate of 29.97, the quotient is 5885: 5884 bytes go out and 1 is
// carried. The carry grows to 2 and 3, and the fourth call returns 5888.
int32_t VidCompressor::NextChunkSize() {
  const int32_t n = static_cast<int32_t>(waveFormat.avgBytesPerSec / frameRate) + audioRemainder;
  const int32_t block = (waveFormat.bitsPerSample / 8) * waveFormat.channels;
  audioRemainder = block > 0 ? n % block : 0;
  return n - audioRemainder;
}

std::vector<uint8_t> VidCompressor::GrabAudioBytes(int32_t count) {
  std::vector<uint8_t> out(count > 0 ? count : 0, 0);
  // Until a stamped block has arrived, the caller gets zeros and the FIFO is left untouched.
  if (!audioStarted) {
    Log("***Using audio without timestamps. VidCompressor::GrabAudioBytes.\n");
    return out;
  }
  int32_t take = static_cast<int32_t>(out.size());
  if (audioBuffered < take) {
    Log("*** Buffer underflow. VidCompressor::GrabAudioBytes.\n");
    // Capping the take keeps the memmove length from going negative; the rest of the block stays
    // zero.
    take = audioBuffered;
  }
  memcpy(out.data(), audioBuffer, static_cast<size_t>(take));
  memmove(audioBuffer, audioBuffer + take, static_cast<size_t>(audioBuffered - take));
  audioBuffered -= take;
  return out;
}

bool VidCompressor::WriteAudioChunk(char* err) {
  const int32_t chunk = NextChunkSize();
  std::vector<uint8_t> data = GrabAudioBytes(chunk);
  Log("Writing audio frame of size %ld.\n", static_cast<long>(chunk));
  const double d = static_cast<double>(chunk) / waveFormat.avgBytesPerSec * 1000.0;
  AudioFrame frame;
  // The frame only borrows these bytes, which are freed when this method returns.
  frame.data = data.data();
  frame.capacity = frame.used = chunk;
  frame.startTime = audioTime;
  frame.endTime = audioTime + static_cast<int64_t>(d);
  frame.startValid = frame.endValid = 1;
  frame.consumed = 0;
  if (!ValidType(type) || encoder_ == nullptr) {
    VideoError(err, "Encoder type not initialised (%d). WriteOutputAudioFrame.", type);
    return false;
  }
  if (!encoder_->WriteAudio(frame, err)) return false;
  // Clears the turn, so further sound queues until another picture is written.
  lastWritten = 1;
  audioTime += static_cast<int64_t>(d);
  audioFraction += d - static_cast<int64_t>(d);
  if (audioFraction >= 1.0) {
    audioTime += 1;
    audioFraction -= 1.0;
  }
  return true;
}

// Queues a block whole or refuses it whole. The first one must carry a valid start time, which is
// recorded even if the block then proves empty.
bool VidCompressor::WriteOutputAudioFrame(const AudioFrame* block, char* err) {
  if (block == nullptr) {
    VideoError(err, "***Error NULL pointer provided for audioFrameGrabber. Encoder::WriteOutputAudioFrame.\n");
    return false;
  }
  if (!audioStarted) {
    if (block->startValid != 1) {
      Log("First audio sample arrived without valid timestamp.\n");
      return false;
    }
    firstAudioStamp = block->startTime;
    audioStarted = 1;
  }
  if (block->used <= 0 || block->data == nullptr) {
    Log("Empty audio frame passed in for encoding. Discarding.\n");
    return false;
  }
  // The sum is widened to 64 bits so it cannot wrap, and the FIFO holds at most kAudioBufferSize -
  // 1 bytes.
  if (static_cast<int64_t>(audioBuffered) + block->used >= kAudioBufferSize) {
    VideoError(err, "Audio buffer overflow. Attempting to write %ld bytes.\n", static_cast<long>(block->used));
    return false;
  }
  memcpy(audioBuffer + audioBuffered, block->data, static_cast<size_t>(block->used));
  audioBuffered += block->used;
  if (HasAudio() && lastWritten == 2) return WriteAudioChunk(err);
  return true;
}

bool VidCompressor::WriteOutputFrame(const int64_t* sourceTime, char* err, const Image& picture) {
  if (sourceTime != nullptr && !firstVideoStampSeen) {
    firstVideoStamp = *sourceTime;
    firstVideoStampSeen = 1;
  }
  // The previous picture's chunk goes out before this picture if no sound block has triggered it
  // yet.
  if (HasAudio() && lastWritten == 2) WriteAudioChunk(err);
  Log("Writing video frame.\n");
  if (!ValidType(type) || encoder_ == nullptr) {
    VideoError(err, "Encoder type not initialised (%d). WriteOutputFrame.", type);
    return false;
  }
  if (!encoder_->WriteVideo(picture, videoTime, videoTime + static_cast<int64_t>(frameDuration), err)) return false;
  // The clock advances in whole milliseconds and saves up the fractions. At 24 pictures per second
  // a frame lasts 41.67 ms, so pictures start at 0, 41 and 83: the second fraction brings the sum
  // to 1.33 and adds one.
  videoTime += static_cast<int64_t>(frameDuration);
  videoFraction += frameDuration - static_cast<int64_t>(frameDuration);
  if (videoFraction >= 1.0) {
    videoTime += 1;
    videoFraction -= 1.0;
  }
  lastWritten = 2;
  return true;
}

bool VidCompressor::CloseOutputVideo(int32_t which, char* failure) {
  if (!ValidType(which)) {
    Log("Encoder type not initialised. CloseOutputVideo.");
    return false;
  }
  if (encoder_ == nullptr) {
    if (which == ENCODER_WEBM) Log("Asked to close file when object doesn't exist.\n");
    return false;
  }
  // The last frame's chunk is otherwise cut only when sound or another
  // frame follows it: when the source's sound arrived before its last
  // picture, the file would end a frame's worth of sound short. Cut it now
  // (silence where the FIFO runs short), so the sound lasts as long as the
  // pictures.
  char err[kVideoErrorSize] = {};
  if (HasAudio() && lastWritten == 2 && !WriteAudioChunk(err)) Log("%s", err);
  if (encoder_->Close()) return true;
  // The reason is read after Close and while the encoder still exists; the object stays until
  // ReleaseEncoders.
  const std::string why = encoder_->CloseFailure();
  VideoError(failure, "%s", why.empty() ? "Unable to finish the output video." : why.c_str());
  return false;
}

void VidCompressor::AbandonOutputVideo() {
  if (encoder_ != nullptr) encoder_->Abandon();
}

// Also runs after CloseOutputVideo or AbandonOutputVideo, which keep the encoder, so an encoder's
// Close has to tolerate being called again.
void VidCompressor::ReleaseEncoders() {
  if (encoder_ != nullptr) encoder_->Close();
  encoder_.reset();
  type = ENCODER_NONE;
}

}  // namespace vist
