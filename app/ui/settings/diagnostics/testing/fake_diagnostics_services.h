#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/common/dictation_error.h"
#include "app/ui/settings/diagnostics/diagnostics_services.h"
#include "platform/async/one_shot.h"

namespace sayl::testing {

// The page's services over a test folder. Each transcription waits until the test answers it
// (answerNext), and every call is recorded.
class FakeDiagnosticsServices : public DiagnosticsServices {
 public:
  using Answer = std::function<ComparisonResult()>;

  DiagnosticsPaths folders;
  DiagnosticsModels catalogue;
  bool busy = false;
  bool keepClip = false;
  bool keepRecent = false;
  std::vector<std::string> calls;
  std::vector<std::filesystem::path> revealed;

  DiagnosticsPaths paths() const override { return folders; }
  DiagnosticsModels models() const override { return catalogue; }
  bool isBusy() const override { return busy; }
  void observe(std::function<void()> modelsChanged, std::function<void()> busyChanged) override {
    modelsChanged_ = std::move(modelsChanged);
    busyChanged_ = std::move(busyChanged);
  }
  void setBusy(bool value) {
    busy = value;
    if (busyChanged_) busyChanged_();
  }
  void changeModels() {
    if (modelsChanged_) modelsChanged_();
  }

  QCoro::Task<std::string> transcribeUnfinishedRecording(std::filesystem::path recording) override {
    calls.push_back("transcribeUnfinishedRecording " + recording.filename().string());
    const Answer answer = co_await pending().value();
    co_return answer().text;
  }
  QCoro::Task<ComparisonResult> transcribeForComparison(std::filesystem::path,
                                                        TranscriptionModel model) override {
    calls.push_back("transcribeForComparison " + model.internalName);
    if (busy) throw DictationError::busy(BusyReason::recording);
    const Answer answer = co_await pending().value();
    co_return answer();
  }
  QCoro::Task<void> prewarmSelectedModel() override {
    calls.push_back("prewarmSelectedModel");
    co_return;
  }
  void revealFile(const std::filesystem::path& file, std::function<void()> failed) override {
    revealed.push_back(file);
    if (revealFails && failed) failed();
  }
  bool revealFails = false;
  void saveComparisonClip(const std::filesystem::path& recording) override {
    calls.push_back("saveComparisonClip " + recording.filename().string());
  }
  bool keepComparisonClip() const override { return keepClip; }
  void setKeepComparisonClip(bool keep) override { keepClip = keep; }
  bool keepRecentDictations() const override { return keepRecent; }
  void setKeepRecentDictations(bool keep) override { keepRecent = keep; }

  // Answers the oldest waiting transcription: its answer runs when the caller resumes, so it
  // may throw.
  void answerNext(Answer answer) {
    waiting_.front().trySet(std::move(answer));
    waiting_.pop_front();
  }
  std::size_t waitingCount() const { return waiting_.size(); }

 private:
  platform::async::OneShot<Answer>& pending() { return waiting_.emplace_back(); }

  std::function<void()> modelsChanged_;
  std::function<void()> busyChanged_;
  std::deque<platform::async::OneShot<Answer>> waiting_;
};

}  // namespace sayl::testing
