// Test doubles: a recording host and log capture.
#pragma once

#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/uihost.h"

namespace vist::test {

// Records every message, question and progress call; answers questions from
// a queue (default: no).
class FakeHost : public UiHost {
 public:
  FakeHost() { SetHost(this); }
  ~FakeHost() override { SetHost(nullptr); }

  void ShowMessage(const std::string& text, MessageKind = MessageKind::Info) override { messages.push_back(text); }
  bool AskYesNo(const std::string& text) override {
    questions.push_back(text);
    if (answers.empty()) return false;
    bool a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  void ProgressStart(const std::string& task, int total, void* = nullptr) override {
    progressTask = task;
    progressTotal = total;
    ++progressStarts;
  }
  bool ProgressStep(int done) override {
    steps.push_back(done);
    return cancelAfter >= 0 && static_cast<int>(steps.size()) >= cancelAfter;
  }
  void ProgressEnd() override { ++progressEnds; }
  void SaveUndo() override { ++undoSaves; }
  std::optional<std::string> AvCodecChoice() override { return avCodec; }

  std::vector<std::string> messages, questions;
  std::vector<bool> answers;
  std::string progressTask;
  int progressTotal = 0, progressStarts = 0, progressEnds = 0, undoSaves = 0;
  std::vector<int> steps;
  int cancelAfter = -1;  // ProgressStep reports cancel from this step on
  // The AV writer's codec: its first offer unless a test wants the dialog (nullopt).
  std::optional<std::string> avCodec = std::string();
};

// Captures log lines while alive.
class LogCapture {
 public:
  LogCapture() {
    SetLogSink([this](const std::string& line) { text += line; });
  }
  ~LogCapture() { SetLogSink(nullptr); }
  bool Contains(const std::string& s) const { return text.find(s) != std::string::npos; }
  std::string text;
};

}  // namespace vist::test
