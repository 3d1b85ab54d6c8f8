// A started program (real builder file, FakeHost, scripted dialogs) for the
// GUI tests; run under Xvfb.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/gtkhost.h"
#include "app/startup.h"
#include "display/recording.h"
#include "image/image.h"
#include "support/fake_host.h"
#include "support/fixtures.h"

namespace vist::test {

class Gui : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EnsureGtk()) << "needs a display (run under xvfb-run)";
    StartupOptions o;
    o.enterDataFolder = false;
    o.applyConsole = false;
    o.host = &host;
    o.display = &display;
    ASSERT_TRUE(StartProgram({}, o));
    SetFileDialogHook([this](FileDialogRequest& req) {
      requests.push_back(req);
      if (answers.empty()) return false;
      FileDialogRequest a = answers.front();
      answers.erase(answers.begin());
      req.path = a.path;
      req.paths = a.paths;
      req.filterIndex = a.filterIndex;
      return !a.path.empty() || !a.paths.empty();
    });
    Settle();
  }
  void TearDown() override {
    SetFileDialogHook(nullptr);
    SetModalHook(nullptr);
    for (const char* name : kWindowTable)
      if (GtkWidget* w = WindowHandle(name)) gtk_widget_hide(w);
    PumpGtk(200);
  }

  // Lets the toolkit map windows and hand out sizes.
  static void Settle() {
    for (int i = 0; i < 20; ++i) {
      while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
      g_usleep(2000);
    }
  }

  // The next file dialog answers with this path (and filter index).
  void Answer(const std::string& path, int filterIndex = 1) {
    FileDialogRequest a;
    a.path = path;
    a.filterIndex = filterIndex;
    answers.push_back(a);
  }

  static GdkPixbuf* Shown(const char* imageWidget) {
    GtkWidget* w = Widget(imageWidget);
    return w ? gtk_image_get_pixbuf(GTK_IMAGE(w)) : nullptr;
  }

  static std::string Entry(const char* name) { return gtk_entry_get_text(GTK_ENTRY(Widget(name))); }

  static void Click(const char* name) {
    GtkWidget* w = Widget(name);
    ASSERT_NE(w, nullptr) << name;
    if (GTK_IS_BUTTON(w))
      gtk_button_clicked(GTK_BUTTON(w));
    else
      g_signal_emit_by_name(w, "clicked");  // tool buttons
  }

  static std::string SavePng(const Image& img, const std::string& path) {
    EXPECT_TRUE(gdk_pixbuf_save(img.Pixbuf(), path.c_str(), "png", nullptr, nullptr));
    return path;
  }

  FakeHost host;
  // Every display shows here: what would have been drawn, and scripted keys.
  RecordingDisplay display;
  std::vector<FileDialogRequest> answers, requests;
};

}  // namespace vist::test
