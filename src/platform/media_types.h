/* Result codes and media descriptions shared by the program and the AV
 * writer library (libravelin.so): the Windows media records the video output
 * speaks in, defined here with their field order, sizes and numeric values,
 * so that both sides of the library's flat interface agree on every byte.
 *
 * Plain C, so that the library's public header can be used from C as well. */
#ifndef VIST_PLATFORM_MEDIA_TYPES_H
#define VIST_PLATFORM_MEDIA_TYPES_H

#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Result codes ------------------------------------------------------------
 * Negative is a failure, 0 success, 1 success with nothing done. */
typedef int32_t HRESULT;

/* Goes through uint32_t so that the codes can be written in hex; 0x80004005 has its top bit set
   and becomes a negative int32_t. */
#define RVL_HR(x) ((HRESULT)(uint32_t)(x))
#define S_OK RVL_HR(0x00000000u)
#define S_FALSE RVL_HR(0x00000001u)
#define E_UNEXPECTED RVL_HR(0x8000FFFFu)
#define E_NOTIMPL RVL_HR(0x80004001u)
#define E_POINTER RVL_HR(0x80004003u)
#define E_FAIL RVL_HR(0x80004005u)
#define E_OUTOFMEMORY RVL_HR(0x8007000Eu)
/* Codes starting 0x8007 carry a Windows system error number in their low 16 bits: 0x57 is 87, the
   invalid parameter error. */
#define E_INVALIDARG RVL_HR(0x80070057u)

/* The media-graph codes the writer answers with. */
#define RVL_S_NO_MORE_ITEMS RVL_HR(0x00040103u)
/* The top bit is clear in the two RVL_S_ codes, so they count as successes although they are not
   S_OK. */
#define RVL_S_CANT_CUE RVL_HR(0x00040268u)
#define RVL_E_INVALID_MEDIA_TYPE RVL_HR(0x80040200u)
#define RVL_E_ALREADY_CONNECTED RVL_HR(0x80040204u)
#define RVL_E_NO_ACCEPTABLE_TYPES RVL_HR(0x80040207u)
#define RVL_E_CANNOT_CONNECT RVL_HR(0x80040217u)
#define RVL_E_TYPE_NOT_ACCEPTED RVL_HR(0x8004022Au)
#define RVL_E_NOT_RUNNING RVL_HR(0x80040226u)
#define RVL_E_TIMEOUT RVL_HR(0x8004022Eu)
#define RVL_E_INVALID_FILE_FORMAT RVL_HR(0x8004022Fu)
#define RVL_E_HALF_DESCRIBED RVL_HR(0x80040241u)
#define RVL_E_BAD_FORMAT_BLOCK RVL_HR(0x80040248u)
#define RVL_E_NOT_AUDIO_FORMAT RVL_HR(0x8004025Cu)
#define RVL_E_NOT_VIDEO_FORMAT RVL_HR(0x8004025Du)
#define RVL_E_UNSUPPORTED_STREAM RVL_HR(0x80040265u)
#define RVL_E_NOT_FOUND RVL_HR(0x80070490u)
#define RVL_E_ACCESS_DENIED RVL_HR(0x80070005u)
#define RVL_E_WRITE_FAULT RVL_HR(0x8007001Du)
#define RVL_E_DISK_FULL RVL_HR(0x80070070u)

/* Tests the sign only. S_FALSE passes as well, so comparing with S_OK instead would turn a call
   that had nothing to do into a failure. */
#define RVL_SUCCEEDED(hr) ((HRESULT)(hr) >= 0)
#define RVL_FAILED(hr) ((HRESULT)(hr) < 0)

/* What a code means, in a sentence; a generic sentence for codes we do not
 * know. */
