/*
 * Shows message boxes and drives the progress window of a running job, letting GTK handle pending
 * events between steps so that clicks and redraws still happen. The calls share g_progress:
 * ProgressStart fills it, the Cancel handler sets its flag while events are pumped, and
 * ProgressStep returns that flag for the job to act on. ProgressEnd has to follow, because it
 * gives the job window back the modality ProgressStart took.
 */
#include "app/gtkhost.h"

#include <algorithm>
#include <cstdio>

#include "app/dialogs.h"
#include "app/mainwindow.h"
#include "app/builder.h"
#include "image/image.h"
#include "app/main_state.h"
#include "platform/clock.h"
#include "platform/numbers.h"

namespace vist {

void PumpGtk(int n) {
  for (int i = 0; i < n && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
}

GtkHost& TheGtkHost() {
  static GtkHost host;
  return host;
}

namespace {

int RunMessageBox(GtkMessageType type, GtkButtonsType buttons, const std::string& text) {
  // The text is passed as an argument to "%s", so a percent sign in it is shown as it stands and
  // not read as a format.
  GtkWidget* dlg = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, buttons, "%s", text.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(dlg), TRUE);
  gtk_window_set_title(GTK_WINDOW(dlg), "Vistereon");
  int response = gtk_dialog_run(GTK_DIALOG(dlg));
  gtk_widget_destroy(dlg);
  return response;
}

std::function<int64_t()> g_clock = [] { return NowMs(); };

struct ProgressState {
  int total = 0;
  int64_t startMs = 0;
  bool cancelled = false;
  GtkWidget* jobWindow = nullptr;
  bool wired = false;
} g_progress;

void OnProgressCancel(GtkButton*, gpointer) {
  // The question runs a loop of its own, so the job waits until it is answered; No leaves the flag
  // false and the job goes on.
  g_progress.cancelled = Host().AskYesNo("Are you sure you wish to cancel this operation?");
}

void WireProgress() {
  // The handlers are connected on the first start only; connecting them for every job would ask
  // the cancel question several times per click.
  if (g_progress.wired) return;
  g_progress.wired = true;
  if (GtkWidget* cancel = Widget("cmdCancel2"))
    g_signal_connect(cancel, "clicked", G_CALLBACK(OnProgressCancel), nullptr);
  if (GtkWidget* win = Widget("frmProgress2"))
    g_signal_connect(win, "delete-event", G_CALLBACK(HideOnDelete), nullptr);
}

}  // namespace

void SetProgressClock(std::function<int64_t()> clock) {
  g_clock = clock ? std::move(clock) : [] { return NowMs(); };
}

void GtkHost::ShowMessage(const std::string& text, MessageKind kind) {
  RunMessageBox(kind == MessageKind::Error ? GTK_MESSAGE_ERROR : GTK_MESSAGE_INFO, GTK_BUTTONS_CLOSE, text);
}

bool GtkHost::AskYesNo(const std::string& text) {
  // Closing the box without choosing gives a different response code and so counts as No.
  return RunMessageBox(GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, text) == GTK_RESPONSE_YES;
}

void GtkHost::ProgressStart(const std::string& task, int total, void* jobWindow) {
  WireProgress();
  g_progress.total = total;
  g_progress.cancelled = false;
  g_progress.jobWindow = static_cast<GtkWidget*>(jobWindow);
  if (GtkWidget* bar = Widget("prgProgress2")) {
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar), 0.0);
    gtk_progress_bar_set_text(GTK_PROGRESS_BAR(bar), "");
  }
  if (GtkWidget* label = Widget("lblTask2")) gtk_label_set_text(GTK_LABEL(label), (task + ":").c_str());
  if (g_progress.jobWindow) gtk_window_set_modal(GTK_WINDOW(g_progress.jobWindow), FALSE);
  if (GtkWidget* win = Widget("frmProgress2")) {
    gtk_window_set_modal(GTK_WINDOW(win), TRUE);
    gtk_widget_show(win);
  }
  PumpGtk(100);
  // Read after the pumping, so the time spent drawing the window is not counted as work.
  g_progress.startMs = g_clock();
}

bool GtkHost::ProgressStep(int done) {
  double fraction = g_progress.total > 0 ? static_cast<double>(done) / g_progress.total : 0.0;
  if (fraction < 0) fraction = 0;
  if (fraction > 1) fraction = 1;
  char text[64];
  if (GtkWidget* bar = Widget("prgProgress2")) {
    std::snprintf(text, sizeof text, "%s %%", FormatFixed(fraction * 100, 2).c_str());
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar), fraction);
    gtk_progress_bar_set_text(GTK_PROGRESS_BAR(bar), text);
  }
  // A job that overruns its announced total has nothing left, not negative time.
  long long s = std::max(0LL, RemainingSeconds(done, g_progress.total, (g_clock() - g_progress.startMs) / 1000));
  if (GtkWidget* eta = Widget("lblETA2")) {
    // For s = 3725 this gives 1 h, 62 % 60 = 2 min and 5 s.
    std::snprintf(text, sizeof text, "ETC: %2lldh:%2lldm:%2llds", s / 3600, s / 60 % 60, s % 60);
    gtk_label_set_text(GTK_LABEL(eta), text);
  }
  PumpGtk(100);
  SleepMs(1);
  // A pause holds the job inside this call until the box is unticked or Cancel is confirmed; the
  // pumping lets those clicks arrive.
  while (Ticked("chkPause2") && !g_progress.cancelled) {
    PumpGtk(100);
    SleepMs(100);
  }
  return g_progress.cancelled;
}

void GtkHost::ProgressEnd() {
  if (GtkWidget* win = Widget("frmProgress2")) {
    gtk_window_set_modal(GTK_WINDOW(win), FALSE);
    gtk_widget_hide(win);
  }
  if (g_progress.jobWindow) gtk_window_set_modal(GTK_WINDOW(g_progress.jobWindow), TRUE);
  g_progress.jobWindow = nullptr;
}

bool GtkHost::ProgressShowsFrames() { return Ticked("chkDisplayFrames2"); }

void GtkHost::PumpEvents() { PumpGtk(100); }

// The vist:: prefix reaches the free function; without it the method would call itself without
// end.
void GtkHost::SaveUndo() { vist::SaveUndo(); }

void GtkHost::ShowPair(const Image& left, const Image& right) {
  Image::CopyFromImage(&left, Main().left);
  Image::CopyFromImage(&right, Main().right);
  RefreshPanes();
}

}  // namespace vist
