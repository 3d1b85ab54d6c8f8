// Writing files without ever losing the old one, and telling two names of
// the same file apart.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/status.h"

namespace vist {

// Writes `target` the safe way: write(temporary) fills a new file beside the
// target (same folder, same extension, so writers that go by the name pick
// the same format, and the rename cannot cross file systems); the file is
// flushed to disk and renamed over the target. Until then the old file is
// untouched; on any failure the temporary is removed and the target stays
// as it was. A target that is a symbolic link has the file it names
// replaced. The new file gets the old file's permissions, or the usual ones
// for a new file. Where no new file can be made in the folder (a missing
// folder, or one that may not be written) an existing target is left alone
// and the system's reason answered, since writing it in place could leave it
// cut short; a target that does not exist yet is handed to the writer, which
// fails with its own words. A target that is no regular file (a device, a
// pipe) is written directly. The failure's reason is the system's, when
// there is one.
Status ReplaceFile(const std::string& target, const std::function<bool(const std::string& temporary)>& write);

// ReplaceFile with a whole buffer of bytes as the new file.
Status ReplaceFileWithBytes(const std::string& target, const void* data, size_t size);

// The same for a file written over time (a video): Begin makes the
// temporary beside the target, the writer writes Path(), Commit flushes it
// and renames it over the target, and Discard, or the end of the object
// without Commit, removes it and leaves the target as it was. Begin fails,
// with the system's reason, where no temporary can be made beside an
// existing target.
class PendingFile {
 public:
  PendingFile() = default;
  ~PendingFile() { Discard(); }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  Status Begin(const std::string& target);
  // Where the writer writes; empty before Begin and after Commit or Discard.
  const std::string& Path() const { return path_; }
  // The name the file gets (a symbolic link's own file).
  const std::string& Target() const { return target_; }
  Status Commit();
  void Discard();

 private:
  std::string target_, folder_, path_;
  bool direct_ = false;  // no temporary could be made: Path() is the target
};

// True when something of that name is there already (a link: what it
// names). A stopped video keeps the part it wrote only where this is false,
// so an interrupted run never costs the person a finished older file.
bool OlderFileAt(const std::string& target);

// True when both names lead to one existing file (same device and inode:
// hard links, symbolic links, "./a" and "a").
bool SameFile(const std::string& a, const std::string& b);

}  // namespace vist
