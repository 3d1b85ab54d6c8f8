// The outcome of an operation: success, or a failure with its reason in words
// a person can act on (the file, what went wrong, the system's cause). The
// GUI shows the reason, the command-line tool prints it; the log stays a log.
#pragma once

#include <string>
#include <utility>

namespace vist {

class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  static Status Ok() { return Status(); }
  static Status Error(std::string reason) {
    Status s;
    s.ok_ = false;
    s.reason_ = reason.empty() ? "the operation failed" : std::move(reason);
    return s;
  }
  // The work stopped because it was asked to (Ctrl-C, Cancel): not a
  // failure to show, and nothing half-done is kept.
  static Status Cancelled() {
    Status s;
    s.ok_ = false;
    s.cancelled_ = true;
    s.reason_ = "interrupted";
    return s;
  }

  bool ok() const { return ok_; }
  bool cancelled() const { return cancelled_; }
  explicit operator bool() const { return ok_; }
  // Empty on success.
  const std::string& reason() const { return reason_; }

 private:
  bool ok_ = true;
  bool cancelled_ = false;
  std::string reason_;
};

}  // namespace vist
