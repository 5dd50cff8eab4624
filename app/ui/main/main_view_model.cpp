#include "app/ui/main/main_view_model.h"

#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QTextBoundaryFinder>

#include <exception>
#include <utility>

#include "app/dictation/dictation_failure.h"
#include "app/ui/design/component_texts.h"
#include "app/ui/indicator/indicator_model.h"
#include "app/ui/main/main_view_state.h"
#include "app/ui/main/recording_stage_rules.h"
#include "app/ui/main/text_file_dialog.h"
#include "app/ui/main/transcript_copy.h"
#include "platform/async/sleep.h"
#include "platform/clock/clock.h"
#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

const platform::log::Logger& mainViewLogger() {
  static const platform::log::Logger instance(std::string(platform::log::kAppSubsystem),
                                              "MainView");
  return instance;
}

// How long "Copied" stays after the last click.
constexpr double kCopyConfirmationSeconds = 1.6;

QString errorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& thrown) {
    return QString::fromUtf8(thrown.what());
  } catch (...) {
    return QStringLiteral("An unknown error occurred.");
  }
}

}  // namespace

MainViewModel::MainViewModel(MainViewServices& services, platform::desktop::Pasteboard& pasteboard,
                             platform::clock::Clock& continuousClock, bool showSetup, Now now,
                             QObject* parent)
    : QObject(parent),
      services_(services),
      pasteboard_(pasteboard),
      clock_(continuousClock),
      now_(std::move(now)),
      state_(services.state()),
      showSetup_(showSetup) {
  processingLoadsModel_ = state_.isLoadingModel;
  services_.observe([this] { refresh(); });
  services_.observeLiveValues([this] { refreshLiveValues(); });
  refreshLiveValues();
}

void MainViewModel::refreshLiveValues() {
  if (heldForDictation_) return;
  const AudioMeterFrame meter = services_.meter();
  const double duration = services_.recordingDuration();
  if (meter == meter_ && duration == recordingDuration_) return;
  meter_ = meter;
  recordingDuration_ = duration;
  Q_EMIT liveValuesChanged();
}

QString MainViewModel::visualizerStyle() const {
  return QString::fromUtf8(rawValue(state_.visualizerStyle).data(),
                           static_cast<qsizetype>(rawValue(state_.visualizerStyle).size()));
}

QColor MainViewModel::stageGlowColor() const {
  QColor glow = visualizerStyleTint(state_.visualizerStyle);
  glow.setAlphaF(static_cast<float>(
      stageGlowOpacity(meter_.rms, state_.visualizerStyle == VisualizerStyle::ember)));
  return glow;
}

QString MainViewModel::durationText() const {
  return durationDisplayTexts(recordingDuration_).first;
}

QString MainViewModel::durationTenths() const {
  return durationDisplayTexts(recordingDuration_).second;
}

MainViewModel::~MainViewModel() {
  if (preloadTask_) preloadTask_->cancel();
  if (copyResetTask_) copyResetTask_->cancel();
}

void MainViewModel::setAttended(bool attended) {
  if (attended == attended_) return;
  attended_ = attended;
  Q_EMIT attendedChanged();
  refresh();
}

void MainViewModel::refresh() {
  MainViewServicesState next = services_.state();
  const bool dictating = next.hotkeySessionActive || next.hotkeyStartInFlight;
  const bool wasHeld = heldForDictation_;
  if (attended_) {
    heldForDictation_ = false;
  } else if (dictating && !isRecording()) {
    // One the window already shows recording, begun while the user looked, goes on showing.
    heldForDictation_ = true;
  } else if (!dictating && !next.isRecording && !next.hasWork && !next.isLoadingModel) {
    heldForDictation_ = false;
  }
  if (heldForDictation_) return;
  if (wasHeld) refreshLiveValues();
  if (next == state_) return;
  state_ = std::move(next);
  if (isProcessing()) processingLoadsModel_ = state_.isLoadingModel;
  updatePreload();
  Q_EMIT changed();
}

QString MainViewModel::processingTitle() const {
  return processingLoadsModel_ ? QStringLiteral("Loading model") : QStringLiteral("Transcribing");
}

