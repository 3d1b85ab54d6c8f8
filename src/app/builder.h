// The builder object of the process and the widgets and windows it holds.
// Every window of the program reaches its widgets through here.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace vist {

// The builder object of the process (null before it was loaded).
GtkBuilder* Builder();
// A widget of the builder by name, or null.
GtkWidget* Widget(const char* name);
// Whether the check or toggle button `name` is ticked (false when missing).
bool Ticked(const char* name);
// The value of the scale `name` (0 when missing).
double ScaleValue(const char* name);

// The number typed in the entry `name`, read as ParseNumber reads it (a
// decimal point or comma, in every locale). Text that is no number is never
// taken as 0: the person is told, with `what` naming the field ("The frame
// rate"), and the answer is nullopt. A missing entry gives nullopt quietly.
std::optional<double> EntryNumber(const char* name, const std::string& what);
// The same for a whole number (digits only).
std::optional<long long> EntryWholeNumber(const char* name, const std::string& what);

// The top-level windows fetched right after the builder is loaded.
extern const char* const kWindowTable[17];
GtkWidget* WindowHandle(const char* name);

// Takes `builder` (owned from now on) as the process's builder and fetches
// the window table from it.
void AdoptBuilder(GtkBuilder* builder);

}  // namespace vist
