#pragma once

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <string>

#include "app/audio/audio_meter_frame.h"
#include "app/dictation/note_result.h"
#include "app/history/history_storage_state.h"
#include "app/settings/visualizer_style.h"

namespace sayl {

// The selected model as the main window's picker shows it.
struct MainViewSelectedModel {
  std::string internalName;
  std::string shownName;  // friendly or display name, as the user chose
  bool isDownloaded = false;
  bool isSpeechEngine = true;  // else the Whisper engine

  friend bool operator==(const MainViewSelectedModel&, const MainViewSelectedModel&) = default;
};

// A newer successor of the selected model, as the upgrade banner offers it.
struct MainViewUpgrade {
  std::string fromInternalName;
  std::string toInternalName;
  std::string toShownName;

  friend bool operator==(const MainViewUpgrade&, const MainViewUpgrade&) = default;
};

// Everything the main window reads of the services, at one moment.
struct MainViewServicesState {
  bool isRecording = false;
  // The coordinator holds a claim of any kind of work.
  bool hasWork = false;
  bool isLoadingModel = false;
  bool isInitializing = false;
  // The sound server answers: without it nothing records, whatever the model.
  bool soundServerReachable = true;
  std::optional<MainViewSelectedModel> selectedModel;
  bool hotkeyEnabled = false;
  std::string hotkeyDisplay;
  // The hot key is heard only while an X11 application's window has the focus (a Wayland session
  // reading it through XWayland).
  bool hotkeyInX11WindowsOnly = false;
  // The running recording belongs to a hot-key dictation.
  bool hotkeySessionActive = false;
  // A hot-key dictation's recording is being started: the recorder may already say it records.
  bool hotkeyStartInFlight = false;
  HistoryStorageState storageState = HistoryStorageState::healthy;
  std::optional<std::string> lastSaveError;
  // Why the settings file, or the synced documents of the text settings, keep failing to be
  // written; the stores keep the values and try again.
  std::optional<std::string> settingsWriteProblem;
  std::optional<std::string> syncedSettingsWriteProblem;
  std::optional<MainViewUpgrade> availableUpgrade;
  std::optional<std::string> downloadingModelName;
  double downloadProgress = 0;
  // The "Model Updated" question for a finished upgrade, while one waits for an answer.
  std::optional<std::string> completedUpgradeMessage;
  VisualizerStyle visualizerStyle = VisualizerStyle::bars;
  // Counts changes of the text rules, which change what a note's text reads.
  int textRulesRevision = 0;

  friend bool operator==(const MainViewServicesState&, const MainViewServicesState&) = default;
};

// The services of the main window's context, as its view model uses them: the application's
// services in the running app, a double in tests. Main thread.
class MainViewServices {
 public:
  virtual ~MainViewServices() = default;

  virtual MainViewServicesState state() const = 0;
  // `changed` runs whenever a value of state() may have changed.
  virtual void observe(std::function<void()> changed) = 0;
  // The running recording's level and length, which change many times a second; apart from
  // state() so that they redraw only what shows them.
  virtual AudioMeterFrame meter() const = 0;
  virtual double recordingDuration() const = 0;
  virtual void observeLiveValues(std::function<void()> changed) = 0;

  virtual QCoro::Task<bool> requestMicrophoneAccess() = 0;
  virtual QCoro::Task<void> startNoteRecording() = 0;
  // None when nothing recorded or the recording was a hot-key dictation.
  virtual QCoro::Task<std::optional<NoteResult>> stopNoteRecording() = 0;
  // Saves a note to the history as a note (not a dictation), whatever the history setting says;
  // throws the store's error.
  virtual void saveNote(const NoteResult& note) = 0;
  virtual std::string cleanTranscript(const std::string& text,
                                      const std::optional<std::string>& language) const = 0;

  // Cancels the hot-key dictation as a cancel from the hot key would.
  virtual void cancelHotkeyDictation() = 0;
  virtual QCoro::Task<void> cancelNoteRecording() = 0;

  // Loads the selected model when it is downloaded; errors surface at the next transcription.
  virtual QCoro::Task<void> preloadSelectedModel() = 0;

  virtual QCoro::Task<void> applyUpgrade(const MainViewUpgrade& upgrade) = 0;
  virtual void dismissUpgrade(const std::string& fromInternalName) = 0;
  virtual void clearDownloadError() = 0;
  // Answers "Model Updated": the question goes, and the old model's files too when asked.
  virtual QCoro::Task<void> finishUpgrade(bool deleteOld) = 0;
};

}  // namespace sayl
