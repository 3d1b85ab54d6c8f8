// Vireodec: the WebM decoder library the program loads by name
// ("Vireodec.dll", libvireodec.so here). A flat C interface over FFmpeg that
// demuxes a WebM file and decodes its pictures (RGB) and its sound (16-bit
// PCM) on request, each stream pulled on its own.
//
// Every call answers 0 on success and a non-zero code on failure; the
// failure's text is then available from GetErrorMessage on the same thread.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// What OpenVideo tells about the file, in this order.
typedef struct VireoStreamInfo {
  int32_t width;          // pixels
  int32_t height;         // pixels
  float frameRate;        // frames per second
  int32_t audioChannels;  // 0 without sound
  float audioSampleRate;  // samples per second, 0 without sound
  float duration;         // seconds of pictures
} VireoStreamInfo;

// The codes the calls answer.
enum {
  VIREO_OK = 0,
  VIREO_BAD_ARGUMENT = 1,  // a null handle or pointer, a negative size
  VIREO_OPEN_FAILED = 2,   // the file cannot be read, or holds no pictures
  VIREO_DECODE_FAILED = 3,
  VIREO_BUFFER_TOO_SMALL = 4,
  VIREO_SEEK_FAILED = 5,
  VIREO_NO_MEMORY = 6,
};

// SeekToFrame / SeekToTime flags: land on a key frame at or before the
// request (the only way the library seeks; 0 is taken as 1).
#define VIREO_SEEK_KEY_BEFORE 1

// Opens `fileName` (UTF-8). On success *handle is the open file and *info is
// filled; on failure *handle is null.
typedef int (*VireoOpenVideo)(void** handle, const char* fileName, VireoStreamInfo* info);
// Releases the open file. A null handle is accepted.
typedef int (*VireoFreeVideo)(void* handle);
// The next picture, after skipping *skipMs milliseconds of pictures: 24-bit
// RGB rows, top-down, width x height x 3 bytes. *bytes is the capacity on
// entry and the bytes written on return; 0 written means the pictures have
// ended. Pictures come on a constant-rate time line: picture k is the one
// on show at k / frameRate seconds after the first picture.
typedef int (*VireoGrabVideoFrame)(void* handle, uint8_t* buffer, int32_t* bytes, float* skipMs);
// The next sound, after skipping *skipMs milliseconds of it: interleaved
// signed 16-bit samples at the stream's rate and channel count, as much as
// fits in *bytes (whole sample frames) or as the sound has left. *bytes is
// the capacity on entry and the bytes written on return; 0 written means the
// sound has ended. A capacity of 0 only skips. Sound is placed by its time
// stamps on the pictures' time line: its first sample is the one heard with
// the first picture, gaps are filled with silence.
typedef int (*VireoGrabAudioData)(void* handle, uint8_t* buffer, int32_t* bytes, float* skipMs);
// Milliseconds from the first picture to the picture last returned.
typedef int (*VireoGetPlayTime)(void* handle, int64_t* timeMs);
// Index of the picture last returned (-1 before the first).
typedef int (*VireoGetFrameIndex)(void* handle, int64_t* index);
// Moves to a key frame at or before `timeMs`; *reachedMs is where the next
// picture starts.
typedef int (*VireoSeekToTime)(void* handle, int64_t timeMs, int32_t flags, int64_t* reachedMs);
// Moves to a key frame at or before picture `frame`, where it can; *reached
// is the index of the picture the next GrabVideoFrame returns. The sound
// continues from that picture's time.
typedef int (*VireoSeekToFrame)(void* handle, int64_t frame, int32_t flags, int64_t* reached);
// With discard 1 the sound is dropped as it is read; with 0 it is kept for
// GrabAudioData (the default).
typedef int (*VireoSetDiscardAudio)(void* handle, int32_t discard);
typedef int (*VireoGetDiscardAudio)(void* handle, int32_t* discard);
// The last failure's text on this thread (UTF-8). With a null buffer,
// *length becomes the bytes needed including the terminating zero; with a
// buffer of *length bytes, the text is copied (cut on a character boundary
// where it does not fit) and *length becomes the bytes written, without the
// zero.
typedef int (*VireoGetErrorMessage)(char* buffer, int32_t* length);

#ifdef __cplusplus
}
#endif
