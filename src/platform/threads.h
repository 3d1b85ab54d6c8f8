// How many worker threads the row-parallel loops may use: the whole process
// shares one setting (oneTBB's own limit), taken from the command line or
// from VISTEREON_THREADS.
#pragma once

#include <optional>
#include <string>

#include "platform/status.h"

namespace vist {

// The name of the environment variable the program and the benchmarks read.
inline constexpr const char* kThreadsVariable = "VISTEREON_THREADS";

// "4" -> 4. Refuses anything but a whole number from 1 to 1024.
Status ParseThreadCount(const std::string& text, int& count);

// Limits the worker threads to count (1 runs everything on the calling
// thread) until the process ends or the next call; 0 lifts the limit.
void LimitThreads(int count);

// Applies VISTEREON_THREADS when it is set: false with the reason when it is
// set to something that is not a thread count (the limit is then unchanged).
Status LimitThreadsFromEnvironment();

// The number of threads the loops run on now.
int ActiveThreads();

}  // namespace vist
