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

  // The cause behind a reason that is a fixed message ("Unable to open
  // display window."): the GUI shows the message as it is, the command-line
  // tool prints both (Explained).
  Status WithDetail(std::string detail) && {
    detail_ = std::move(detail);
    return std::move(*this);
  }

  bool ok() const { return ok_; }
  bool cancelled() const { return cancelled_; }
  explicit operator bool() const { return ok_; }
  // Empty on success.
  const std::string& reason() const { return reason_; }
  // Empty when there is none.
  const std::string& detail() const { return detail_; }
  // The reason with its detail: "Unable to open display window: no X
  // display (DISPLAY is empty)"; the reason alone when there is none.
  std::string Explained() const {
    if (detail_.empty()) return reason_;
    std::string head = reason_;
    if (!head.empty() && head.back() == '.') head.pop_back();
    return head + ": " + detail_;
  }

 private:
  bool ok_ = true;
  bool cancelled_ = false;
  std::string reason_;
  std::string detail_;
};

}  // namespace vist
