#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/ui/main/main_view_services.h"
#include "platform/async/one_shot.h"

namespace sayl::testing {

// The main window's services as a test drives them: state set by hand, and every operation
// recorded; a stop waits for the answer the test gives it.
class FakeMainViewServices final : public MainViewServices {
 public:
  MainViewServicesState state() const override { return current; }
  void observe(std::function<void()> changed) override { changed_ = std::move(changed); }
  AudioMeterFrame meter() const override { return meterFrame; }
  double recordingDuration() const override { return duration; }
  void observeLiveValues(std::function<void()> changed) override {
    liveChanged_ = std::move(changed);
  }

  QCoro::Task<bool> requestMicrophoneAccess() override { co_return microphoneGranted; }
  QCoro::Task<void> startNoteRecording() override {
    ++starts;
    if (startError) throw std::runtime_error(*startError);
    update([](MainViewServicesState& s) { s.isRecording = true; });
    co_return;
  }
  QCoro::Task<std::optional<NoteResult>> stopNoteRecording() override {
    ++stops;
    update([](MainViewServicesState& s) {
      s.isRecording = false;
      s.hasWork = true;
    });
    std::optional<NoteResult> note = co_await stopAnswer.value();
    update([](MainViewServicesState& s) { s.hasWork = false; });
    co_return note;
  }
  void saveNote(const NoteResult& note) override {
    saved.push_back(note);
    if (saveError) throw std::runtime_error(*saveError);
  }
  std::string cleanTranscript(const std::string& text,
                              const std::optional<std::string>& language) const override {
    // As the real rules, a text without words stays without words, and fillers alone leave
    // nothing.
    if (text.find_first_not_of(" \t\n") == std::string::npos) return text;
    if (text == fillersOnly) return {};
    return cleanPrefix + text + (language ? " [" + *language + "]" : "");
  }
  void cancelHotkeyDictation() override { ++hotkeyCancels; }
  QCoro::Task<void> cancelNoteRecording() override {
    ++noteCancels;
    co_return;
  }
  QCoro::Task<void> preloadSelectedModel() override {
    preloads.push_back(current.selectedModel->internalName);
    if (preloadFails) throw std::runtime_error("no model");
    co_return;
  }
  QCoro::Task<void> applyUpgrade(const MainViewUpgrade& upgrade) override {
    applied.push_back(upgrade);
    if (upgradeError) throw std::runtime_error(*upgradeError);
    co_return;
  }
  void dismissUpgrade(const std::string& from) override { dismissed.push_back(from); }
  void clearDownloadError() override { ++downloadErrorClears; }
  QCoro::Task<void> finishUpgrade(bool deleteOld) override {
    finished.push_back(deleteOld);
    update([](MainViewServicesState& s) { s.completedUpgradeMessage.reset(); });
    co_return;
  }

  template <typename F>
  void update(F change) {
    change(current);
    if (changed_) changed_();
  }
  void setMeter(float rms, double seconds) {
    meterFrame.rms = rms;
    ++meterFrame.sequence;
    duration = seconds;
    if (liveChanged_) liveChanged_();
  }

  MainViewServicesState current = [] {
    MainViewServicesState s;
    s.selectedModel = MainViewSelectedModel{"model-a", "Model A", true, true};
    s.hotkeyEnabled = true;
    s.hotkeyDisplay = "Right Alt";
    return s;
  }();
  AudioMeterFrame meterFrame;
  double duration = 0;
  bool microphoneGranted = true;
  std::optional<std::string> startError;
  std::optional<std::string> saveError;
  std::optional<std::string> upgradeError;
  bool preloadFails = false;
  std::string cleanPrefix = "clean:";
  static constexpr const char* fillersOnly = "Um, uh.";
  platform::async::OneShot<std::optional<NoteResult>> stopAnswer;
  int starts = 0, stops = 0, hotkeyCancels = 0, noteCancels = 0, downloadErrorClears = 0;
  std::vector<NoteResult> saved;
  std::vector<std::string> preloads;
  std::vector<MainViewUpgrade> applied;
  std::vector<std::string> dismissed;
  std::vector<bool> finished;

 private:
  std::function<void()> changed_;
  std::function<void()> liveChanged_;
};

}  // namespace sayl::testing
