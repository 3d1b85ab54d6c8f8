#include "platform/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

Status PendingFile::Begin(const std::string& target) {
  Discard();
  target_ = ResolveLink(target);
  // A device or a pipe (/dev/null, /dev/stdout) cannot be replaced by a
  // file: it is written as it stands, which cannot destroy anything.
  struct stat old;
  const bool exists = stat(target_.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode) && !S_ISDIR(old.st_mode)) {
    path_ = target_;
    direct_ = true;
    return Status::Ok();
  }
  const size_t slash = target_.rfind('/');
  folder_ = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  const size_t dot = name.rfind('.');
  const std::string extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  // The temporary's name stays within a folder entry's 255 bytes however
  // long the target's is.
  const std::string stem = name.substr(0, std::min<size_t>(name.size(), 160));
  std::string pattern = folder_ + "." + stem + ".part-XXXXXX" + extension.substr(0, 64);
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = mkstemps(buffer.data(), static_cast<int>(std::min<size_t>(extension.size(), 64)));
  if (fd < 0) {
    // No new file can be made in that folder (it is missing, or it may not
    // be written). With no old file the writer tries the target itself and
    // fails, or not, with its own words; an old file written in place could
    // be left cut short, so then nothing is written.
    const int error = errno;
    if (!exists) {
      path_ = target_;
      direct_ = true;
      return Status::Ok();
    }
    path_.clear();
    return Status::Error(std::strerror(error));
  }
  path_ = buffer.data();
  direct_ = false;
  const mode_t mode = exists ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());
  fchmod(fd, mode);
  close(fd);
  return Status::Ok();
}

Status PendingFile::Commit() {
  if (path_.empty()) return Status::Error("no file is being written");
  if (direct_) {
    path_.clear();
    return Status::Ok();
  }
  auto fail = [&](int error) {
    Discard();
    return Status::Error(error != 0 ? std::strerror(error) : "the file could not be written");
  };
  // A full disk may show only when the data reaches it.
  if (!SyncPath(path_, O_RDONLY)) return fail(errno);
  if (rename(path_.c_str(), target_.c_str()) != 0) return fail(errno);
  path_.clear();
  SyncPath(folder_.empty() ? "." : folder_, O_RDONLY | O_DIRECTORY);
  return Status::Ok();
}

void PendingFile::Discard() {
  if (!path_.empty() && !direct_) unlink(path_.c_str());
  path_.clear();
}

bool OlderFileAt(const std::string& target) {
  struct stat st;
  return !target.empty() && stat(target.c_str(), &st) == 0;
}

Status ReplaceFile(const std::string& target, const std::function<bool(const std::string& temporary)>& write) {
  PendingFile file;
  const Status begun = file.Begin(target);
  if (!begun) return begun;
  errno = 0;
  if (!write(file.Path())) {
    const int error = errno;
    file.Discard();
    return Status::Error(error != 0 ? std::strerror(error) : "the file could not be written");
  }
  return file.Commit();
}

Status ReplaceFileWithBytes(const std::string& target, const void* data, size_t size) {
  return ReplaceFile(target, [&](const std::string& temporary) {
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;  // no bytes: an empty file
    const int writeError = errno;
    // A full disk shows only when the buffered bytes are flushed.
    const bool closed = std::fclose(f) == 0;
    if (!ok) errno = writeError;
    return ok && closed;
  });
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace vist
