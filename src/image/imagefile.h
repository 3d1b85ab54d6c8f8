// Loading and saving pictures by file name.
#pragma once

#include <string>

namespace vist {

class Image;

// Loads a picture into `target` (released first).
bool LoadImage(const std::string& path, Image& target);

}  // namespace vist
