/*
 * Fills combo boxes from the stereo catalogue and picks the menu icon for a format or display
 * type.
 */
#include "app/catalogue_combo.h"

#include <string>

#include "stereo/catalogue.h"

namespace vist {

int PopulateCombo(GtkComboBox* combo, bool withDisplayTypes) {
  if (combo == nullptr) return 0;
  // Row 0 goes twice because the second placeholder moves up. Filling the same combo again would
  // leave old rows behind, so callers fill once.
  gtk_combo_box_remove_text(combo, 0);
  gtk_combo_box_remove_text(combo, 0);
  int pos = 0;
  for (int id : ComboIDs(withDisplayTypes)) gtk_combo_box_insert_text(combo, pos++, NameOfID(id).c_str());
  return pos;
}

GtkWidget* FormatIcon(int id) {
  std::string file;
  if (id >= 0 && id < kNumStereoFormats) {
    file = kStereoFormatTable[id].menuIcon;
  } else {
    bool swap = false;
    file = DisplayImageFormat(id, &swap) == kInterlaced ? "glasses_int.png" : "glasses.png";
  }
  return gtk_image_new_from_file(("./graphics/menu/" + file).c_str());
}

}  // namespace vist
