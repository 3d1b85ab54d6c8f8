// The wizard frmWizard15: a page of ready-made first steps, each button one
// operation of the program with fixed settings, on the main window's panes.
#pragma once

namespace vist {

// Connects the buttons and loads the wizard's pictures (once per builder).
void WireWizard();
// Shows the wizard (the program does at start-up).
void ShowWizard();

}  // namespace vist
