// Combo boxes and icons filled from the stereo catalogue.
#pragma once

#include <gtk/gtk.h>

namespace vist {

// Removes the combo's two placeholder rows, inserts the enabled stereo
// formats (and, when asked, the display types); answers the rows inserted.
int PopulateCombo(GtkComboBox* combo, bool withDisplayTypes);

// A new image widget with the menu icon of a stereo format or display type.
GtkWidget* FormatIcon(int id);

}  // namespace vist
