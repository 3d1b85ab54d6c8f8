// The kinds of video a run can write and the extension each is written
// under: the video save dialog's entries, and the check of a typed name.
#pragma once

#include <string>

#include "platform/status.h"
#include "video/compressor.h"

namespace vist {

struct VideoOutputKind {
  const char* label;      // the save dialog's filter name
  const char* pattern;    // its pattern
  int encoderType;        // ENCODER_*
  const char* extension;  // the container's extension, without the point
};

// In the save dialog's order (its filter index 1..5).
inline constexpr VideoOutputKind kVideoOutputKinds[5] = {
    {"MPEG4", "*.avi", ENCODER_MPEG4_AVI, "avi"},
    {"Google Video", "*.webm", ENCODER_WEBM, "webm"},
    {"Lossless AVI", "*.avi", ENCODER_LOSSLESS_AVI, "avi"},
    {"Windows Media File", "*.wmv", ENCODER_DSHOW, "wmv"},
    {"DirectShow AVI", "*.avi", ENCODER_DSHOW, "avi"},
};

// The extensions a video of `encoderType` may be named with, ".avi" or
// ".wmv or .avi"; "" for an unknown type.
std::string VideoExtensionsOf(int encoderType);

// A name whose extension (case ignored) is not one the encoder's container is
// written under is refused: the file would hold another container than its
// name says. The reason names the extension to use.
Status CheckVideoOutputName(const std::string& path, int encoderType);

}  // namespace vist
