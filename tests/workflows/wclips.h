// Clips for the workflow tests, made once with the ffmpeg tool into the build
// folder, and readers of what the workflows write (ffprobe / ffmpeg, so the
// checks do not go through our own decoder).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"

namespace vist::test {

// Side-by-side 128 x 48 at 25 fps, 50 frames. Left eye: (2x, 3y, 4n), right
// eye: (255 - 2x, 3y, 4n + 2). With `beep`, a 440 Hz tone sounds from 1.00 s
// to 1.08 s (frame 25 and 26) and silence elsewhere; the video codec is H.264.
std::string SideBySideClip(bool withSound);
// A lossless 64 x 48 clip of `frames` frames at `rate` whose frame n has blue
// 4n (red 2x or 255 - 2x for `right`); `sound` adds a stereo PCM tone.
std::string EyeClip(const std::string& name, int frames, const char* rate, bool right, bool sound);
// A side-by-side MPEG-4 clip of many frames for the stop tests.
std::string LongSideBySideClip();

// A lossless side-by-side 64 x 48 clip of `seconds` at `rate` frames per
// second whose frame n shows red n % 256 and green 64 x (n / 256) in both
// eyes, with a mono 16-bit sound at 8000 Hz whose samples during frame n are
// 100 x (n + 1) (`sound`), so a sample heard tells the frame it belongs to.
std::string CountingClip(int seconds, int rate, bool sound);
// The frame a counting clip's picture colour (red, green) stands for.
inline int CountedFrame(int red, int green) { return red + 256 * ((green + 32) / 64); }

// A 64 x 48 clip of two lossless video streams at 5 frames per second, 4 s:
// frame n of both has red n; blue is 40 in the first stream, 200 in the
// second.
std::string DualStreamClip();

// Stream facts read by ffprobe.
int ProbeFrames(const std::string& path);                      // video frames decoded
int ProbeStreams(const std::string& path, const char* type);  // "video" / "audio"
std::string ProbeCodec(const std::string& path, const char* stream);  // "v:0"
std::string ProbeTag(const std::string& path, const char* stream);
// Every video frame as RGB24, decoded by ffmpeg (with its `options` before
// the output's).
std::vector<Image> ReadFrames(const std::string& path, const std::string& options = "");
// Mono 16-bit samples at `rate` decoded by ffmpeg, and the first sample whose
// magnitude exceeds `threshold` (-1 when none).
std::vector<int16_t> ReadSound(const std::string& path, int rate);
long FirstLoud(const std::vector<int16_t>& samples, int threshold);

}  // namespace vist::test
