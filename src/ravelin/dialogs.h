// The library's GTK side: the " Compression" dialog, the settings dialog of
// an external compressor, and the snapshot of the program's windows taken
// while a file is written. GTK is the program's: the dialogs run only where
// the program has opened a display, and never initialise GTK themselves.
#pragma once

#include <gst/gst.h>
#include <gtk/gtk.h>

#include "ravelin/ravelin.h"

namespace ravelin {

// Whether the program runs a GTK display the dialogs can use.
bool DisplayAvailable();

// Widget names of the compression dialog (resource 204).
inline constexpr const char* kCompressionDialogName = "dlgCompression204";
inline constexpr const char* kDontCompressName = "optDontCompress204";       // 1018
inline constexpr const char* kWindowsMediaName = "optWindowsMedia204";       // 1019
inline constexpr const char* kExternalName = "optExternal204";               // 1020
inline constexpr const char* kCodecListName = "lstCodecs204";                // 1021
inline constexpr int kCloseResponse = 8;
inline constexpr int kCancelResponse = 2;
inline constexpr int kFailedResponse = 3;

// Runs the compression dialog modally; initial is video × 65536 + windows
// media. S_OK with the chosen codec (or null), S_FALSE when cancelled,
// E_FAIL when it ended in failure or cannot run.
HRESULT RunCompressionDialog(GtkWindow* parent, int initial, RavelinCodec** object);

// Name of the settings dialog of an external compressor; its controls are
// named "prop-<property>".
inline constexpr const char* kPropertiesDialogName = "dlgCompressorProperties";
// Shows a settings dialog made from the element's writable properties,
// modal over owner; OK applies the values. False when the element has no
// property to show (or no display is open).
bool ShowCompressorProperties(GtkWindow* owner, GstElement* element);

// The program's active window, or null.
GtkWindow* ActiveWindow();

// Records the program's top-level windows.
void SnapshotWindows();
// Closes the top-level windows opened since the snapshot (by codecs during
// the run). GTK's own pop-up windows (menus, tooltips, lists) are not
// windows of that kind and are left alone. Clears the snapshot.
void CloseWindowsOpenedSinceSnapshot();
// Forgets the snapshot.
void ClearWindowSnapshot();

}  // namespace ravelin
