// The GTK face of the interactive adjustments: the "Adjustments" pop-up menu
// of the toolbar, the arrow box of the Preview and Save window (key labels,
// arrow buttons, step) and the key presses of the main and preview windows.
#pragma once

#include <gtk/gtk.h>

namespace vist {

// Builds the pop-up menu from the adjustment catalogue, attaches it to
// tlbAdjustments, installs the window side of the adjustments and the key
// receiver. Called after the builder file is loaded.
void WireAdjustments();
// The pop-up menu (null before WireAdjustments).
GtkWidget* AdjustmentsMenu();

}  // namespace vist
