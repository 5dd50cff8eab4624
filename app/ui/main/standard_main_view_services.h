#pragma once

#include <memory>

#include "app/ui/main/main_view_services.h"
#include "platform/store/key_value_store.h"
#include "platform/store/user_defaults.h"

class QObject;

namespace platform::desktop {
class MicrophonePermission;
}

namespace sayl {

class DictationCoordinator;
class HistoryContext;
class HistoryManager;
class ModelManager;
class RecordingController;
class SettingsManager;
class TextCleanupManager;

// The main window's services in the running application.
class StandardMainViewServices final : public MainViewServices {
 public:
  struct Services {
    ModelManager& modelManager;
    TextCleanupManager& textCleanupManager;
    HistoryManager& historyManager;
    RecordingController& recordingController;
    DictationCoordinator& dictationCoordinator;
    SettingsManager& settings;
    HistoryContext& modelContext;
    platform::desktop::MicrophonePermission& microphonePermission;
    // The stores whose writes the window tells of when they keep failing; either may be absent.
    platform::store::UserDefaults* defaults = nullptr;
    platform::store::KeyValueStore* keyValueStore = nullptr;
  };

  explicit StandardMainViewServices(Services services);
  ~StandardMainViewServices() override;

  MainViewServicesState state() const override;
  void observe(std::function<void()> changed) override;
  AudioMeterFrame meter() const override;
  double recordingDuration() const override;
  void observeLiveValues(std::function<void()> changed) override;

  QCoro::Task<bool> requestMicrophoneAccess() override;
  QCoro::Task<void> startNoteRecording() override;
  QCoro::Task<std::optional<NoteResult>> stopNoteRecording() override;
  void saveNote(const NoteResult& note) override;
  std::string cleanTranscript(const std::string& text,
                              const std::optional<std::string>& language) const override;
  void cancelHotkeyDictation() override;
  QCoro::Task<void> cancelNoteRecording() override;
  QCoro::Task<void> preloadSelectedModel() override;
  QCoro::Task<void> applyUpgrade(const MainViewUpgrade& upgrade) override;
  void dismissUpgrade(const std::string& fromInternalName) override;
  void clearDownloadError() override;
  QCoro::Task<void> finishUpgrade(bool deleteOld) override;

 private:
  Services services_;
  int textRulesRevision_ = 0;
  // Owns the signal connections, so they end with this object.
  std::unique_ptr<QObject> connections_;
  // After connections_, so they end first: the stores' writers call them on their own threads.
  std::unique_ptr<platform::store::UserDefaults::Observation> defaultsProblem_;
  std::unique_ptr<platform::store::KeyValueStore::Observation> syncedSettingsProblem_;
};

}  // namespace sayl
