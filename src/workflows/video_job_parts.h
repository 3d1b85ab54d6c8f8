// The steps every video job shares, for the jobs kept in their own files:
// creating the output from the first picture, writing a frame at its source
// time, copying the sound decoded so far, closing the output.
#pragma once

#include <string>

#include "video/frames.h"
#include "workflows/video_jobs.h"

namespace vist {

class Image;
class vPlayer;
class VidCompressor;

// Warns the person before a run that sound was asked for but cannot be decoded.
void WarnIfSoundUnusable(vPlayer& source, bool withAudio);
// Creates the output from its first picture (remembered as the most recent
// output video), with the source's sound when it has sound and it is wanted.
bool CreateJobOutput(VidCompressor& compressor, vPlayer& source, bool withAudio, const std::string& output,
                     int32_t encoderType, int32_t outputFormat, Image& picture, float frameRate, char* err);
// Writes one picture at the source frame's time when it has one.
bool WriteJobFrame(VidCompressor& compressor, const VideoFrame& source, const Image& picture, char* err);
// Copies the sound the source has decoded so far (drops it without an open
// output or when not wanted). False when the encoder refused a block.
bool CopyJobAudio(vPlayer& source, VidCompressor& compressor, bool outputOpen, bool withAudio, char* err);
// Ends the output: a failed job's is not kept (the old file stays); a file
// that cannot be finished answers false with its reason in `failure`.
// A cancelled run's file is closed and kept (as far as it got, playable)
// unless an older file of that name would be replaced: then the older one
// stays and the part written is thrown away.
bool CloseJobOutput(VidCompressor& compressor, JobEnd end, std::string& failure, const std::string& output);
// The encoder's error text without its line ends, or `fallback`.
std::string JobErrorText(const char* err, const char* fallback);

}  // namespace vist
