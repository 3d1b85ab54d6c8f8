/*
 * Joins a command and a file name in two ways: as one quoted line of text, and as an argument list
 * that GLib runs while the caller waits.
 */
#include "platform/spawn.h"

#include <glib.h>

#include <vector>

namespace vist {

std::string CommandLineFor(const std::string& command, const std::string& file) {
  gchar* quoted = g_shell_quote(file.c_str());
  std::string line = command + " " + quoted;
  g_free(quoted);
  return line;
}

Status RunProgramOnFile(const std::string& command, const std::string& file) {
  gint argc = 0;
  gchar** words = nullptr;
  GError* error = nullptr;
  if (!g_shell_parse_argv(command.c_str(), &argc, &words, &error)) {
    const std::string reason = std::string("cannot read the command '") + command + "': " + error->message;
    g_error_free(error);
    return Status::Error(reason);
  }
  // The list borrows its pointers from words and file, so words is freed only after the spawn.
  // "edit -n" with a.png gives edit, -n, a.png and the closing null.
  std::vector<gchar*> argv(words, words + argc);
  argv.push_back(const_cast<gchar*>(file.c_str()));
  argv.push_back(nullptr);
  gint exitStatus = 0;
  const gboolean started = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                                        nullptr, &exitStatus, &error);
  g_strfreev(words);
  if (!started) {
    const std::string reason = std::string("cannot start '") + command + "': " + error->message;
    g_error_free(error);
    return Status::Error(reason);
  }
  return Status::Ok();
}

}  // namespace vist
