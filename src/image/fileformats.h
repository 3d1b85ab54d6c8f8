// The image file formats the program writes. The ID is the index of the file
// type chosen in the save dialog minus one; dialogs, combos and the CLI all
// iterate over this one table.
#pragma once

#include <array>
#include <string_view>

namespace vist {

enum FileFormatId : int {
  kFormatJpeg = 0,
  kFormatPng = 1,
  kFormatBmp = 2,
  kFormatJps = 3,
  kFormatBms = 4,
  kFormatPsd = 5,
  kFormatMpo = 6,
  kFormatRaw = 7,
};

struct FileFormatInfo {
  int id;
  std::string_view dialogText;  // also the text of the file format combos
  std::string_view extension;   // without the dot
  std::string_view toolkitType; // GdkPixbuf saver name (or our own route's name)
};

inline constexpr std::array<FileFormatInfo, 8> kFileFormats{{
    {kFormatJpeg, "JPEG (*.jpg)", "jpg", "jpeg"},
    {kFormatPng, "PNG (*.png)", "png", "png"},
    {kFormatBmp, "Windows Bitmap (*.bmp)", "bmp", "bmp"},
    {kFormatJps, "JPEG Stereo (*.jps)", "jps", "jpeg"},
    {kFormatBms, "Bitmap Stereo (*.bms)", "bms", "bmp"},
    {kFormatPsd, "Photoshop (*.psd)", "psd", "psd"},
    {kFormatMpo, "Fuji (*.mpo)", "mpo", "mpo"},
    {kFormatRaw, "RAW (YUV 444)", "raw", "raw"},
}};

// The row of an ID, or nullptr for an ID outside the table.
constexpr const FileFormatInfo* FindFileFormat(int id) {
  for (const auto& f : kFileFormats)
    if (f.id == id) return &f;
  return nullptr;
}

// The format whose extension matches (ignoring case), or -1. Where two IDs
// share a toolkit type, the extension still tells them apart (jps vs jpg).
constexpr int FileFormatFromExtension(std::string_view ext) {
  for (const auto& f : kFileFormats) {
    if (f.extension.size() != ext.size()) continue;
    bool same = true;
    for (size_t i = 0; i < ext.size() && same; ++i) {
      char a = ext[i];
      if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
      same = a == f.extension[i];
    }
    if (same) return f.id;
  }
  return -1;
}

// The stereo layout the stereo-pair save encodes into for a format: the stereo
// JPEG and bitmap files hold the cross-eyed layout (right view on the left),
// every other format the parallel one.
constexpr int StereoFormatForFileFormat(int id) { return (id == kFormatJps || id == kFormatBms) ? 1 : 0; }

}  // namespace vist
