// Tiny clips made with the ffmpeg tool, cached in the build folder, and the
// picture they all show: frame n has pixel (x, y) = (2x, 3y, 4n).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "video/frames.h"

namespace vist::test {

struct ClipSpec {
  const char* name;    // file name, its extension picks the container
  const char* video;   // ffmpeg video options
  const char* audio;   // ffmpeg audio options, or "" for none
  const char* rate;    // frame rate as ffmpeg takes it
  int frames;          // frames the clip holds
  bool lossless;       // decoded pixels equal the source exactly
  double seconds = 2;  // length
};

// The clips of the suite, by name.
const ClipSpec& Clip(const std::string& name);
// Path of the clip, made on first use. Empty when ffmpeg failed.
std::string ClipPath(const std::string& name);

inline uint8_t ExpectedChannel(int frame, int x, int y, int c) {
  return static_cast<uint8_t>(c == 0 ? 2 * x : c == 1 ? 3 * y : 4 * frame);
}
// The picture's rows without the decoder's row padding.
std::vector<uint8_t> FramePixels(const VideoFrame& f);
// Mean absolute difference of a decoded RGB frame against the pattern.
double PatternError(const VideoFrame& f, int frame);

// `ffprobe` entries of one stream ("v:0", "a:0") as key=value pairs.
std::map<std::string, std::string> ProbeStream(const std::string& path, const std::string& stream);
// End of a stream's last packet in seconds, as `ffprobe` reads the packets.
double ProbeEndTime(const std::string& path, const std::string& stream);
// Number of streams in a file.
int ProbeStreamCount(const std::string& path);

}  // namespace vist::test
