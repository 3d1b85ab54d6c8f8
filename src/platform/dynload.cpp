#include "platform/dynload.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>

#include "platform/paths.h"

namespace vist {

DynLib::~DynLib() { Unload(); }

std::string DynLib::LinuxName(const std::string& name) {
  std::string base = name;
  if (base.size() > 4) {
    std::string ext = base.substr(base.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".dll") base.resize(base.size() - 4);
  }
  if (base.find(".so") != std::string::npos) return base;
  std::transform(base.begin(), base.end(), base.begin(), [](unsigned char c) { return std::tolower(c); });
  return "lib" + base + ".so";
}

bool DynLib::Load(const std::string& name) {
  Unload();
  std::string file = LinuxName(name);
  // Beside the program (the build folder), then where an install puts the
  // libraries (<prefix>/lib/vistereon, the programs' run path, named here
  // too: a dlopen made through a sanitizer's interceptor does not search
  // the program's run path), then the system's search.
  const std::string beside = ExecutableFolder() + "/" + file;
  const std::string installed = ExecutableFolder() + "/../lib/vistereon/" + file;
  handle_ = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) handle_ = dlopen(installed.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* e = dlerror();
    error_ = e ? e : "unknown error";
    return false;
  }
  error_.clear();
  return true;
}

void DynLib::Unload() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
}

void* DynLib::Symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return dlsym(handle_, name);
}

}  // namespace vist
