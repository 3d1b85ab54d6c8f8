// The menu bar and the toolbar: tables of entries, each with its label, icon,
// tooltip and command.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace vist {

// One menu entry. `command` is the built-in handler; entries whose feature
// arrives with another part of the program have none until that part
// registers one with SetCommand(label, ...).
struct MenuEntry {
  const char* label;
  const char* icon;     // file under ./graphics/menu/
  const char* tooltip;  // null: none
  void (*command)();
};

struct MenuDef {
  const char* label;
  const MenuEntry* entries;
  int count;
};

// The top-level menus in menu-bar order (Display is built from the catalogue).
const MenuDef* Menus(int* count);

// Attaches (or, with null, detaches) the command of a menu entry or toolbar
// button by its label ("Player") or builder name ("tlbSwap").
void SetCommand(const std::string& key, std::function<void()> command);
// The Display menu's items call this with their ID (28-37 Active, 0-27 Passive).
void SetDisplayCommand(std::function<void(int id)> command);
// Shows the pane pair on display type or layout `id` until the viewer reacts.
void ShowPairOnDisplay(int id);
// Runs the command behind a label or button name, or says it is not available yet.
void RunCommand(const std::string& key, const char* label);

// Builds menubar1 (File, Edit, Display, Batch, Project, Video, Help) and
// wires the toolbar buttons.
void BuildMenus();
// Shows the Passive items whose stereo format is enabled, hides the others.
void RefreshDisplayMenu();
// Appends to `menu` an item with a picture (a file path) and a tooltip whose
// "activate" calls onActivate with `data` as its user data; shown at once.
GtkWidget* AppendPictureItem(GtkWidget* menu, const char* label, const char* iconPath, const char* tooltip,
                             GCallback onActivate, int data);
// The menu item with that label (built items only), or null.
GtkWidget* MenuItem(const std::string& label);
// The Passive item of stereo format `id`, the Active item of display type `id`.
GtkWidget* DisplayMenuItem(int id);

}  // namespace vist
