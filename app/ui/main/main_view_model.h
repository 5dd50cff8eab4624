#pragma once

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <string>

#include "app/ui/main/main_view_services.h"
#include "platform/async/detached_task.h"

class QWindow;

namespace platform::clock {
class Clock;
}
namespace platform::desktop {
class Pasteboard;
}

namespace sayl {

// The main window's state and actions: which stage shows, its texts, the note a recording made
// here turned into, the window's errors and the model upgrade. Every rule lives here so the view
// only binds; the services come through MainViewServices. Main thread.
class MainViewModel final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool attended READ attended WRITE setAttended NOTIFY attendedChanged)
  Q_PROPERTY(int stagePhase READ stagePhase NOTIFY changed)
  Q_PROPERTY(bool isRecording READ isRecording NOTIFY changed)
  Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY changed)
  Q_PROPERTY(QString processingTitle READ processingTitle NOTIFY changed)
  Q_PROPERTY(bool isInitializing READ isInitializing NOTIFY changed)
  Q_PROPERTY(bool canStart READ canStart NOTIFY changed)
  Q_PROPERTY(QString idleHint READ idleHint NOTIFY changed)
  Q_PROPERTY(bool idleHintIsAlert READ idleHintIsAlert NOTIFY changed)
  Q_PROPERTY(bool showsReadyCaption READ showsReadyCaption NOTIFY changed)
  Q_PROPERTY(bool hotkeyEnabled READ hotkeyEnabled NOTIFY changed)
  Q_PROPERTY(QString hotkeyDisplay READ hotkeyDisplay NOTIFY changed)
  Q_PROPERTY(QString hotkeyReach READ hotkeyReach NOTIFY changed)
  Q_PROPERTY(bool hasResult READ hasResult NOTIFY changed)
  Q_PROPERTY(QString transcript READ transcript NOTIFY changed)
  Q_PROPERTY(QString resultCaption READ resultCaption NOTIFY changed)
  Q_PROPERTY(bool transcriptIsLong READ transcriptIsLong NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)
  Q_PROPERTY(bool hasSelectedModel READ hasSelectedModel NOTIFY changed)
  Q_PROPERTY(QString selectedModelName READ selectedModelName NOTIFY changed)
  Q_PROPERTY(bool selectedModelDownloaded READ selectedModelDownloaded NOTIFY changed)
  Q_PROPERTY(QString selectedModelGlyph READ selectedModelGlyph NOTIFY changed)
  Q_PROPERTY(QStringList notices READ notices NOTIFY changed)
  Q_PROPERTY(bool showsUpgradeBanner READ showsUpgradeBanner NOTIFY changed)
  Q_PROPERTY(QString upgradeModelName READ upgradeModelName NOTIFY changed)
  Q_PROPERTY(bool upgradeIsUpdating READ upgradeIsUpdating NOTIFY changed)
  Q_PROPERTY(double upgradeProgress READ upgradeProgress NOTIFY changed)
  Q_PROPERTY(QString upgradeSubtitle READ upgradeSubtitle NOTIFY changed)
  Q_PROPERTY(QString completedUpgradeMessage READ completedUpgradeMessage NOTIFY changed)
  Q_PROPERTY(QString visualizerStyle READ visualizerStyle NOTIFY changed)
  Q_PROPERTY(double meterLevel READ meterLevel NOTIFY liveValuesChanged)
  Q_PROPERTY(double meterPeak READ meterPeak NOTIFY liveValuesChanged)
  Q_PROPERTY(double meterSpeechBandShare READ meterSpeechBandShare NOTIFY liveValuesChanged)
  Q_PROPERTY(double meterSequence READ meterSequence NOTIFY liveValuesChanged)
  Q_PROPERTY(QColor stageGlowColor READ stageGlowColor NOTIFY liveValuesChanged)
  Q_PROPERTY(QString durationText READ durationText NOTIFY liveValuesChanged)
  Q_PROPERTY(QString durationTenths READ durationTenths NOTIFY liveValuesChanged)
  Q_PROPERTY(bool showSetup READ showSetup WRITE setShowSetup NOTIFY changed)
  Q_PROPERTY(bool copied READ copied NOTIFY copyChanged)
  Q_PROPERTY(QString copyLabel READ copyLabel NOTIFY copyChanged)
  Q_PROPERTY(bool copyFailed READ copyFailed NOTIFY copyChanged)

 public:
  using Now = std::function<QDateTime()>;

  static constexpr const char* microphoneRefusedText =
      "Sayl could not open a microphone. Check that one is connected and not muted in your "
      "sound settings.";
  static constexpr const char* soundServerMissingText =
      "Sayl could not reach the sound server (PipeWire or PulseAudio), so it cannot record. "
      "Start the sound server, then quit Sayl and start it again.";

  // `showSetup`: whether the onboarding opens at once (the setup was never finished).
  MainViewModel(MainViewServices& services, platform::desktop::Pasteboard& pasteboard,
                platform::clock::Clock& continuousClock, bool showSetup, Now now,
                QObject* parent = nullptr);
  ~MainViewModel() override;

  // Whether the user may be looking at the window: the application is the active one (until
  // told otherwise). A hot-key dictation started while it is not, as into another application,
  // leaves everything the view shows as it was, its live values too, until the dictation is over
  // or the application is active again. Nobody watches the window meanwhile, and on a desktop
  // that draws in software each of its frames takes from the share of the processor that the
  // dictation the user does watch needs, at its start, stop and paste.
  bool attended() const { return attended_; }
  void setAttended(bool attended);

  int stagePhase() const;
  bool isRecording() const { return state_.isRecording; }
  bool isProcessing() const { return state_.hasWork || state_.isLoadingModel; }
  // The processing stage's title: "Loading model" or "Transcribing", for what it last showed.
  // It stays while the stage leaves, so that a launch's model load does not turn into a
  // transcription as it fades: nothing was recorded.
  QString processingTitle() const;
  bool isInitializing() const { return state_.isInitializing; }
  bool canStart() const;
  QString idleHint() const;
  bool idleHintIsAlert() const;
  bool showsReadyCaption() const;
  bool hotkeyEnabled() const { return state_.hotkeyEnabled; }
  QString hotkeyDisplay() const { return QString::fromStdString(state_.hotkeyDisplay); }
  QString hotkeyReach() const;
  bool hasResult() const { return transcriptionText_.has_value(); }
  // The note's text after the text rules, recomputed at every read so a rule change shows at once.
  QString transcript() const;
  QString resultCaption() const;
  // 140 user-perceived characters or more: the page sets it a size smaller.
  bool transcriptIsLong() const;
  QString error() const { return error_.value_or(QString()); }
  bool hasSelectedModel() const { return state_.selectedModel.has_value(); }
  QString selectedModelName() const;
  bool selectedModelDownloaded() const;
  QString selectedModelGlyph() const;
  QStringList notices() const;
  bool showsUpgradeBanner() const;
  QString upgradeModelName() const;
  bool upgradeIsUpdating() const;
  double upgradeProgress() const;
  QString upgradeSubtitle() const;
  QString completedUpgradeMessage() const;
  QString visualizerStyle() const;
  double meterLevel() const { return meter_.rms; }
  double meterPeak() const { return meter_.peak; }
  double meterSpeechBandShare() const { return meter_.speechBandShare; }
  double meterSequence() const { return static_cast<double>(meter_.sequence); }
  QColor stageGlowColor() const;
  QString durationText() const;
  QString durationTenths() const;
  bool showSetup() const { return showSetup_; }
  void setShowSetup(bool value);
  bool copied() const { return copied_; }
  QString copyLabel() const;
  bool copyFailed() const { return copyFailed_; }

  // The window came on screen: the selected model starts loading when it is downloaded, and
  // again whenever the selection or its download changes.
  Q_INVOKABLE void viewShown();
  Q_INVOKABLE void startNote();
  Q_INVOKABLE void stopNote();
  Q_INVOKABLE void discardRecording();
  Q_INVOKABLE void goBack();
  Q_INVOKABLE void clearError();
  Q_INVOKABLE void copyTranscript();
  // Writes the note's text to `file` (a local file address), readable by the user alone; a
  // failure becomes the window's error.
  Q_INVOKABLE void saveTranscript(const QUrl& file);
  // Asks where to save the transcript (the application's one save dialog, kept above `window`,
  // the window that asked), then saves there.
  Q_INVOKABLE void chooseTextFile(QWindow* window);
  // A mail with the transcript, in the user's mail application, or a word that there is none.
  Q_INVOKABLE void emailTranscript();
  Q_INVOKABLE void applyUpgrade();
  Q_INVOKABLE void dismissUpgrade();
  // The answer to "Model Updated"; closing it any other way keeps the old model.
  Q_INVOKABLE void finishUpgrade(bool deleteOld);
  Q_INVOKABLE void showOnboarding() { setShowSetup(true); }

  // A shortcut ("Ctrl+R") as this desktop writes it, for help texts.
  Q_INVOKABLE static QString shortcutText(const QString& portable);
  // See stageChildTop (recording_stage_rules.h).
  Q_INVOKABLE static double stageChildTop(double height, double childHeight, double heroCentre,
                                          double centre, double topInset);

  // The tasks the actions started, for those who wait on them (tests).
  const std::optional<platform::async::DetachedTask<void>>& lastAction() const {
    return lastAction_;
  }

 Q_SIGNALS:
  void changed();
  void attendedChanged();
  void copyChanged();
  void liveValuesChanged();

 private:
  void refresh();
  void refreshLiveValues();
  void setError(QString text);
  void runAction(std::function<QCoro::Task<void>()> work);
  void updatePreload();
  QCoro::Task<void> startNoteTask();
  QCoro::Task<void> stopNoteTask();
  QCoro::Task<void> applyUpgradeTask(MainViewUpgrade upgrade);
  QCoro::Task<void> finishUpgradeTask(bool deleteOld);
  QCoro::Task<void> resetCopyTask(std::stop_token stop);

  MainViewServices& services_;
  platform::desktop::Pasteboard& pasteboard_;
  platform::clock::Clock& clock_;
  Now now_;
  // What the view shows: the services' state but while it is held for a dictation.
  MainViewServicesState state_;
  bool attended_ = true;
  bool heldForDictation_ = false;
  // What the processing stage last stood for: a model load, not a transcription.
  bool processingLoadsModel_ = false;
  AudioMeterFrame meter_;
  double recordingDuration_ = 0;
  std::optional<std::string> transcriptionText_;
  std::optional<std::string> transcriptionLanguage_;
  std::optional<double> resultDuration_;
  std::optional<QDateTime> resultDate_;
  std::optional<QString> error_;
  bool showSetup_ = false;
  bool copied_ = false;
  bool copyFailed_ = false;
  bool shown_ = false;
  std::optional<std::string> preloadKey_;
  std::optional<platform::async::DetachedTask<void>> preloadTask_;
  std::optional<platform::async::DetachedTask<void>> copyResetTask_;
  std::optional<platform::async::DetachedTask<void>> lastAction_;
};

}  // namespace sayl
