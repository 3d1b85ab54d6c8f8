// Options the video commands share.
#pragma once

#include <optional>

#include "cli/command.h"
#include "video/vplayer.h"

namespace vist::cli {

// --decoder D: which decoder opens the input videos. "ffmpeg" (the default)
// keeps the system's media framework out; "system" lets GStreamer open what
// it can (FFmpeg still opens the rest); "webm" leaves .webm names to the WebM
// decoder and the rest to FFmpeg.
inline constexpr OptionSpec kDecoderOption = {
    "--decoder", "D", "ffmpeg (default), system (GStreamer, FFmpeg for what it cannot open) or webm"};

// The decoder settings --decoder asks for, or nothing after a usage error.
std::optional<DecoderSettings> DecoderOption(const ParsedArgs& args);

}  // namespace vist::cli