static inline const char* HResultText(HRESULT hr) {
  /* Switching on the unsigned value lets the labels keep their hex form, as those from 0x80000000
     up do not fit an int32_t. The labels repeat the macros' numbers, so a new code needs a case
     here too. The strings are literals and must not be freed. */
  switch ((uint32_t)hr) {
    case 0x00000000u: return "The operation completed successfully.";
    case 0x00000001u: return "The operation succeeded without doing anything.";
    case 0x8000FFFFu: return "The call came at a moment the writer did not expect it.";
    case 0x80004001u: return "The writer cannot do this.";
    case 0x80004003u: return "A required value was missing.";
    case 0x80004005u: return "The operation failed.";
    case 0x8007000Eu: return "There is not enough memory to complete the operation.";
    case 0x80070057u: return "A value passed to the writer is not valid.";
    case 0x00040103u: return "There are no more items.";
    case 0x00040268u: return "A live source cannot give pictures while paused.";
    case 0x80040200u: return "The stream is neither sound nor pictures.";
    case 0x80040204u: return "The stream is already connected.";
    case 0x80040207u: return "No picture format the writer knows matches the stream.";
    case 0x80040217u: return "The codec cannot be connected to the stream or to the file format.";
    case 0x8004022Au: return "The codec and the stream could not agree on a format.";
    case 0x80040226u: return "The writer is not running.";
    case 0x8004022Eu: return "The writer stopped making progress and gave up waiting.";
    case 0x8004022Fu: return "The file format is not one the writer can write.";
    case 0x80040241u: return "A stream was given a format without buffer sizes, or buffer sizes without a format.";
    case 0x80040248u: return "The stream's format block is missing.";
    case 0x8004025Cu: return "A sound stream must be described by a wave format.";
    case 0x8004025Du: return "A picture stream must be described by a video header.";
    case 0x80040265u: return "A codec was given for a stream that was not described.";
    case 0x80070490u: return "Element not found.";
    case 0x80070005u: return "The file could not be opened for writing.";
    case 0x8007001Du: return "The file could not be written.";
    case 0x80070070u: return "There is not enough space on the disk.";
    /* The sign decides for the rest: 2 gives "Success.", 0x80004004 gives "Unknown error." */
    default: return hr < 0 ? "Unknown error." : "Success.";
  }
}

/* ---- Identifiers ------------------------------------------------------------ */
typedef struct GUID {
  /* 4 + 2 + 2 + 8 bytes leave no padding between or after the fields, which SameGuid relies on
     when it compares raw memory. */
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
} GUID;

/* Non-zero means equal, the reverse of memcmp's own result. */
static inline int SameGuid(const GUID* a, const GUID* b) { return memcmp(a, b, sizeof(GUID)) == 0; }

/* The four-character-code family {XXXXXXXX-0000-0010-8000-00AA00389B71}. */
#define RVL_FOURCC_GUID(code) \
  { (code), 0x0000, 0x0010, { 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 } }
/* The first character lands in the lowest byte, so the code reads in order in little-endian
   memory: 'v', 'i', 'd', 's' give 0x73646976. The cast to uint8_t stops a negative char from
   spreading its sign into the higher bytes. */
#define RVL_FOURCC(a, b, c, d) \
  ((uint32_t)(uint8_t)(a) | ((uint32_t)(uint8_t)(b) << 8) | ((uint32_t)(uint8_t)(c) << 16) | ((uint32_t)(uint8_t)(d) << 24))

/* Being static in a header, these constants exist once in each source file that includes it.
   Compare them by value with SameGuid, never by address. */
