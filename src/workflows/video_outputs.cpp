/*
 * Checks a typed output name against the table of video kinds, so that its extension matches the
 * encoder's container.
 */
#include "workflows/video_outputs.h"

#include <strings.h>

#include <filesystem>

namespace vist {

std::string VideoExtensionsOf(int encoderType) {
  std::string list;
  for (const VideoOutputKind& k : kVideoOutputKinds) {
    if (k.encoderType != encoderType) continue;
    const std::string ext = std::string(".") + k.extension;
    // ENCODER_DSHOW has two rows and gives ".wmv or .avi"; an extension already in the list is not
    // added again.
    if (list.find(ext) == std::string::npos) list += (list.empty() ? "" : " or ") + ext;
  }
  return list;
}

Status CheckVideoOutputName(const std::string& path, int encoderType) {
  const std::string allowed = VideoExtensionsOf(encoderType);
  // An unknown type stops here, so the search for kind below finds a row and the pointer can be
  // dereferenced.
  if (allowed.empty()) return Status::Error("unknown video encoder " + std::to_string(encoderType));
  const std::filesystem::path name(path);
  const std::string ext = name.extension().string();
  // The extension keeps its point, so "clip.AVI" is compared as "AVI"; a bare "clip." has size 1
  // and is refused.
  for (const VideoOutputKind& k : kVideoOutputKinds)
    if (k.encoderType == encoderType && ext.size() > 1 && strcasecmp(ext.c_str() + 1, k.extension) == 0)
      return Status::Ok();
  // The first kind of the type names the encoder and its usual extension.
  const VideoOutputKind* kind = nullptr;
  for (const VideoOutputKind& k : kVideoOutputKinds)
    if (kind == nullptr && k.encoderType == encoderType) kind = &k;
  std::filesystem::path suggestion = name;
  suggestion.replace_extension(kind->extension);
  return Status::Error(std::string("the ") + kind->label + " encoder writes " + allowed + " files, not " +
                       (ext.empty() ? "a name without an extension" : ext) + ": name the output " +
                       suggestion.string());
}

}  // namespace vist
