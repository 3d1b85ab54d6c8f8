// The program's log: printf-style lines on standard output.
#pragma once

#include <functional>
#include <string>

namespace vist {

// Writes one formatted log line (the caller supplies any newline).
void Log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Tests and the CLI can route log lines elsewhere. A null sink restores stdout.
using LogSink = std::function<void(const std::string&)>;
void SetLogSink(LogSink sink);

// Without "debug" the console is hidden: the log goes to
// $XDG_CACHE_HOME/vistereon/vistereon.log instead of the terminal.
// Returns the path used, or an empty string when it could not be opened.
std::string RedirectLogToFile();

}  // namespace vist
