// Stopping long work on request (Ctrl-C, the progress window's Cancel).
//
// Whoever can be asked to stop owns a CancelFlag; the work gets a
// CancelToken, a read-only view of it, as a parameter and looks at it between
// row bands, passes or frames. A default token never cancels, so code that
// nobody can interrupt passes nothing. The flag is one lock-free atomic, so a
// signal handler may set it.
#pragma once

#include <atomic>

namespace vist {

class CancelToken {
 public:
  constexpr CancelToken() = default;
  explicit constexpr CancelToken(const std::atomic<bool>* flag) : flag_(flag) {}
  bool Cancelled() const { return flag_ != nullptr && flag_->load(std::memory_order_relaxed); }
  // Whether anyone can set it (a default token never cancels).
  bool CanCancel() const { return flag_ != nullptr; }

 private:
  const std::atomic<bool>* flag_ = nullptr;
};

class CancelFlag {
 public:
  CancelFlag() = default;
  CancelFlag(const CancelFlag&) = delete;
  CancelFlag& operator=(const CancelFlag&) = delete;

  // Safe from a signal handler.
  void Request() { set_.store(true, std::memory_order_relaxed); }
  void Clear() { set_.store(false, std::memory_order_relaxed); }
  bool Requested() const { return set_.load(std::memory_order_relaxed); }
  CancelToken Token() const { return CancelToken(&set_); }

 private:
  std::atomic<bool> set_{false};
  static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets the flag");
};

}  // namespace vist