static const GUID kMediaTypeVideo = RVL_FOURCC_GUID(0x73646976u); /* "vids" */
static const GUID kMediaTypeAudio = RVL_FOURCC_GUID(0x73647561u); /* "auds" */
static const GUID kSubtypePcm = RVL_FOURCC_GUID(0x00000001u);
/* The three RGB subtypes differ only in the last byte of data1: 7C, 7D, 7E. */
static const GUID kSubtypeRgb555 = {0xE436EB7Cu, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
static const GUID kSubtypeRgb24 = {0xE436EB7Du, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
static const GUID kSubtypeRgb32 = {0xE436EB7Eu, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
static const GUID kSubtypeAvi = {0xE436EB88u, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
static const GUID kSubtypeAsf = {0x3DB80F90u, 0x9412, 0x11D1, {0xAD, 0xED, 0x00, 0x00, 0xF8, 0x75, 0x4B, 0x99}};
/* The three format identifiers go into formatType and tell which record the format block holds:
   VIDEOINFOHEADER, VIDEOINFOHEADER2 or WAVEFORMATEX. */
static const GUID kFormatVideoInfo = {0x05589F80u, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
static const GUID kFormatVideoInfo2 = {0xF72A76A0u, 0xEB0A, 0x11D0, {0xAC, 0xE4, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
static const GUID kFormatWaveFormatEx = {0x05589F81u, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};

/* ---- Records ------------------------------------------------------------------ */

/* Buffer count, buffer size in bytes, alignment, prefix: four 32-bit integers. */
typedef struct ALLOCATOR_PROPERTIES {
  int32_t buffers;
  int32_t bufferSize;
  int32_t alignment;
  int32_t prefix;
} ALLOCATOR_PROPERTIES;

typedef struct RECT32 {
  int32_t left, top, right, bottom;
} RECT32;

typedef struct BITMAPINFOHEADER {
  uint32_t size; /* 40 */
  int32_t width;
  int32_t height; /* positive: rows bottom-up (RGB); negative: top-down */
  uint16_t planes;
  uint16_t bitCount;
  uint32_t compression; /* 0 = uncompressed RGB, else a four-character code */
  /* Rows of an uncompressed Windows bitmap are padded to four bytes: 5 pixels of 24 bits take 15
     bytes, stored as 16. A size worked out from width alone would be too small. */
  uint32_t sizeImage;
  int32_t xPelsPerMeter;
  int32_t yPelsPerMeter;
  uint32_t clrUsed;
  uint32_t clrImportant;
} BITMAPINFOHEADER;

typedef struct VIDEOINFOHEADER {
  /* Two rectangles of 16 bytes and two 32-bit rates put avgTimePerFrame at offset 40, a multiple
     of 8, so no padding arises: 40 + 8 + 40 = 88. */
  RECT32 source;
  RECT32 target;
  uint32_t bitRate;
  uint32_t bitErrorRate;
  /* The duration of a frame, not a rate: 25 frames a second is 10000000 / 25 = 400000. */
  int64_t avgTimePerFrame; /* 100-ns units */
  BITMAPINFOHEADER bmiHeader;
} VIDEOINFOHEADER;

typedef struct VIDEOINFOHEADER2 {
  RECT32 source;
  RECT32 target;
  uint32_t bitRate;
  uint32_t bitErrorRate;
  int64_t avgTimePerFrame;
  /* Six 32-bit fields, 24 bytes, stand between the frame time and the bitmap header, which
     therefore starts at 72 here and at 48 in VIDEOINFOHEADER. */
  uint32_t interlaceFlags;
  uint32_t copyProtectFlags;
  uint32_t pictAspectRatioX;
  uint32_t pictAspectRatioY;
  uint32_t controlFlags;
  uint32_t reserved2;
  BITMAPINFOHEADER bmiHeader;
} VIDEOINFOHEADER2;

#pragma pack(push, 1)
/* The fields add up to 18 bytes. Without the packing the 32-bit members would round the size up to
   20 and the two sides would disagree. */
typedef struct WAVEFORMATEX {
  uint16_t formatTag; /* 1 = PCM */
  uint16_t channels;
  uint32_t samplesPerSec;
  /* For PCM this is samplesPerSec x blockAlign: 44100 Hz stereo at 16 bits has a blockAlign of 4
     and 176400 bytes a second. */
  uint32_t avgBytesPerSec;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
  uint16_t extraSize;
} WAVEFORMATEX;
#pragma pack(pop)

typedef struct AM_MEDIA_TYPE {
  /* majorType says sound or pictures, subtype the coding, and formatType how to read the block
     behind format. Check formatType and formatSize before casting that pointer. */
  GUID majorType;
  GUID subtype;
  int32_t fixedSizeSamples;
  int32_t temporalCompression;
  uint32_t sampleSize;
  GUID formatType;
  void* unknown; /* unused, always null */
  uint32_t formatSize;
  /* Copying the record copies this pointer and not the block, so both copies then share the same
     bytes. */
  uint8_t* format; /* formatSize bytes: VIDEOINFOHEADER(2) or WAVEFORMATEX */
} AM_MEDIA_TYPE;

#ifdef __cplusplus
/* Only C++ compilations check these sizes. AM_MEDIA_TYPE is left out; it holds pointers, so its
   size depends on their width. */
static_assert(sizeof(ALLOCATOR_PROPERTIES) == 16, "allocator properties are four 32-bit integers");
static_assert(sizeof(BITMAPINFOHEADER) == 40, "bitmap header is 40 bytes");
static_assert(sizeof(VIDEOINFOHEADER) == 88, "video header is 88 bytes");
static_assert(sizeof(VIDEOINFOHEADER2) == 112, "second video header is 112 bytes");
static_assert(sizeof(WAVEFORMATEX) == 18, "wave format is 18 bytes");
#endif

#ifdef __cplusplus
}
#endif

#endif
