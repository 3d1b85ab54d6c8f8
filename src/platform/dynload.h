// Run-time loading of our shared libraries by name.
#pragma once

#include <string>

namespace vist {

class DynLib {
 public:
  DynLib() = default;
  ~DynLib();
  DynLib(const DynLib&) = delete;
  DynLib& operator=(const DynLib&) = delete;

  // Maps a Windows library name ("Ravelin.dll") to its Linux file
  // ("libravelin.so") and loads it, looking beside the executable first.
  bool Load(const std::string& name);
  void Unload();
  bool IsLoaded() const { return handle_ != nullptr; }
  void* Symbol(const char* name) const;
  const std::string& Error() const { return error_; }

  static std::string LinuxName(const std::string& name);

 private:
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace vist
