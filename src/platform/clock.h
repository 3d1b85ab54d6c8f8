// Millisecond clock and sleeps.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

namespace vist {

// Milliseconds of a monotonic clock (the program's "system timer").
inline int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

inline void SleepMs(int64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace vist
