#include "app/dictation/service_adapters.h"

#include "app/recording/sound_player.h"
#include "app/text/paste_service.h"
#include "app/transcription/model_manager.h"

namespace sayl {

QCoro::Task<void> SoundPlayerFeedbackSounds::preloadTheme(SoundTheme theme) {
  return player_.preloadTheme(theme);
}

QCoro::Task<void> SoundPlayerFeedbackSounds::warmUp(SoundTheme theme,
                                                    std::optional<std::string> outputDeviceUID) {
  return player_.warmUp(theme, std::move(outputDeviceUID));
}

QCoro::Task<void> SoundPlayerFeedbackSounds::play(DictationSound sound, SoundTheme theme,
                                                  std::optional<std::string> outputDeviceUID,
                                                  double volume) {
  return player_.play(sound, theme, std::move(outputDeviceUID), volume);
}

QCoro::Task<double> SoundPlayerFeedbackSounds::audibleDuration(DictationSound sound,
                                                               SoundTheme theme) {
  return player_.audibleDuration(sound, theme);
}

QCoro::Task<PasteOutcome> PasteServiceOutput::pasteTranscript(
    std::string text, std::optional<std::int32_t> targetPid) {
  return service_.pasteTranscript(std::move(text), targetPid);
}

TextTarget PasteServiceOutput::focusedTextTarget() { return service_.focusedTextTarget(); }

std::optional<SelectedModel> ModelManagerSource::selectedModel() const {
  return manager_.selectedModel();
}

bool ModelManagerSource::showFriendlyNames() const { return manager_.showFriendlyNames(); }

QCoro::Task<void> ModelManagerSource::loadCatalogue() { return manager_.loadCatalogue(); }

std::optional<std::filesystem::path> ModelManagerSource::whisperModelFolder(
    const std::string& internalName) const {
  return manager_.whisperModelFolder(internalName);
}

bool ModelManagerSource::isInitializing() const { return manager_.isInitializing(); }

void ModelManagerSource::setOnSelectionChanged(std::function<void()> callback) {
  manager_.onSelectionChanged = std::move(callback);
}

}  // namespace sayl
