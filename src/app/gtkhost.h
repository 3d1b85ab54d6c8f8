// The GTK face of the host seam: message boxes, questions, progress window.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/uihost.h"

namespace vist {

class GtkHost : public UiHost {
 public:
  void ShowMessage(const std::string& text, MessageKind kind = MessageKind::Info) override;
  bool AskYesNo(const std::string& text) override;
  void ProgressStart(const std::string& task, int total, void* jobWindow = nullptr) override;
  bool ProgressStep(int done) override;
  void ProgressEnd() override;
  bool ProgressShowsFrames() override;
  void PumpEvents() override;
  void SaveUndo() override;
  void ShowPair(const class Image& left, const class Image& right) override;
};

// Runs up to `n` pending main-loop iterations without blocking.
void PumpGtk(int n = 100);

GtkHost& TheGtkHost();

// The millisecond clock the progress window's estimate reads (tests pin it).
// Null restores the system clock.
void SetProgressClock(std::function<int64_t()> clock);

}  // namespace vist
