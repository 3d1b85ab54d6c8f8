// The configuration: the file read at start-up and written at quit, and the
// window frmConfig13 that edits it. The settings live in the window's
// widgets and in the catalogue's enabled flags; the file is a snapshot of
// them (workflows/config.h holds its layout).
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "workflows/config.h"

namespace vist {

// Where this run keeps its configuration file; empty (the tests' start-up)
// reads and writes none.
void SetConfigFile(const std::string& path);
const std::string& ConfigFile();
// "<documents folder>/config.dat".
std::string DefaultConfigFile();

// Restores the settings and the offered layouts from the file; whatever the
// file does not deliver soundly takes its default. With the main window
// (start-up) the window's size and the dialogs' folders are restored too,
// the output folder being the documents folder unless the file names one.
void ReadConfig(GtkWidget* mainWindow);
// Writes the main window's size, the settings, the folders and the offered
// layouts. Shows "Unable to save configuration." (with the cause) when it
// cannot; answers whether the file was written.
bool WriteConfig();

// Settings 0 to 5 (see ConfigSetting): 0 and 5 read or set the check
// buttons, 1 and 2 the resolution fields, 3 and 4 the two reserved values.
long GetSetting(int index);
void SetSetting(const std::string& text, long value, int index);

// The resolution a page-flip display is launched at: the typed one when
// chkResolution13 is ticked (and both values are sizes), else the screen's.
// Logs "NVres requested. Returned %ldx%ld.\n".
Resolution PageFlipResolution();
// chkDisableDShow13: the system (GStreamer) video decoder is not to be used.
// The program session's video players follow the check button.
bool SystemDecoderDisabled();

// Shows frmConfig13, building its two lists the first time.
void ShowConfigWindow();
// Connects the window's buttons and the menu entry that opens it.
void WireConfigWindow();

}  // namespace vist
