#include "platform/threads.h"
#include "platform/numbers.h"

#include <tbb/global_control.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace vist {

namespace {

std::mutex& LimitMutex() {
  static std::mutex m;
  return m;
}

// The one limit in force; oneTBB takes the smallest of all live controls, so
// a new limit replaces the old object rather than adding to it.
std::unique_ptr<tbb::global_control>& Limit() {
  static std::unique_ptr<tbb::global_control> limit;
  return limit;
}

}  // namespace

Status ParseThreadCount(const std::string& text, int& count) {
  long long v = 0;
  if (!ParseWholeNumber(text, v) || v < 1 || v > 1024)
    return Status::Error("invalid thread count \"" + text + "\" (a whole number from 1 to 1024)");
  count = static_cast<int>(v);
  return Status::Ok();
}

void LimitThreads(int count) {
  std::lock_guard<std::mutex> lock(LimitMutex());
  // Dropping the old control is all that lifting the limit takes: a count of 0 creates no new one.
  Limit().reset();
  if (count > 0)
    Limit() = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism,
                                                    static_cast<size_t>(count));
}

Status LimitThreadsFromEnvironment() {
  const char* value = std::getenv(kThreadsVariable);
  // Unset is fine, but set to an empty text is refused by the parser.
  if (!value) return Status::Ok();
  int count = 0;
  if (Status s = ParseThreadCount(value, count); !s) return Status::Error(std::string(kThreadsVariable) + ": " + s.reason());
  LimitThreads(count);
  return Status::Ok();
}

int ActiveThreads() {
  return static_cast<int>(tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism));
}

}  // namespace vist