int MainViewModel::stagePhase() const {
  return static_cast<int>(stagePhaseFor(isRecording(), isProcessing(), hasResult()));
}

bool MainViewModel::canStart() const {
  return sayl::canStartNote(isProcessing(), hasSelectedModel(), selectedModelDownloaded());
}

namespace {

IdleHintInputs idleHintInputsOf(const MainViewServicesState& state, bool isProcessing) {
  return IdleHintInputs{
      .soundServerReachable = state.soundServerReachable,
      .isInitializing = state.isInitializing,
      .hasSelectedModel = state.selectedModel.has_value(),
      .selectedModelDownloaded = state.selectedModel && state.selectedModel->isDownloaded,
      .isProcessing = isProcessing,
      .hotkeyEnabled = state.hotkeyEnabled,
      .hotkeyDisplay = QString::fromStdString(state.hotkeyDisplay),
      .hotkeyInX11WindowsOnly = state.hotkeyInX11WindowsOnly,
  };
}

}  // namespace

QString MainViewModel::hotkeyReach() const {
  return sayl::hotkeyReach(state_.hotkeyInX11WindowsOnly);
}

QString MainViewModel::idleHint() const {
  return sayl::idleHint(idleHintInputsOf(state_, isProcessing()));
}

bool MainViewModel::idleHintIsAlert() const {
  return sayl::idleHintIsAlert(idleHintInputsOf(state_, isProcessing()));
}

bool MainViewModel::showsReadyCaption() const {
  return state_.soundServerReachable && !isProcessing() && hasSelectedModel() &&
         selectedModelDownloaded();
}

QString MainViewModel::transcript() const {
  if (!transcriptionText_) return QString();
  return QString::fromStdString(
      services_.cleanTranscript(*transcriptionText_, transcriptionLanguage_));
}

QString MainViewModel::resultCaption() const {
  if (!transcriptionText_) return QString();
  return sayl::resultCaption(resultDuration_, transcript(), resultDate_.value_or(now_()));
}

bool MainViewModel::transcriptIsLong() const {
  const QString text = transcript();
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (graphemes.toNextBoundary() != -1) {
    if (++count >= 140) return true;
  }
  return false;
}

QString MainViewModel::shortcutText(const QString& portable) {
  return nativeShortcutText(portable);
}

double MainViewModel::stageChildTop(double height, double childHeight, double heroCentre,
                                    double centre, double topInset) {
  return sayl::stageChildTop(height, childHeight, heroCentre, centre, topInset);
}

QString MainViewModel::selectedModelName() const {
  return state_.selectedModel ? QString::fromStdString(state_.selectedModel->shownName) : QString();
}

bool MainViewModel::selectedModelDownloaded() const {
  return state_.selectedModel && state_.selectedModel->isDownloaded;
}

QString MainViewModel::selectedModelGlyph() const {
  if (state_.selectedModel && state_.selectedModel->isSpeechEngine) {
    return QStringLiteral("sayl.waveform");
  }
  return QStringLiteral("sayl.model");
}

QStringList MainViewModel::notices() const {
  QStringList notices;
  switch (state_.storageState) {
    case HistoryStorageState::healthy:
      break;
    case HistoryStorageState::resetFromUnreadableStore:
      notices << QStringLiteral(
          "Your history file couldn't be read, so history has started fresh. The old file was "
          "kept in Sayl's data folder (~/.local/share/sayl unless XDG_DATA_HOME says otherwise).");
      break;
    case HistoryStorageState::inMemoryOnly:
      notices << QStringLiteral(
          "History can't be saved to disk right now. New entries will be lost when Sayl quits.");
      break;
  }
  if (state_.lastSaveError) {
    notices << QStringLiteral("The last transcript couldn't be saved to History: ") +
                   QString::fromStdString(*state_.lastSaveError);
  }
  if (state_.settingsWriteProblem) {
    notices << QStringLiteral("Your settings couldn't be saved to disk (") +
                   QString::fromStdString(*state_.settingsWriteProblem) +
                   QStringLiteral("). Sayl keeps them and tries again.");
  }
  if (state_.syncedSettingsWriteProblem) {
    notices << QStringLiteral("Your text settings couldn't be saved to the sync folder (") +
                   QString::fromStdString(*state_.syncedSettingsWriteProblem) +
                   QStringLiteral("). Sayl keeps them and tries again.");
  }
  return notices;
}

