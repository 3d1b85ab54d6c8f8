#include "platform/log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#include <glib.h>
#include <glib/gstdio.h>

#include "platform/numbers.h"

namespace vist {
namespace {
std::mutex g_sinkMutex;
LogSink g_sink;
}  // namespace

void Log(const char* fmt, ...) {
  // Log lines are formatted in the "C" locale, whichever one the GUI runs
  // under: a log read on another machine (or by a test) must say 0.500000,
  // not 0,500000. uselocale changes this thread only.
  CLocaleScope cLocale;
  va_list ap;
  va_start(ap, fmt);
  va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string line;
  if (n > 0) {
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), fmt, ap);
    line.assign(buf.data(), static_cast<size_t>(n));
  }
  va_end(ap);

  std::lock_guard<std::mutex> lock(g_sinkMutex);
  if (g_sink) {
    g_sink(line);
  } else {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
}

void SetLogSink(LogSink sink) {
  std::lock_guard<std::mutex> lock(g_sinkMutex);
  g_sink = std::move(sink);
}

std::string RedirectLogToFile() {
  gchar* dir = g_build_filename(g_get_user_cache_dir(), "vistereon", nullptr);
  g_mkdir_with_parents(dir, 0700);
  gchar* path = g_build_filename(dir, "vistereon.log", nullptr);
  std::string result;
  if (std::freopen(path, "w", stdout) != nullptr) result = path;
  g_free(path);
  g_free(dir);
  return result;
}

}  // namespace vist
