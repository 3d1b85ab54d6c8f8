#include "app/startup.h"

#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/adjust_window.h"
#include "app/batch_windows.h"
#include "app/chooser.h"
#include "app/config_window.h"
#include "app/dialogs.h"
#include "app/display.h"
#include "app/filters_window.h"
#include "app/gtkhost.h"
#include "app/main_state.h"
#include "app/mainwindow.h"
#include "app/menus.h"
#include "app/previewsave.h"
#include "app/project_commands.h"
#include "app/wizard_window.h"
#include "platform/log.h"
#include "platform/numbers.h"
#include "platform/paths.h"
#include "platform/threads.h"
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
    const std::string& word = args[i];
    long long number = 0;
    const bool isNumber = ParseWholeNumber(word, number) && number >= LONG_MIN && number <= LONG_MAX;
    if (isNumber) {
      cl.hasFormat = true;
      cl.format = static_cast<long>(number);
    } else if (g_file_test(word.c_str(), G_FILE_TEST_IS_REGULAR)) {
      cl.hasRightPath = true;
      cl.rightPath = AbsolutePath(word);
    } else {
      cl.badFormat = word;
    }
  }
  return cl;
}

std::string UsageText() {
  std::string text =
      "Usage: vistereon [debug] [audio] [FILE [LAYOUT | RIGHT-FILE]]\n"
      "Edits stereo pictures and videos.\n"
      "\n"
      "  debug        keep the log on this terminal\n"
      "  audio        let the video players open every codec FFmpeg can decode\n"
      "  FILE         a stereo picture to open (or a project file ending in .prj)\n"
      "  LAYOUT       how FILE holds its two views (default 1, Cross Eyed):\n";
  for (int id = 0; id < kNumStereoFormats; ++id) {
    char line[128];
    std::snprintf(line, sizeof line, "                 %2d  %s\n", id, kStereoFormatTable[id].name);
    text += line;
  }
  text +=
      "  RIGHT-FILE   a second picture: FILE opens in the left pane, RIGHT-FILE in the right\n"
      "  -h, --help   print this text and exit\n"
      "  --version    print the version and exit\n"
      "\n"
      "The words are read in this order only: \"debug\" first, then \"audio\", then the files.\n";
  return text;
}

bool HandleInfoOptions(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      std::fputs(UsageText().c_str(), stdout);
      return true;
    }
    if (a == "--version") {
      std::printf("vistereon %s\n", VISTEREON_VERSION);
      return true;
    }
  }
  return false;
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
  // Every window carries the program's icon (the desktop's comes from the
  // installed icon theme; this one also serves a run from the build folder).
  gtk_window_set_default_icon_from_file("graphics/vistereon.png", nullptr);
  WireDialogs();
  WireFormatChooser();
  WirePreviewSave();
  gtk_builder_connect_signals(builder, nullptr);
  WireMainWindow();
  BuildMenus();
  WireFilterMenus();
  WireAdjustments();
  WireConfigWindow();
  WireProjectCommands();
  WireBatchWindows();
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
  SetConfigFile(options.configFile);
  ReadConfig(Widget("frmMain"));
  // The OpenGL display thread brings GLUT up before anything can ask it to draw.
  StartDisplay(options.display);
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
    if (!cl.badFormat.empty()) {
      Host().ShowMessage("The layout after " + cl.path + " must be a layout number (0 to 27) or a right picture: " +
                             NotANumberText(cl.badFormat) + " and names no file. The file was not opened.",
                         MessageKind::Error);
    } else if (cl.hasRightPath) {
      Log("Passed in %s for the right pane.\n", cl.rightPath.c_str());
      LoadStartupPair(cl.path, cl.rightPath);
    } else {
      if (cl.hasFormat) Log("Format %ld requested.\n", cl.format);
      LoadStartupFile(cl.path, cl.format);
    }
  }
  if (options.applyConsole && !cl.debug) RedirectLogToFile();
  WireWizard();
  if (options.showWizard) ShowWizard();
  return true;
}

namespace {

gboolean OnTerminationSignal(gpointer signal) {
  Log("Signal %d received.\n", GPOINTER_TO_INT(signal));
  Quit();
  // Outside the main loop proper (start-up pumping events, or a modal dialog
  // running a loop of its own) leaving the main loop would not end the
  // program, or only once a person closed the dialog: it ends here instead.
  if (gtk_main_level() != 1 || g_main_depth() > 1) {
    Log("Ending with a dialog open.\n");
    std::fflush(stdout);
    _exit(0);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

void QuitOnTerminationSignals() {
  for (int sig : {SIGTERM, SIGINT}) g_unix_signal_add(sig, OnTerminationSignal, GINT_TO_POINTER(sig));
}

int RunProgram(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (HandleInfoOptions(args)) return 0;
  gtk_init(nullptr, nullptr);
  QuitOnTerminationSignals();
  // VISTEREON_THREADS limits the worker threads; a value that is not a
  // count is reported and every core used.
  if (Status s = LimitThreadsFromEnvironment(); !s) std::fprintf(stderr, "vistereon: %s\n", s.reason().c_str());
  StartupOptions options;
  options.configFile = DefaultConfigFile();
  options.showWizard = true;
  if (!StartProgram(args, options)) return 0;
  gtk_main();
  return 0;
}

}  // namespace vist
