#pragma once

#include "app/dictation/dictation_model_source.h"
#include "app/dictation/feedback_sounds.h"
#include "app/dictation/transcript_output.h"

namespace sayl {

class ModelManager;
class PasteService;
class SoundPlayer;

// The application's services seen through the coordinator's interfaces; start-up hands these to
// the coordinator. Each forwards to the service it wraps, which must outlive it.

class SoundPlayerFeedbackSounds final : public FeedbackSounds {
 public:
  explicit SoundPlayerFeedbackSounds(SoundPlayer& player) : player_(player) {}

  QCoro::Task<void> preloadTheme(SoundTheme theme) override;
  QCoro::Task<void> warmUp(SoundTheme theme, std::optional<std::string> outputDeviceUID) override;
  QCoro::Task<void> play(DictationSound sound, SoundTheme theme,
                         std::optional<std::string> outputDeviceUID, double volume) override;
  QCoro::Task<double> audibleDuration(DictationSound sound, SoundTheme theme) override;

 private:
  SoundPlayer& player_;
};

class PasteServiceOutput final : public TranscriptOutput {
 public:
  explicit PasteServiceOutput(PasteService& service) : service_(service) {}

  QCoro::Task<PasteOutcome> pasteTranscript(std::string text,
                                            std::optional<std::int32_t> targetPid) override;
  TextTarget focusedTextTarget() override;

 private:
  PasteService& service_;
};

class ModelManagerSource final : public DictationModelSource {
 public:
  explicit ModelManagerSource(ModelManager& manager) : manager_(manager) {}

  std::optional<SelectedModel> selectedModel() const override;
  bool showFriendlyNames() const override;
  QCoro::Task<void> loadCatalogue() override;
  std::optional<std::filesystem::path> whisperModelFolder(
      const std::string& internalName) const override;
  bool isInitializing() const override;
  void setOnSelectionChanged(std::function<void()> callback) override;

 private:
  ModelManager& manager_;
};

}  // namespace sayl
