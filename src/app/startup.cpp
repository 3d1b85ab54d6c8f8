#include "app/startup.h"

#include <cstdlib>
#include <filesystem>

#include "app/adjust_window.h"
#include "app/chooser.h"
#include "app/dialogs.h"
#include "app/filters_window.h"
#include "app/gtkhost.h"
#include "app/main_state.h"
#include "app/mainwindow.h"
#include "app/menus.h"
#include "app/previewsave.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/uihost.h"
#include "stereo/catalogue.h"
#include "video/vplayer.h"

namespace vist {

namespace {
bool g_allowAllCodecs = false;
CommandLine g_commandLine;
}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  size_t i = 0;
  if (i < args.size() && args[i] == "debug") {
    cl.debug = true;
    ++i;
  }
  if (i < args.size() && args[i] == "audio") {
    cl.allowAllCodecs = true;
    ++i;
  }
  if (i < args.size()) {
    cl.hasPath = true;
    cl.path = AbsolutePath(args[i]);
    ++i;
  }
  if (cl.hasPath && i < args.size()) {
    cl.hasFormat = true;
    cl.format = std::strtol(args[i].c_str(), nullptr, 10);
  }
  return cl;
}

bool AllowAllCodecsRequested() { return g_allowAllCodecs; }
const CommandLine& LastCommandLine() { return g_commandLine; }

bool LoadBuilder() {
  const char* rel = "graphics/vistereon.builder";
  std::string full = (std::filesystem::current_path() / rel).string();
  GtkBuilder* builder = gtk_builder_new();
  GError* err = nullptr;
  if (gtk_builder_add_from_file(builder, rel, &err) == 0) {
    Log("cannot load: %s\n", full.c_str());
    if (err) g_error_free(err);
    g_object_unref(builder);
    Host().ShowMessage("Missing key files. Please re-install this program.");
    return false;
  }
  AdoptBuilder(builder);
  WireDialogs();
  WireFormatChooser();
  WirePreviewSave();
  gtk_builder_connect_signals(builder, nullptr);
  WireMainWindow();
  BuildMenus();
  WireFilterMenus();
  WireAdjustments();
  return true;
}

bool StartProgram(const std::vector<std::string>& args, const StartupOptions& options) {
  // Paths on the command line belong to the folder the user started in.
  CommandLine cl = ParseCommandLine(args);
  g_commandLine = cl;
  SetDefaultFormats();
  SetHost(options.host ? options.host : &TheGtkHost());
  if (options.enterDataFolder) EnterDataFolder();
  if (!LoadBuilder()) return false;
  // The window is shown before the splash pair is loaded: Best Fit needs the
  // panes' real sizes, which only a mapped window has.
  if (GtkWidget* main = Widget("frmMain")) {
    gtk_widget_show(main);
    for (int i = 0; i < 50 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
  }
  ResetPanes();
  if (cl.allowAllCodecs) {
    g_allowAllCodecs = true;
    Video().AllowAllCodecs();
  }
  if (cl.hasPath) {
    Log("Passed in %s.\n", cl.path.c_str());
    if (cl.hasFormat) Log("Format %ld requested.\n", cl.format);
    LoadStartupFile(cl.path, cl.format);
  }
  if (options.applyConsole && !cl.debug) RedirectLogToFile();
  return true;
}

int RunProgram(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  gtk_init(nullptr, nullptr);
  if (!StartProgram(args, StartupOptions{})) return 0;
  gtk_main();
  return 0;
}

}  // namespace vist
