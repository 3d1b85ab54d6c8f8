// Options and steps the video commands share, for the commands kept in
// files of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "cli/command.h"
#include "video/vplayer.h"
#include "workflows/video_jobs.h"

namespace vist::cli {

// --decoder D: which decoder opens the input videos. "ffmpeg" (the default)
// keeps the system's media framework out; "system" lets GStreamer open what
// it can (FFmpeg still opens the rest); "webm" leaves .webm names to the WebM
// decoder and the rest to FFmpeg.
inline constexpr OptionSpec kDecoderOption = {
    "--decoder", "D", "ffmpeg (default), system (GStreamer, FFmpeg for what it cannot open) or webm"};

// --codec NAME: the video codec of the AV writer's encoders (wmv, avi).
inline constexpr OptionSpec kCodecOption = {
    "--codec", "NAME",
    "the video codec of the wmv and avi encoders, as 'vistereon-cli encoders' lists it, or none; default: none for "
    "AVI, the first Windows Media codec for WMV"};

// The decoder settings --decoder asks for, or nothing after a usage error.
std::optional<DecoderSettings> DecoderOption(const ParsedArgs& args);

// E for an output (--encoder, or the output's extension), checked against
// the output's name. Answers kOk with `encoder` set, or the usage error
// already printed.
int VideoOutputEncoder(const ParsedArgs& args, const std::string& output, int& encoder);
// The file a video output is written to: OUTPUT, or for "-" a temporary
// file of the encoder's type that goes to standard output at the end.
std::string VideoOutputFile(const ParsedArgs& args, const std::string& output);
// --decoder for the running command's session: kOk, or the usage error
// already printed.
int VideoDecoderOption(const ParsedArgs& args);
// Opens IN into slot 0 (type VIDEO_LEFT, VIDEO_RIGHT or VIDEO_3D); false
// with the reason recorded.
bool OpenVideoInput(const std::string& path, int type, int32_t& length);
// Runs `run` under a host that answers the AVI size question from --pad16.
Status RunVideoJob(const ParsedArgs& args, const std::function<Status()>& run);
// The exit status and --json report of a finished run.
int ReportVideoJob(const ParsedArgs& args, const std::string& output, int frames, JobEnd end, const Status& outcome);

}  // namespace vist::cli
