#pragma once

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/dictation/dictation_model_source.h"
#include "app/dictation/feedback_sounds.h"
#include "app/dictation/invisible_window.h"
#include "app/dictation/transcript_output.h"
#include "app/recording/testing/fake_model_selection.h"
#include "platform/async/one_shot.h"

namespace sayl::testing {

// The model manager's selection as the test sets it, with the start-up flag and the selection
// callback the coordinator installs.
class FakeDictationModelSource final : public DictationModelSource {
 public:
  FakeModelSelection selection;
  bool initializing = false;
  std::function<void()> onSelectionChanged;

  std::optional<SelectedModel> selectedModel() const override { return selection.selectedModel(); }
  bool showFriendlyNames() const override { return selection.showFriendlyNames(); }
  QCoro::Task<void> loadCatalogue() override { return selection.loadCatalogue(); }
  std::optional<std::filesystem::path> whisperModelFolder(
      const std::string& internalName) const override {
    return selection.whisperModelFolder(internalName);
  }
  bool isInitializing() const override { return initializing; }
  void setOnSelectionChanged(std::function<void()> callback) override {
    onSelectionChanged = std::move(callback);
  }

  // Selects a model whose files are (or are not) on disk.
  void select(std::string internalName, bool downloaded = true,
              TranscriptionProvider provider = TranscriptionProvider::corvane) {
    selection.selected = SelectedModel{TranscriptionModel{internalName, provider}, internalName,
                                       internalName, downloaded};
  }
};

// Records every sound asked for; the audible length can be held until the test answers.
class FakeFeedbackSounds final : public FeedbackSounds {
 public:
  struct Played {
    DictationSound sound;
    SoundTheme theme;
    std::optional<std::string> outputDeviceUID;
    double volume;
    friend bool operator==(const Played&, const Played&) = default;
  };

  double audibleSeconds = 0.4;
  std::optional<platform::async::OneShot<void>> audibleDurationGate;

  std::vector<Played> played;
  std::vector<SoundTheme> preloaded;
  std::vector<std::pair<SoundTheme, std::optional<std::string>>> warmUps;
  int audibleDurationQueries = 0;

  QCoro::Task<void> preloadTheme(SoundTheme theme) override {
    preloaded.push_back(theme);
    co_return;
  }
  QCoro::Task<void> warmUp(SoundTheme theme, std::optional<std::string> device) override {
    warmUps.emplace_back(theme, std::move(device));
    co_return;
  }
  QCoro::Task<void> play(DictationSound sound, SoundTheme theme, std::optional<std::string> device,
                         double volume) override {
    played.push_back({sound, theme, std::move(device), volume});
    co_return;
  }
  QCoro::Task<double> audibleDuration(DictationSound, SoundTheme) override {
    ++audibleDurationQueries;
    if (audibleDurationGate) co_await audibleDurationGate->value();
    co_return double(audibleSeconds);
  }

  std::vector<DictationSound> sounds() const {
    std::vector<DictationSound> result;
    for (const auto& entry : played) result.push_back(entry.sound);
    return result;
  }
};

// Records what each paste was given and answers as the test sets it; a paste can be held until
// the test opens the gate.
class FakeTranscriptOutput final : public TranscriptOutput {
 public:
  struct Paste {
    std::string text;
    std::optional<std::int32_t> targetPid;
    friend bool operator==(const Paste&, const Paste&) = default;
  };

  PasteOutcome outcome = PasteOutcome::pasted;
  TextTarget focusedTarget;
  std::vector<Paste> pastes;
  std::optional<platform::async::OneShot<void>> gate;

  QCoro::Task<PasteOutcome> pasteTranscript(std::string text,
                                            std::optional<std::int32_t> targetPid) override {
    pastes.push_back({std::move(text), targetPid});
    if (gate) co_await gate->value();
    co_return PasteOutcome(outcome);
  }
  TextTarget focusedTextTarget() override { return focusedTarget; }
};

// The indicator window: records each pointer-following request.
class FakeInvisibleWindow final : public InvisibleWindow {
 public:
  explicit FakeInvisibleWindow(std::vector<bool>& follows) : follows_(follows) {}
  void setFollowsMouse(bool follows) override { follows_.push_back(follows); }

 private:
  std::vector<bool>& follows_;
};

}  // namespace sayl::testing
