// Vireoenc: the WebM encoder library the program loads by name
// ("Vireoenc.dll", libvireoenc.so here). A flat C interface over FFmpeg that
// writes VP8 pictures and Vorbis sound into a WebM file.
//
// Every call answers 0 on success and a non-zero code on failure; the
// failure's text is then available from GetErrorMessage on the same thread.
// The file is written beside its name under a temporary name and takes its
// name only when FreeVideo has finished it, so an existing file is replaced
// whole or not at all.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  VIREOENC_OK = 0,
  VIREOENC_BAD_ARGUMENT = 1,   // a null handle or pointer, a size out of range
  VIREOENC_CREATE_FAILED = 2,  // no encoder, or the file cannot be made
  VIREOENC_ENCODE_FAILED = 3,
  VIREOENC_WRITE_FAILED = 4,
  VIREOENC_NO_MEMORY = 5,
};

// Creates the file `fileName` (UTF-8) for pictures of width x height at
// `frameRate`, handed over with `bytesPerPixel` (3 or 4) bytes per pixel;
// `bitRate` is the video target in kilobits per second. `channels` 0 makes
// a file without sound; otherwise sound comes at `samplesPerSecond`.
typedef int (*VireoCreateVideo)(void** handle, const char* fileName, int32_t width, int32_t height, float frameRate,
                                int32_t bytesPerPixel, int32_t bitRate, int32_t channels, int32_t samplesPerSecond);
// Finishes the file, gives it its name and releases the handle (also after
// a failure). Answers whether the file was finished.
typedef int (*VireoFreeVideo)(void* handle);
// One picture: `height` rows of `width` pixels, blue-green-red (a fourth
// byte ignored), top-down, no padding; `startMs` is its time. Times that do
// not increase are moved on to the next frame.
typedef int (*VireoAddImage)(void* handle, const uint8_t* buffer, uint32_t startMs);
// Sound: `bytes` bytes of interleaved signed 16-bit samples, continuing the
// sound before it; the first block's `startMs` places the sound's start.
typedef int (*VireoAddAudio)(void* handle, const uint8_t* pcm, int32_t bytes, uint32_t startMs);
// As Vireodec's: the last failure's text on this thread (UTF-8).
typedef int (*VireoEncGetErrorMessage)(char* buffer, int32_t* length);

#ifdef __cplusplus
}
#endif
