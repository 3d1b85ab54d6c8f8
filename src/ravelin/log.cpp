/*
 * Formats printf-style text and passes it to GLib's log at debug level.
 */
#include "ravelin/log.h"

#include <glib.h>

#include <cstdarg>

namespace ravelin {

void Log(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  g_logv(RAVELIN_LOG_DOMAIN, G_LOG_LEVEL_DEBUG, fmt, args);
  va_end(args);
}

}  // namespace ravelin
