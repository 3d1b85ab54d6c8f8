// The library's diagnostics: GLib log lines under the domain "Ravelin", at
// debug level, so that they stay silent unless the program routes them into
// its own log (the main program does) or G_MESSAGES_DEBUG asks for them.
#pragma once

#define RAVELIN_LOG_DOMAIN "Ravelin"

namespace ravelin {

void Log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace ravelin
