/*
 * Hands callers the installed host, or a static console host that writes to stderr when none is
 * set. A job's ProgressStart stores the label, total and start time that ProgressStep draws from,
 * and ProgressEnd closes the bar. An installed host must outlive its use, since just its pointer
 * is kept.
 */
#include "platform/uihost.h"

#include <unistd.h>

#include <cstdio>

#include "platform/clock.h"
#include "platform/numbers.h"

namespace vist {
namespace {
ConsoleHost g_console;
UiHost* g_host = nullptr;
}  // namespace

UiHost& Host() { return g_host ? *g_host : g_console; }
void SetHost(UiHost* host) { g_host = host; }

void ConsoleHost::ShowMessage(const std::string& text, MessageKind kind) {
  std::fprintf(stderr, "%s%s\n", kind == MessageKind::Error ? "error: " : "", text.c_str());
}

bool ConsoleHost::AskYesNo(const std::string& text) {
  std::fprintf(stderr, "%s [%s]\n", text.c_str(), answerYes_ ? "yes" : "no");
  return answerYes_;
}

void ConsoleHost::ProgressStart(const std::string& task, int total, void*) {
  task_ = task;
  total_ = total;
  startMs_ = NowMs();
}

// Assumes the remaining steps take the average time so far: 25 of 100 steps in 10 seconds gives 75
// / 25 * 10 = 30.
long long RemainingSeconds(int done, int total, long long elapsedSeconds) {
  if (done < 1) return 0;
  return static_cast<long long>(static_cast<double>(total - done) / done * elapsedSeconds);
}

bool ConsoleHost::ProgressStep(int done) {
  if (showProgress_ && isatty(STDERR_FILENO) && total_ > 0) {
    double fraction = static_cast<double>(done) / total_;
    if (fraction < 0) fraction = 0;
    if (fraction > 1) fraction = 1;
    long long s = RemainingSeconds(done, total_, (NowMs() - startMs_) / 1000);
    const int width = 30;
    int filled = static_cast<int>(fraction * width);
    // The carriage return redraws the bar over itself; padding to width keeps the bracket in
    // place.
    std::fprintf(stderr, "\r%s: [%-*s] %6s %% ETC: %2lldh:%2lldm:%2llds", task_.c_str(), width,
                 std::string(filled, '#').c_str(), FormatFixed(fraction * 100, 2).c_str(), s / 3600, s / 60 % 60,
                 s % 60);
    std::fflush(stderr);
  }
  // Answered even when no bar is drawn, so cancelling also works with stderr redirected.
  return cancel_.Cancelled();
}

void ConsoleHost::ProgressEnd() {
  if (showProgress_ && isatty(STDERR_FILENO) && total_ > 0) std::fprintf(stderr, "\n");
  // With a zero total, a repeated ProgressEnd prints no second newline.
  total_ = 0;
}

}  // namespace vist
