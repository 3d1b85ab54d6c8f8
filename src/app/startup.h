// Start-up: command line, builder file, window table, the splash pair.
#pragma once

#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "app/builder.h"

namespace vist {

class UiHost;
class DisplayBackend;

struct CommandLine {
  bool debug = false;
  bool allowAllCodecs = false;
  bool hasPath = false;
  std::string path;  // made absolute against the starting folder
  long format = 1;   // "Cross Eyed" unless a number follows the path
  bool hasFormat = false;
  // A picture file after the path instead of a number: `path` is the left
  // view and this the right one (absolute).
  bool hasRightPath = false;
  std::string rightPath;
  // The word after the path when it is neither a whole number nor a file:
  // the file is then not opened (a layout is never guessed).
  std::string badFormat;
};

// Reads [debug] [audio] [path [format | right-path]] exactly in that order;
// words in any other place are taken as the path or the number. A word after
// the path that names an existing file (and is no number) is the right view.
// Paths are made absolute against the current folder, so call this before
// changing folder.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// What `vistereon --help` prints.
std::string UsageText();
// `--help`, `-h` or `--version` anywhere on the line: prints the usage or the
// version and answers true (the program then ends without starting the GUI).
bool HandleInfoOptions(const std::vector<std::string>& args);

// Program-wide options that later steps read.
bool AllowAllCodecsRequested();
// The command line of the last start-up.
const CommandLine& LastCommandLine();

// Loads "graphics/vistereon.builder" from the current folder, fetches the
// window table and wires the main window. Shows "Missing key files. Please
// re-install this program." when the file cannot be loaded.
bool LoadBuilder();

struct StartupOptions {
  bool enterDataFolder = true;  // change to the data folder first
  bool applyConsole = true;     // hide the console (log to file) unless debug
  UiHost* host = nullptr;       // the face's host; null installs the GTK one
  std::string configFile;       // read at start, written at quit; empty: none
  // Shows every display method instead of the OpenGL thread (tests); null
  // starts the OpenGL display thread.
  DisplayBackend* display = nullptr;
  // Shows the wizard once start-up is done (the program does; the tests
  // open it when they want it).
  bool showWizard = false;
};

// Steps up to (not including) the main loop. Answers false when the builder
// could not be loaded (the program then ends).
bool StartProgram(const std::vector<std::string>& args, const StartupOptions& options);

// SIGTERM and SIGINT end the program the way File > Quit does: the main loop
// runs Quit, not the signal handler.
void QuitOnTerminationSignals();

// The whole program: start-up, main loop, exit status 0.
int RunProgram(int argc, char** argv);

}  // namespace vist
