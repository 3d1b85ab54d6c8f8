/*
 * Turns --decoder into settings, with ffmpeg when it is absent; an unknown name gives a usage
 * error and nullopt.
 */
#include "cli/video_options.h"

#include <string>

namespace vist::cli {

std::optional<DecoderSettings> DecoderOption(const ParsedArgs& args) {
  const std::string decoder = args.Get("--decoder", "ffmpeg");
  if (decoder != "ffmpeg" && decoder != "system" && decoder != "webm") {
    UsageError("unknown decoder '" + decoder + "' (ffmpeg system webm)");
    return std::nullopt;
  }
  DecoderSettings settings;
  // Only "system" leaves the system decoder enabled.
  settings.systemDecoderDisabled = decoder != "system";
  return settings;
}

}  // namespace vist::cli
