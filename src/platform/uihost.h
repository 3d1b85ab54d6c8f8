// The seam between the headless core and whatever face drives it.
//
// Deep in the core, operations show messages, ask questions, drive the
// progress window, let the GUI breathe and record undo points. They do it
// through this interface; the GTK program, the command-line tool and the
// tests each install their own implementation.
#pragma once

#include <optional>
#include <string>

#include "platform/cancel.h"

namespace vist {

class Image;

enum class MessageKind { Info, Error };

class UiHost {
 public:
  virtual ~UiHost() = default;

  // Modal information box with one Close button.
  virtual void ShowMessage(const std::string& text, MessageKind kind = MessageKind::Info) = 0;
  // Yes/No question; true only for Yes.
  virtual bool AskYesNo(const std::string& text) = 0;

  // Progress window: total steps, the task label (shown followed by ":").
  // jobWindow is the GUI window running the job, or null.
  virtual void ProgressStart(const std::string& task, int total, void* jobWindow = nullptr) = 0;
  // Returns true when the user cancelled.
  virtual bool ProgressStep(int done) = 0;
  virtual void ProgressEnd() = 0;
  // Whether the job may show its current frames ("display frames" tick).
  virtual bool ProgressShowsFrames() { return false; }

  // Lets pending GUI events run (no-op without a GUI).
  virtual void PumpEvents() {}
  // Records the pane images for one level of undo.
  virtual void SaveUndo() {}
  // Shows a pair of pictures in the main window's panes (video jobs).
  virtual void ShowPair(const Image& /*left*/, const Image& /*right*/) {}
  // The codec of a new AVI or WMV output written through the AV writer
  // library. Nothing: the library asks the person in its own dialog. A name
  // picks that codec without asking; "" takes what the dialog would offer
  // first (no compression for AVI, the first Windows Media codec for WMV),
  // "none" no compression.
  virtual std::optional<std::string> AvCodecChoice() { return std::nullopt; }
};

// The installed host. A console host is installed until someone replaces it.
UiHost& Host();
// Installs a host (not owned); null restores the console host.
void SetHost(UiHost* host);

// Messages on stderr, no questions answered yes unless told, a terminal
// progress bar when stderr is a terminal.
class ConsoleHost : public UiHost {
 public:
  void ShowMessage(const std::string& text, MessageKind kind = MessageKind::Info) override;
  bool AskYesNo(const std::string& text) override;
  void ProgressStart(const std::string& task, int total, void* jobWindow = nullptr) override;
  bool ProgressStep(int done) override;
  void ProgressEnd() override;
  // A console has no dialogs: the codec named by SetAvCodec, else the
  // dialog's first offer.
  std::optional<std::string> AvCodecChoice() override { return avCodec_; }

  void SetAnswerYes(bool yes) { answerYes_ = yes; }
  void SetAvCodec(const std::string& name) { avCodec_ = name; }
  void SetShowProgress(bool show) { showProgress_ = show; }
  // ProgressStep reports cancel once `cancel` is set (the command line's
  // Ctrl-C); a default token never cancels.
  void SetCancel(CancelToken cancel) { cancel_ = cancel; }

 private:
  bool answerYes_ = false;
  std::string avCodec_;
  bool showProgress_ = true;
  CancelToken cancel_;
  int total_ = 0;
  long long startMs_ = 0;
  std::string task_;
};

// Remaining seconds of a job after `done` of `total` steps in `elapsedSeconds`
// whole seconds; 0 before the first step.
long long RemainingSeconds(int done, int total, long long elapsedSeconds);

}  // namespace vist
