/* Ravelin: writes an AVI or a Windows Media (ASF/WMV) file from raw video
 * frames and PCM sound handed to it by the caller.
 *
 * One output job per process; the calls are not re-entrant and come from
 * one thread. For one file:
 *
 *   [Ravelin_ShowCodecSelectionDialog or the two codec-list calls]
 *   Ravelin_Init -> Ravelin_Start -> Ravelin_WriteFrame ... -> Ravelin_Stop -> Ravelin_Free
 *
 * Every call answers an HRESULT (platform/media_types.h): negative is a
 * failure, 0 success, 1 success with nothing done. Text is UTF-8. Times are
 * in 100-ns units. Diagnostics go to the GLib log under the domain
 * "Ravelin"; a program may route them into its own log. */
#ifndef RAVELIN_RAVELIN_H
#define RAVELIN_RAVELIN_H

#include "platform/media_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(RAVELIN_BUILDING)
#define RAVELIN_API __attribute__((visibility("default")))
#else
#define RAVELIN_API
#endif

/* A codec object: an external compressor for AVI files, or a Windows Media
 * codec format. Reference counted; whoever receives one from the library owns
 * one reference and gives it back with Release. */
typedef struct RavelinCodec RavelinCodec;
typedef struct RavelinCodecVtbl {
  uint32_t (*AddRef)(RavelinCodec* self);
  uint32_t (*Release)(RavelinCodec* self);
} RavelinCodecVtbl;
struct RavelinCodec {
  const RavelinCodecVtbl* vtbl;
};

/* Stream numbers of Ravelin_WriteFrame. */
#define RAVELIN_STREAM_AUDIO 0
#define RAVELIN_STREAM_VIDEO 1

/* Builds the output job for one file. asf non-zero writes a Windows Media
 * file, else an AVI. A stream exists when both its allocator properties and
 * media type are given; the compressors may be null (uncompressed). Shows the
 * settings dialog of each external compressor given when the program runs a
 * GTK display. */
RAVELIN_API HRESULT Ravelin_Init(int asf, const char* fileName, const ALLOCATOR_PROPERTIES* audioProperties,
                                 const AM_MEDIA_TYPE* audioType, RavelinCodec* audioCompressor,
                                 const ALLOCATOR_PROPERTIES* videoProperties, const AM_MEDIA_TYPE* videoType,
                                 RavelinCodec* videoCompressor);
/* Records the program's open windows and runs the graph. */
RAVELIN_API HRESULT Ravelin_Start(void);
/* Delivers one sample: stream 0 sound, any other value pictures. start and
 * stop may be null (no time). E_UNEXPECTED when the stream was not set up. */
RAVELIN_API HRESULT Ravelin_WriteFrame(int stream, const uint8_t* data, int size, const int64_t* start,
                                       const int64_t* stop);
/* Ends both streams, waits until the file is finished and stops the graph.
 * The file appears under its name only now, whole. */
RAVELIN_API HRESULT Ravelin_Stop(void);
/* Releases the output job; S_FALSE when nothing was built. */
RAVELIN_API HRESULT Ravelin_Free(void);
/* Number of codecs in a list: (video, windowsMedia) = (0,0) external sound,
 * (1,0) external video, (0,1) Windows Media sound, (1,1) Windows Media video. */
RAVELIN_API HRESULT Ravelin_GetNumberofCodecs(int video, int windowsMedia, int* count);
/* Name (kept by the library) and a new reference on the codec object of one
 * entry; either output may be null. E_INVALIDARG past the end. */
RAVELIN_API HRESULT Ravelin_GetCodecData(int video, int windowsMedia, unsigned index, const char** name,
                                         RavelinCodec** object);
/* The " Compression" dialog, modal over parent (a GtkWindow*, may be null).
 * S_OK with the chosen codec (or null for "Don't compress"), S_FALSE and
 * null when cancelled, E_FAIL when it could not run. */
RAVELIN_API HRESULT Ravelin_ShowCodecSelectionDialog(void* parent, int video, int windowsMedia,
                                                     RavelinCodec** object);

/* The exports as a program that loads the library by name sees them. */
typedef HRESULT (*Ravelin_InitFn)(int, const char*, const ALLOCATOR_PROPERTIES*, const AM_MEDIA_TYPE*,
                                  RavelinCodec*, const ALLOCATOR_PROPERTIES*, const AM_MEDIA_TYPE*, RavelinCodec*);
typedef HRESULT (*Ravelin_StartFn)(void);
typedef HRESULT (*Ravelin_WriteFrameFn)(int, const uint8_t*, int, const int64_t*, const int64_t*);
typedef HRESULT (*Ravelin_StopFn)(void);
typedef HRESULT (*Ravelin_FreeFn)(void);
typedef HRESULT (*Ravelin_GetNumberofCodecsFn)(int, int, int*);
typedef HRESULT (*Ravelin_GetCodecDataFn)(int, int, unsigned, const char**, RavelinCodec**);
typedef HRESULT (*Ravelin_ShowCodecSelectionDialogFn)(void*, int, int, RavelinCodec**);

#ifdef __cplusplus
}
#endif

#endif