bool MainViewModel::showsUpgradeBanner() const {
  return !isRecording() && !isProcessing() && !isInitializing() &&
         state_.availableUpgrade.has_value();
}

QString MainViewModel::upgradeModelName() const {
  return state_.availableUpgrade ? QString::fromStdString(state_.availableUpgrade->toShownName)
                                 : QString();
}

bool MainViewModel::upgradeIsUpdating() const {
  return state_.availableUpgrade && state_.downloadingModelName &&
         *state_.downloadingModelName == state_.availableUpgrade->toInternalName;
}

double MainViewModel::upgradeProgress() const {
  return upgradeIsUpdating() ? state_.downloadProgress : 0;
}

QString MainViewModel::upgradeSubtitle() const {
  if (upgradeIsUpdating())
    return QStringLiteral("Downloading ") + upgradeModelName() + QChar(0x2026);
  return upgradeModelName() + QStringLiteral(" gives better results than your current model.");
}

QString MainViewModel::completedUpgradeMessage() const {
  return state_.completedUpgradeMessage ? QString::fromStdString(*state_.completedUpgradeMessage)
                                        : QString();
}

void MainViewModel::setShowSetup(bool value) {
  if (showSetup_ == value) return;
  showSetup_ = value;
  Q_EMIT changed();
}

QString MainViewModel::copyLabel() const {
  if (!copied_) return QStringLiteral("Copy");
  return copyFailed_ ? QStringLiteral("Copy failed") : QStringLiteral("Copied");
}

void MainViewModel::setError(QString text) {
  error_ = std::move(text);
  Q_EMIT changed();
}

void MainViewModel::clearError() {
  if (!error_) return;
  error_.reset();
  Q_EMIT changed();
}

void MainViewModel::runAction(std::function<QCoro::Task<void>()> work) {
  lastAction_ = platform::async::DetachedTask<void>::start(std::move(work));
}

void MainViewModel::viewShown() {
  if (shown_) return;
  shown_ = true;
  updatePreload();
}

void MainViewModel::updatePreload() {
  if (!shown_) return;
  std::optional<std::string> key;
  if (selectedModelDownloaded()) key = state_.selectedModel->internalName;
  if (preloadTask_ && key == preloadKey_) return;
  preloadKey_ = key;
  if (preloadTask_) preloadTask_->cancel();
  preloadTask_.reset();
  if (!key) return;
  preloadTask_ =
      platform::async::DetachedTask<void>::start([this](std::stop_token stop) -> QCoro::Task<void> {
        try {
          co_await services_.preloadSelectedModel();
        } catch (const std::exception& error) {
          // The error shows again, to the user, when a recording is transcribed.
          if (!stop.stop_requested()) {
            mainViewLogger().info("Preloading the selected model failed: %{public}s",
                                  std::string(error.what()));
          }
        }
      });
}

void MainViewModel::startNote() {
  runAction([this] { return startNoteTask(); });
}

QCoro::Task<void> MainViewModel::startNoteTask() {
  const bool granted = co_await services_.requestMicrophoneAccess();
  if (!granted) {
    setError(QString::fromUtf8(services_.state().soundServerReachable ? microphoneRefusedText
                                                                      : soundServerMissingText));
    co_return;
  }
  transcriptionText_.reset();
  transcriptionLanguage_.reset();
  resultDuration_.reset();
  resultDate_.reset();
  Q_EMIT changed();
  std::exception_ptr failure;
  try {
    co_await services_.startNoteRecording();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) setError(errorText(failure));
}

void MainViewModel::stopNote() {
  runAction([this] { return stopNoteTask(); });
}

