// The GTK face of the filters: the toolbar filter menus, the filters window
// frmFilters7 mirroring the core filter list, the input box dlgInputBox9 and
// the parameter dialogs frmRepair16 and frmGamma17.
#pragma once

#include <functional>
#include <string>

#include <gtk/gtk.h>

namespace vist {

struct FilterParams;

// Builds the four toolbar filter menus and wires tlbProcess, tlbManual,
// tlbSmart, tlbDepthmap, tlbSwap and tlbFilters; installs the GUI parameter
// asker and the list mirror. Called after the builder file is loaded.
void WireFilterMenus();
// The pop-up menu of a filter group (0 Process, 1 Depthmap, 2 Manual, 3 Smart).
GtkWidget* FilterMenu(int group);

// A toolbar menu item: ask, apply to the panes, add to the list, refresh.
void RunFilterCommand(int id);

// Creates the filters window on first use ("Creating filters dialog.").
void EnsureFiltersDialog();
// Shows it. Modal: it becomes modal and the parent stops being modal until
// the filters window is closed.
void ShowFiltersDialog(bool modal, GtkWidget* parent);

// What the filters window says about its list (lblPurpose7).
inline constexpr const char* kFilterListPurpose =
    "Adding a filter here does not change the pictures: \"Filters To Apply\" is the list that is replayed on every "
    "frame of a video, on each pair of a batch and in a saved filter set. \"Run on Pair\" runs it on the pictures "
    "in the panes now.";
// "Run on Pair": runs the whole list on the pane pair (one undo point).
void RunFilterListOnPair();

// The input box: true for OK, with the entry's text.
bool AskValue(const std::string& prompt, const std::string& initial, std::string& text);

// The channel dialog (presets from the panes, previews) and the levels dialog.
void RunChannelDialog(FilterParams& flags);
void RunLevelsDialog(float& minimum, float& maximum, float& gamma);
// Connects the two dialogs' controls (part of WireFilterMenus).
void WireParamDialogs();

// The open video or image sequence, as the video slots report it. Without a
// query nothing is open.
struct FilterVideoQuery {
  std::function<bool()> isOpen;
  std::function<long()> currentFrame;
};
void SetFilterVideoQuery(FilterVideoQuery query);

// Asks for a filter set path (save: a save dialog); empty when cancelled.
// Replaceable so that tests and other faces need no file dialog.
using FilterFileChooser = std::function<std::string(bool save)>;
void SetFilterFileChooser(FilterFileChooser chooser);

}  // namespace vist
