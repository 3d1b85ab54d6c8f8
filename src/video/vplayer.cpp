/*
 * Puts three decoders behind one player and lets `active` say which of them is in use. OpenFile
 * closes the previous file, picks a decoder, and may move on to FFmpeg; after that the forwarding
 * calls reach the choice through Active(). With no decoder chosen they do nothing or return false,
 * null or SAMPLE_NONE. GetVPlayerProps copies the decoder's current values into the player itself,
 * which is also the property record it returns.
 */
#include "video/vplayer.h"

#include <glib.h>
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/log.h"
#include "video/gstplayer.h"
#include "video/pcm.h"

namespace vist {

namespace {

// Compares the last four letters without regard to case and does not ask for a dot, so "clip.WEBM"
// and "mywebm" both match. The length test keeps the pointer from landing before the start of a
// shorter name.
bool EndsWithWebm(const char* name) {
  const size_t n = strlen(name);
  return n >= 4 && strncasecmp(name + n - 4, "webm", 4) == 0;
}

// `dst` must hold 1000 bytes, the size of the text fields in VPlayerProps. Longer text is cut to
// 999 characters and always terminated.
void CopyText(char* dst, const char* src) { snprintf(dst, 1000, "%s", src); }

}  // namespace

vPlayer::vPlayer(int slot, std::shared_ptr<DeliveryCounters> counters) {
  instance = slot;
  if (instance > 1) Log("Invalid video requested (%ld).\n", static_cast<long>(instance));
  else Log("Created vPlayer instance %d\n", instance);
  // For another instance number `dshow` stays null, and OpenFile then goes on to FFmpeg.
  if (instance == 0 || instance == 1) dshow = new dshowVideo(instance, std::move(counters));
  else Log("Run out of dshowVideo instances.\n");
  ffmpeg = new vidPlayFF();
  webm = new vidPlayWebm();
}

vPlayer::~vPlayer() {
  // Has to come before the deletes, because Close works through the decoder that `active` points
  // to.
  Close();
  delete ffmpeg;
  delete webm;
  delete dshow;
}

vidPlayClass* vPlayer::Active() const {
  switch (active) {
    case PLAYER_WEBM: return webm;
    case PLAYER_DSHOW: return dshow;
    case PLAYER_FFMPEG: return ffmpeg;
    default: return nullptr;
  }
}

bool vPlayer::OpenFile(const char* name, const OpenOptions& options, int32_t& lengthOut, char* err) {
  // Tested before anything is closed, so a bad name leaves the current video open.
  if (name == nullptr || !g_utf8_validate(name, -1, nullptr)) {
    VideoError(err, "Unable to generate utf string.\n");
    return false;
  }
  Log("UTF-16 filename: %s\n", name);
  // Must happen while `active` still names the old decoder; once it changes, Close would reach the
  // wrong one and leave the old file open.
  if (active != PLAYER_NONE) Close();

  // The first rule that matches wins: DVD, the caller's preference, the name, the settings, then
  // the default. With the system decoder disabled, "a.webm" still goes to the WebM decoder, but a
  // preference for FFmpeg overrides its name.
  if (options.dvd) {
    Log("Selecting dshow player for DVD.\n");
    active = PLAYER_DSHOW;
  } else if (preferred == PLAYER_WEBM || preferred == PLAYER_FFMPEG || preferred == PLAYER_DSHOW) {
    Log("Using the decoder asked for (%d).\n", static_cast<int>(preferred));
    active = preferred;
  } else if (EndsWithWebm(name)) {
    Log("Selecting WebM player for WebM extension.\n");
    active = PLAYER_WEBM;
  } else if (settings.systemDecoderDisabled) {
    Log("DShow disabled, using FFMPEG.\n");
    active = PLAYER_FFMPEG;
  } else {
    Log("Selecting Dshow player by default.\n");
    active = PLAYER_DSHOW;
  }

  switch (active) {
    case PLAYER_WEBM:
      // FFmpeg steps in only when the library is missing. If the WebM decoder is there and fails
      // to open the file, its error is the final answer.
      if (webm != nullptr && webm->Available()) return webm->Open(name, lengthOut, options, err);
      // No WebM decoder library: FFmpeg reads WebM as well.
      Log("WebM player not available, using FFMPEG.\n");
      active = PLAYER_FFMPEG;
      return ffmpeg->Open(name, lengthOut, options, err);
    case PLAYER_FFMPEG:
      return ffmpeg->Open(name, lengthOut, options, err);
    case PLAYER_DSHOW:
      // Unlike the WebM case, any failed open here leads to a second try with FFmpeg.
      if (dshow != nullptr && dshow->Open(name, lengthOut, options, err)) return true;
      // Logged only: the person sees FFmpeg's answer, never the framework's.
      Log("DShow player didn't work, falling back to FFMPEG.\n");
      if (err != nullptr) err[0] = '\0';
      // Set before the open and kept if that fails too, so a non-null Active() does not mean that
      // a file is open; IsOpen tests the decoder's own flag for that.
      active = PLAYER_FFMPEG;
      return ffmpeg->Open(name, lengthOut, options, err);
    default:
      VideoError(err, "Invalid player selected.\n");
      return false;
  }
}

void vPlayer::Close() {
  // Active() is null when nothing is in use, so closing twice does no harm.
  if (vidPlayClass* d = Active()) d->Close();
  active = PLAYER_NONE;
}

bool vPlayer::IsOpen() const {
  const vidPlayClass* d = Active();
  return d != nullptr && d->isOpen;
}

// The reference returned is this player's own record, which the next call overwrites; copy it to
// keep the values.
VPlayerProps& vPlayer::GetVPlayerProps() {
  vidPlayClass* d = Active();
  if (d == nullptr) {
    Log("Error in GetVPlayerProps(), no video player configured.\n");
    // Without a decoder the record keeps what the last refresh left in it.
    return *this;
  }
  WaveFormat wf;
  // The WebM decoder answers a zeroed format for a file without sound, so rate, bits and channels
  // then read 0.
  d->GetAudioFormat(wf);
  hasAudio = d->hasAudio;
  frameRate = d->frameRate;
  lengthFrames = d->lengthFrames;
  stereoFormat = d->stereoFormat;
  sampleRate = static_cast<float>(wf.samplesPerSec);
  bitsPerSample = wf.bitsPerSample;
  channels = wf.channels;
  // Only the FFmpeg case below fills this in, so without the reset a message from an earlier file
  // would remain.
  soundProblem[0] = '\0';
  switch (active) {
    case PLAYER_WEBM:
      CopyText(videoCodec, "vp8");
      CopyText(audioCodec, "vorbis");
      break;
    case PLAYER_FFMPEG:
      CopyText(videoCodec, ffmpeg->VideoCodecName().c_str());
      CopyText(audioCodec, ffmpeg->AudioCodecName().c_str());
      CopyText(soundProblem, ffmpeg->SoundProblem().c_str());
      break;
    default:  // the media-framework decoder reports its own graph
      // `dshow` cannot be null here: OpenFile leaves PLAYER_DSHOW active only after that decoder
      // has opened the file.
      Log("UTF16 filename input: %s\n", dshow->FilterNames().c_str());
      Log("UTF8 filename output: %s\n", dshow->FilterNames().c_str());
      CopyText(videoCodec, dshow->FilterNames().c_str());
      CopyText(audioCodec, "see video");
      break;
  }
  return *this;
}

int vPlayer::WaitForNextSample(bool* audioAvailable, bool* videoAvailable) {
  vidPlayClass* d = Active();
  // Callers treat SAMPLE_NONE as the end of the video, so a player without a decoder ends their
  // loops.
  return d != nullptr ? d->WaitForNextSample(audioAvailable, videoAvailable) : SAMPLE_NONE;
}

bool vPlayer::GetNextFrame(VideoFrame& out) {
  vidPlayClass* d = Active();
  return d != nullptr && d->GetNextFrame(out);
}

bool vPlayer::GetAudioFrame(AudioFrame** out) {
  vidPlayClass* d = Active();
  return d != nullptr && d->GetAudioFrame(out);
}

WaveFormat* vPlayer::GetAudioFormat(WaveFormat& format) {
  vidPlayClass* d = Active();
  // On null, `format` has not been written.
  return d != nullptr ? &d->GetAudioFormat(format) : nullptr;
}

bool vPlayer::Seek(int64_t frame) {
  vidPlayClass* d = Active();
  return d != nullptr && d->Seek(frame);
}

bool vPlayer::PlayNextFrame(VideoFrame** out, int32_t& advanced) {
  vidPlayClass* d = Active();
  return d != nullptr && d->PlayNextFrame(out, advanced);
}

bool vPlayer::Start() {
  vidPlayClass* d = Active();
  return d != nullptr && d->Start();
}

bool vPlayer::Stop() {
  vidPlayClass* d = Active();
  return d != nullptr && d->Stop();
}

void vPlayer::MarkVideoFrameUsed() {
  // Sets the flag on the decoder's own frame, not on the copy that GetNextFrame handed out.
  if (vidPlayClass* d = Active()) d->video.consumed = 1;
}

void vPlayer::MarkAudioFrameUsed() {
  if (vidPlayClass* d = Active()) {
    d->audio.consumed = 1;
    // Clearing the byte count as well makes the block read as empty, not just as already taken.
    d->audio.used = 0;
  }
}

void vPlayer::SetPlayback(std::function<uint32_t()> clockMs, std::function<void(int)> sleepMs, SoundDevice* device) {
  // Empty functions are replaced before they are handed on, so both decoders can call them without
  // a test. The clock is cut to 32 bits and wraps after about 49.7 days of milliseconds.
  if (!clockMs) clockMs = [] { return static_cast<uint32_t>(NowMs()); };
  if (!sleepMs) sleepMs = [](int ms) { SleepMs(ms); };
  // The casts give both pointers one type, which the braced list needs. The media-framework
  // decoder is not in the list and takes none of these settings.
  for (vidPlaySDL* d : {static_cast<vidPlaySDL*>(ffmpeg), static_cast<vidPlaySDL*>(webm)}) {
    if (d == nullptr) continue;
    d->clockMs = clockMs;
    d->sleepMs = sleepMs;
    d->device = device;
  }
}

}  // namespace vist
