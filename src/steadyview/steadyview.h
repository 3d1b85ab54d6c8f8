/* Steadyview: shows stereo pairs full screen by page flipping. The left and
 * the right picture alternate with the display's refresh (for shutter
 * glasses), or one picture stays on the main monitor while a second one is
 * shown on every other monitor (dual-head and two-panel monitors).
 *
 * One display per process. Calling order:
 *
 *   Launch or Launch2 -> any of the Put calls, Clear, GetEvent -> DisplayClose
 *
 * and a new Launch once DisplayClose has returned. The display runs on a
 * thread of its own, which owns the window; the calls below may come from
 * any one other thread.
 *
 * Pictures are raw rows as a bottom-up device-independent bitmap holds them:
 * the bottom row first, each row `stride` bytes long, pixels in blue, green,
 * red order with 3 bytes a pixel (24-bit) or 4 (32-bit, the fourth byte
 * ignored). The pixel size follows from the stride: 32-bit when the stride
 * holds 4 bytes a pixel and is not just the 24-bit row padded to 4 bytes,
 * else 24-bit. The library scales each picture to fit its display when it is
 * handed over and copies it; the caller keeps its buffers. */
#ifndef STEADYVIEW_STEADYVIEW_H
#define STEADYVIEW_STEADYVIEW_H

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

#if defined(STEADYVIEW_BUILDING)
#define STEADYVIEW_API __attribute__((visibility("default")))
#else
#define STEADYVIEW_API
#endif

/* A picture handed over ready-made (PutBitmaps): rows as above. */
typedef struct SteadyviewBitmap {
  int width;
  int height;
  int stride; /* bytes from one row to the next */
  const unsigned char* bits;
} SteadyviewBitmap;

/* Event codes of GetEvent. */
enum {
  STEADYVIEW_EVENT_NONE = 0,
  STEADYVIEW_EVENT_ESCAPE = 1,
  STEADYVIEW_EVENT_LEFT_BUTTON = 2,
  STEADYVIEW_EVENT_MIDDLE_BUTTON = 3,
  STEADYVIEW_EVENT_RIGHT_BUTTON = 4,
  STEADYVIEW_EVENT_LEFT_ARROW = 5,  /* or numeric-pad 4 */
  STEADYVIEW_EVENT_RIGHT_ARROW = 6, /* or numeric-pad 6 */
  STEADYVIEW_EVENT_S_KEY = 7,
  STEADYVIEW_EVENT_CLOSED = 8 /* kept until read: later input does not replace it */
};

/* Opens the display: a width x height picture area, full screen on the main
 * monitor (stretched over it) or in a window of that size. Waits until the
 * display is up. False when a display already runs or it cannot be made. */
STEADYVIEW_API bool Launch(int width, int height, int fullScreen);
/* As Launch, full screen, at the size of the main monitor's desktop mode. */
STEADYVIEW_API bool Launch2(void);
/* One picture on the main display, not alternating; a second-monitor
 * picture is dropped. */
STEADYVIEW_API bool PutImage(const unsigned char* pixels, int width, int height, int stride);
/* The pair that alternates. True once both pictures are taken over. */
STEADYVIEW_API bool PutImages(const unsigned char* left, const unsigned char* right, int width, int height,
                              int stride);
/* Left on the main display, not alternating; right on every other monitor,
 * at its natural size and centred. */
STEADYVIEW_API bool PutImagesDual(const unsigned char* left, const unsigned char* right, int width, int height,
                                  int stride);
/* As PutImages, from two ready-made pictures. */
STEADYVIEW_API bool PutBitmaps(const SteadyviewBitmap* left, const SteadyviewBitmap* right);
/* The latest event code, then 0 until the next one. */
STEADYVIEW_API int GetEvent(void);
/* Blanks the main display and the other monitors; the second-monitor picture
 * stays stored. */
STEADYVIEW_API void Clear(void);
/* Closes the display and waits until it has gone. False when none runs. */
STEADYVIEW_API bool DisplayClose(void);

/* Diagnostics (beside the nine calls above, for tests and tools): what the
 * display has presented since it was launched. */
typedef struct SteadyviewStats {
  unsigned long frames;       /* pictures presented on the main display */
  unsigned long leftFrames;   /* of them, the left picture of a pair */
  unsigned long rightFrames;  /* of them, the right picture of a pair */
  unsigned long singleFrames; /* of them, the one picture (PutImage, PutImagesDual, Clear) */
  unsigned long eyeChanges;   /* consecutive frames of a pair that showed different eyes */
  unsigned long sameEyeRepeats; /* consecutive frames of a pair that showed the same eye */
  int otherMonitors;          /* monitors besides the main one now painted */
  int displayWidth, displayHeight; /* the picture area of the launch */
} SteadyviewStats;
STEADYVIEW_API bool Steadyview_GetStats(SteadyviewStats* stats);
/* Why the last Launch or Launch2 failed ("no picture area of 0x0 (1 to ...)",
 * "no video: <SDL's reason>"); empty after one that succeeded. Valid until
 * the next Launch. */
STEADYVIEW_API const char* Steadyview_LastError(void);
/* Copies a surface (0 left, 1 right) as top-down 0x00RRGGBB words of
 * displayWidth x displayHeight into `out` (room for `words`). False when
 * the surface does not exist or the room is too small. */
STEADYVIEW_API bool Steadyview_ReadSurface(int which, unsigned int* out, unsigned long words);

/* The calls as a program that loads the library by name sees them. */
typedef bool (*LaunchFn)(int, int, int);
typedef bool (*Launch2Fn)(void);
typedef bool (*PutImageFn)(const unsigned char*, int, int, int);
typedef bool (*PutImagesFn)(const unsigned char*, const unsigned char*, int, int, int);
typedef bool (*PutImagesDualFn)(const unsigned char*, const unsigned char*, int, int, int);
typedef bool (*PutBitmapsFn)(const SteadyviewBitmap*, const SteadyviewBitmap*);
typedef int (*GetEventFn)(void);
typedef void (*ClearFn)(void);
typedef bool (*DisplayCloseFn)(void);
typedef bool (*Steadyview_GetStatsFn)(SteadyviewStats*);
typedef bool (*Steadyview_ReadSurfaceFn)(int, unsigned int*, unsigned long);

#ifdef __cplusplus
}
#endif

#endif
