#include "platform/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace vist {

namespace {

// The process's file-creation mask, read without changing it (umask() would
// set it, racing other threads that create files).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  return 022;
}

// The file a symbolic link leads to; the path itself otherwise.
std::string ResolveLink(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

bool SyncPath(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync a folder
  close(fd);
  return ok;
}

}  // namespace

Status ReplaceFile(const std::string& target, const std::function<bool(const std::string& temporary)>& write) {
  const std::string path = ResolveLink(target);
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  const std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  std::string pattern = folder + "." + name + ".part-XXXXXX" + extension;
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = mkstemps(buffer.data(), static_cast<int>(extension.size()));
  if (fd < 0) {
    // No new file can be made in that folder (it is missing, or only the file
    // itself may be written): the writer works on the target as it stands,
    // and reports why it cannot.
    errno = 0;
    if (write(path)) return Status::Ok();
    return Status::Error(errno != 0 ? std::strerror(errno) : "the file could not be written");
  }
  const std::string temporary(buffer.data());
  struct stat old;
  const mode_t mode = stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());
  fchmod(fd, mode);
  close(fd);
  auto fail = [&](int error) {
    unlink(temporary.c_str());
    return Status::Error(error != 0 ? std::strerror(error) : "the file could not be written");
  };
  errno = 0;
  if (!write(temporary)) return fail(errno);
  // A full disk may show only when the data reaches it.
  if (!SyncPath(temporary, O_RDONLY)) return fail(errno);
  if (rename(temporary.c_str(), path.c_str()) != 0) return fail(errno);
  SyncPath(folder.empty() ? "." : folder, O_RDONLY | O_DIRECTORY);
  return Status::Ok();
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace vist
