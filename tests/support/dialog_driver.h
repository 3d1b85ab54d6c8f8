// Drives a modal GTK window that a test cannot reach through a hook (the AV
// writer library's dialogs): a main-loop timeout waits for the shown
// top-level window of a given widget name and runs a scripted action on it,
// inside the window's own loop. Needs GTK started (EnsureGtk).
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace vist::test {

// The widget named `name` at or under `root` (internal children included), or null.
inline GtkWidget* FindNamed(GtkWidget* root, const std::string& name) {
  if (root == nullptr) return nullptr;
  if (name == gtk_widget_get_name(root)) return root;
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  struct Search {
    const std::string* name;
    GtkWidget* found = nullptr;
  } search{&name};
  gtk_container_forall(
      GTK_CONTAINER(root),
      [](GtkWidget* child, gpointer data) {
        auto* s = static_cast<Search*>(data);
        if (s->found == nullptr) s->found = FindNamed(child, *s->name);
      },
      &search);
  return search.found;
}

// The shown top-level window named `name`, or null.
inline GtkWidget* ShownWindow(const std::string& name) {
  GtkWidget* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l != nullptr && found == nullptr; l = l->next)
    if (gtk_widget_get_visible(GTK_WIDGET(l->data)) && name == gtk_widget_get_name(GTK_WIDGET(l->data)))
      found = GTK_WIDGET(l->data);
  g_list_free(all);
  return found;
}

class DialogDriver {
 public:
  DialogDriver(std::string window, std::function<void(GtkWidget*)> act)
      : window_(std::move(window)), act_(std::move(act)) {
    source_ = g_timeout_add(20, &DialogDriver::Poll, this);
  }
  ~DialogDriver() {
    if (source_ != 0) g_source_remove(source_);
  }
  DialogDriver(const DialogDriver&) = delete;
  DialogDriver& operator=(const DialogDriver&) = delete;

  bool Fired() const { return fired_; }

 private:
  static gboolean Poll(gpointer self) {
    auto* d = static_cast<DialogDriver*>(self);
    GtkWidget* w = ShownWindow(d->window_);
    if (w == nullptr) return TRUE;
    d->fired_ = true;
    d->source_ = 0;
    d->act_(w);
    return FALSE;
  }

  std::string window_;
  std::function<void(GtkWidget*)> act_;
  guint source_ = 0;
  bool fired_ = false;
};

}  // namespace vist::test