QCoro::Task<void> MainViewModel::stopNoteTask() {
  std::optional<NoteResult> note;
  std::exception_ptr failure;
  try {
    note = co_await services_.stopNoteRecording();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    setError(errorText(failure));
    co_return;
  }
  if (!note) co_return;
  // A note the model heard no word in has no page to show, nothing to copy, share or keep: it
  // says so instead, as the hot-key indicator does. One whose words the cleanup rules all remove
  // ("Um, uh.") is still the user's: its page shows what the rules leave, and the history keeps
  // the words as heard.
  if (wordCount(QString::fromStdString(note->text)) == 0) {
    const std::string_view noSpeech = failureText(DictationFailure::noSpeech);
    setError(QString::fromUtf8(noSpeech.data(), static_cast<qsizetype>(noSpeech.size())));
    co_return;
  }
  transcriptionLanguage_ = note->language;
  resultDuration_ = note->duration;
  resultDate_ = now_();
  transcriptionText_ = note->text;
  Q_EMIT changed();
  try {
    services_.saveNote(*note);
  } catch (...) {
    setError(errorText(std::current_exception()));
  }
}

void MainViewModel::discardRecording() {
  if (state_.hotkeySessionActive) {
    services_.cancelHotkeyDictation();
    return;
  }
  runAction([this]() -> QCoro::Task<void> { co_await services_.cancelNoteRecording(); });
}

void MainViewModel::goBack() {
  if (!transcriptionText_) return;
  transcriptionText_.reset();
  Q_EMIT changed();
}

void MainViewModel::copyTranscript() {
  const CopyFeedback feedback = sayl::copyTranscript(pasteboard_, transcript().toStdString());
  copied_ = true;
  copyFailed_ = !feedback.copied;
  Q_EMIT copyChanged();
  if (copyResetTask_) copyResetTask_->cancel();
  copyResetTask_ = platform::async::DetachedTask<void>::start(
      [this](std::stop_token stop) { return resetCopyTask(std::move(stop)); });
}

void MainViewModel::saveTranscript(const QUrl& file) {
  const QString path = file.toLocalFile();
  QSaveFile out(path);
  // A transcript is the user's own words: the file is theirs alone, as the history is.
  const bool written = !path.isEmpty() && out.open(QIODevice::WriteOnly) &&
                       out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                       out.write(transcript().toUtf8()) >= 0 && out.commit();
  if (written) return;
  mainViewLogger().error("The transcript could not be saved: %{public}s",
                         out.errorString().toStdString());
  setError(QStringLiteral("The transcript couldn't be saved: ") + out.errorString());
}

void MainViewModel::chooseTextFile(QWindow* window) {
  const QPointer<MainViewModel> self(this);
  sayl::chooseTextFile(window, QStringLiteral("Note.txt"), [self](const QUrl& file) {
    if (self) self->saveTranscript(file);
  });
}

void MainViewModel::emailTranscript() { emailText(transcript()); }

QCoro::Task<void> MainViewModel::resetCopyTask(std::stop_token stop) {
  try {
    co_await platform::async::sleepFor(clock_, platform::clock::seconds(kCopyConfirmationSeconds),
                                       stop);
  } catch (...) {
    // A newer click took over; it resets the confirmation itself.
  }
  if (stop.stop_requested()) co_return;
  copied_ = false;
  copyFailed_ = false;
  Q_EMIT copyChanged();
}

void MainViewModel::applyUpgrade() {
  if (!state_.availableUpgrade || upgradeIsUpdating()) return;
  MainViewUpgrade upgrade = *state_.availableUpgrade;
  runAction([this, upgrade = std::move(upgrade)] { return applyUpgradeTask(upgrade); });
}

QCoro::Task<void> MainViewModel::applyUpgradeTask(MainViewUpgrade upgrade) {
  std::exception_ptr failure;
  try {
    co_await services_.applyUpgrade(upgrade);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  setError(errorText(failure));
  // Reported once, here: the download's own error would otherwise show again elsewhere.
  services_.clearDownloadError();
}

void MainViewModel::dismissUpgrade() {
  if (!state_.availableUpgrade) return;
  services_.dismissUpgrade(state_.availableUpgrade->fromInternalName);
}

void MainViewModel::finishUpgrade(bool deleteOld) {
  runAction([this, deleteOld] { return finishUpgradeTask(deleteOld); });
}

QCoro::Task<void> MainViewModel::finishUpgradeTask(bool deleteOld) {
  std::exception_ptr failure;
  try {
    co_await services_.finishUpgrade(deleteOld);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) setError(errorText(failure));
}

}  // namespace sayl
