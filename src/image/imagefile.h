// Loading and saving pictures by file name: one road in (LoadImage) and one
// road out (SaveImage), routed by extension and by file format ID.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/fileformats.h"
#include "platform/cancel.h"
#include "platform/status.h"

namespace vist {

class Image;

// Loads a picture into `target` (released first). Paths ending in "psd" go
// to our Photoshop reader, "mpo" to the multi-picture reader (both views side
// by side), everything else to the toolkit. With `damage`, a picture that
// loads is also checked for what its file lacks (a cut JPEG or BMP, a view of
// an MPO cut short: see picture_damage.h), said in words; empty when whole.
Status LoadImage(const std::string& path, Image& target, std::string* damage = nullptr);

// What a picture file's header declares, read without decoding the picture:
// the size LoadImage would give (an MPO's two views side by side) and its
// bytes per pixel. False when no header can be read.
struct PictureHeader {
  int width = 0, height = 0, bytesPerPixel = 0;
};
bool ReadPictureHeader(const std::string& path, PictureHeader& header);

// Saves `image` as file format `id` (see kFileFormats).
// A PNG being written stops when `cancel` is set (Status::Cancelled, the
// older file kept); the other writers are quick enough to finish.
Status SaveImage(const std::string& path, const Image& image, int id, CancelToken cancel = {});

// Saves a stereo pair as a two-picture MPO file (left view first).
bool SaveStereoMPO(const std::string& path, const Image& left, const Image& right);

// Saves through the toolkit with the ID's type name ("quality" 90 for JPEG).
bool SaveUsingGDK(const std::string& path, const Image& image, int id);

// Table look-ups; an unknown ID logs and answers nullptr.
const char* GetExtForFileFormat(int id);
const char* GetTypeForFileFormat(int id);

// True when the path's last characters equal `ext` (ignoring case; no dot is
// needed before them). Otherwise, with `append`, replaces the file name's own
// extension (if any) by "." + ext and answers false.
bool EnsureExtension(const std::string& ext, std::string& path, bool append);

// Y, Cb, Cr bytes per pixel, rows of width x 3 bytes, from the first three
// channels of `image` (the raw writer and our JPEG encoder take this).
std::vector<uint8_t> ConvertToYCbCr(const Image& image);
// The same into a caller's buffer of width x height x 3 bytes.
void ConvertToYCbCr(const Image& image, uint8_t* out);

// The bitmap writer: rows bottom-up in blue-green-red order, as the save
// dispatch prepares them; `rowStride` bytes per row in the file.
bool WriteBitmap(const std::string& path, const Image& bottomUpBgr, int rowStride);

// Writes a whole byte buffer to a file (binary); logs "Unable to open output
// file.\n" when it cannot be opened.
bool WriteFileBytes(const std::string& path, const uint8_t* data, size_t length);
// Reads a whole file; false when it cannot be opened or read completely.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out);

}  // namespace vist
