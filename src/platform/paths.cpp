/*
 * Finds folders from the kernel's link to the running program and from GLib's user directories.
 * EnterDataFolder ties the lookups together: it takes the data folder, or failing that the
 * executable's folder, and makes it the working directory. AbsolutePath depends on that directory,
 * so a relative path gives another result after the change.
 */
#include "platform/paths.h"

#include <unistd.h>

#include <filesystem>

#include <glib.h>

#include "platform/log.h"

namespace vist {
namespace fs = std::filesystem;

std::string ExecutablePath() {
  std::error_code ec;
  // With the error code the call reports failure instead of throwing; the empty string then makes
  // ExecutableFolder answer ".".
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string ExecutableFolder() {
  std::string exe = ExecutablePath();
  size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
}

std::string FindDataFolder() {
  std::string folder = ExecutableFolder();
  std::error_code ec;
  if (fs::is_directory(fs::path(folder) / "graphics", ec)) return folder;
  // A program in /usr/bin looks in /usr/share/vistereon.
  fs::path installed = fs::path(folder).parent_path() / "share" / "vistereon";
  if (fs::is_directory(installed / "graphics", ec)) return installed.string();
  return std::string();
}

bool EnterDataFolder() {
  std::string exe = ExecutablePath();
  std::string data = FindDataFolder();
  std::string target = data.empty() ? ExecutableFolder() : data;
  Log("Orig: %s, Output: %s\n", exe.c_str(), target.c_str());
  // A failed change also returns false, and the working directory stays where it was.
  if (chdir(target.c_str()) != 0) return false;
  return !data.empty();
}

std::string DocumentsFolder() {
  const char* docs = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  if (docs != nullptr && *docs != '\0') return docs;
  return g_get_home_dir();
}

std::string AbsolutePath(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  fs::path p(path);
  // Normalising works on the text alone: "/a/../b" becomes "/b" and links are not followed.
  if (p.is_absolute()) return p.lexically_normal().string();
  fs::path abs = fs::absolute(p, ec);
  return ec ? path : abs.lexically_normal().string();
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  Log("Orig: %s, Output: %s\n", path.c_str(), folder.c_str());
  return folder;
}

}  // namespace vist
