#pragma once

#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "app/audio/audio_meter_frame.h"
#include "app/common/recorder_recovery.h"
#include "app/common/transcription_result.h"
#include "app/transcription/transcription_model.h"
#include "platform/async/detached_task.h"
#include "platform/async/lifetime.h"
#include "platform/clock/clock.h"

namespace platform::desktop {
class SleepWakeNotifier;
class Subscription;
}  // namespace platform::desktop
namespace platform::store {
class UserDefaults;
}

namespace sayl {

class ModelSelection;
class RecorderControl;
class TranscriptionService;
class WedgeRecovery;

// The main-thread service between the dictation pipeline and the recorder: starts, stops and
// cancels recordings under their rules, keeps the selected model loaded and watches its loads
// for hangs, and brings capture back after sleep and wake, lost capture or a recorder that stops
// answering. It publishes what the views draw: whether a recording runs or starts, its level and
// duration, the model loads in flight and the statistics of the last recording. Every change
// signal fires only on a real change.
//
// One per process, built early and kept for the life of the process; main thread only.
class RecordingController final : public QObject, public RecorderRecovery {
  Q_OBJECT
  Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
  Q_PROPERTY(bool isStarting READ isStarting NOTIFY isStartingChanged)
  Q_PROPERTY(bool isLoadingModel READ isLoadingModel NOTIFY modelLoadsChanged)
  Q_PROPERTY(int lastLoadID READ lastLoadID NOTIFY lastLoadIDChanged)
  Q_PROPERTY(double recordingDuration READ recordingDuration NOTIFY recordingDurationChanged)

 public:
  struct Environment {
    std::unique_ptr<RecorderControl> recorder;
    std::unique_ptr<TranscriptionService> transcriptionService;
    WedgeRecovery& wedgeRecovery;
    platform::desktop::SleepWakeNotifier& sleepWake;
    platform::store::UserDefaults& defaults;
    // Counts sleep: recording durations, the duration refresh, pauses between checks.
    platform::clock::Clock& continuousClock;
    // Stops while the computer sleeps: the limits on the recorder and the hang watches.
    platform::clock::Clock& suspendingClock;
    // The application's data folder (the comparison clip and the Unfinished folder) and the
    // private folder the recorder writes its recordings into.
    std::filesystem::path applicationSupport;
    std::filesystem::path temporaryFolder;
    // Whether recordings an earlier process left behind are salvaged now: not under a test run,
    // nor while another instance may still be writing its own.
    bool salvageLeftoverRecordings = false;
  };

  // What a stopped recording hands back.
  struct StoppedRecording {
    std::filesystem::path file;
    double duration = 0;  // seconds
  };

  static constexpr std::chrono::seconds cancelLimit{10};
  static constexpr std::chrono::seconds modelLoadHangLimit{600};
  static constexpr std::chrono::seconds wakeWatchdogLimit{20};
  static constexpr std::chrono::seconds unresponsiveReportSpacing{30};
  static constexpr const char* keepComparisonClipKey = "keepComparisonClip";

  explicit RecordingController(Environment environment, QObject* parent = nullptr);

  // Whether the application's controller salvages leftovers at launch: not under a test run, nor
  // while another instance runs and may still be writing its own recordings.
  static bool leftoverSalvageAllowed();
  ~RecordingController() override;

  // The application is ending: every wait of the controller ends now, while everything it reaches
  // still exists, and every later one ends at once; then those of the recorder it owns.
  void endWaits();

  // Starts a recording; `live` also opens the recorder's live audio stream. Throws
  // RecordingControllerError::recorderInUse while a recording runs or starts,
  // AudioRecorderError::failedToStart when sleep overtook the start or the input stayed
  // unusable, AudioRecorderError::noMicrophone when there is no input device at all, or the
  // recorder's own error.
  QCoro::Task<void> startRecording(bool live);

  // Ends the recording and hands its file to the caller, who owns it from then on. Throws
  // AudioRecorderError::noActiveRecording or the recorder's stop error.
  QCoro::Task<StoppedRecording> stopRecording();

  // Discards the current recording (the recorder deletes its file), waiting for the recorder at
  // most 10 seconds. Never throws.
  QCoro::Task<void> cancelRecordingWithTimeout();

  // Transcribes a recording with the loaded model; the service's result, or its error. Asking
  // `cancelled` to stop stops the transcription too: it then throws platform::CancellationError.
  QCoro::Task<TranscriptionResult> transcribeRecording(std::filesystem::path recording,
                                                       std::stop_token cancelled);

  QCoro::Task<void> primeCapture();

  // Makes sure the selected model is loaded and answers it. Throws
  // RecordingControllerError::noModelSelected, ::modelNotDownloaded or the load's error.
  QCoro::Task<TranscriptionModel> ensureModelLoaded(ModelSelection& modelManager);
  // Counts a load in flight under a new identifier, watched for hangs.
  int beginModelLoad();
  void endModelLoad(int id);

  // Hands a recorder that stopped answering to the wedge recovery, at most once in 30 seconds.
  void recoverUnresponsiveRecorder(const std::string& reason) override;

  // A recording that a caller stopped waiting for: its stop succeeded after the caller's limit,
  // so nobody owns the file any more, and it is removed.
  static void discardAbandonedRecording(const StoppedRecording& recording);

  // "Diagnostics/comparison-clip.wav" in the data folder.
  static std::filesystem::path comparisonClipURL(const std::filesystem::path& applicationSupport);
  // Copies a recording to the comparison clip; failures are ignored.
  static void saveComparisonClip(const std::filesystem::path& recording,
                                 const std::filesystem::path& applicationSupport);

  // Set by the dictation pipeline: capture was lost; a running recording was dropped by sleep
  // or wake handling.
  void setOnCaptureLost(std::function<void()> callback) { onCaptureLost_ = std::move(callback); }
  void setOnRecordingDropped(std::function<void()> callback) {
    onRecordingDropped_ = std::move(callback);
  }

  RecorderControl& audioRecorder() { return *recorder_; }
  TranscriptionService& transcriptionService() { return *transcriptionService_; }

  bool isRecording() const { return isRecording_; }
  bool isStarting() const { return isStarting_; }
  const std::set<int>& modelLoads() const { return modelLoads_; }
  bool isLoadingModel() const { return !modelLoads_.empty(); }
  int lastLoadID() const { return lastLoadID_; }
  const AudioMeterFrame& audioMeter() const { return audioMeter_; }
  double recordingDuration() const { return recordingDuration_; }
  int resetGeneration() const { return resetGeneration_; }
  int wakeCheckGeneration() const { return wakeCheckGeneration_; }
  double lastStartPreRollSeconds() const { return lastStartPreRollSeconds_; }
  double lastRecordingVoicedSeconds() const { return lastRecordingVoicedSeconds_; }
  float lastRecordingPeakRMS() const { return lastRecordingPeakRMS_; }
  const std::vector<std::string>& lastRecordingCaptureInterruptions() const {
    return lastRecordingCaptureInterruptions_;
  }
  const std::optional<std::string>& lastRecordingWriteFailure() const {
    return lastRecordingWriteFailure_;
  }
  const std::string& lastRecordingInput() const { return lastRecordingInput_; }

  // The application quits while a recording runs: it is stopped and kept among the unfinished
  // recordings, which the next launch offers, as before sleep.
  QCoro::Task<void> keepRecordingAtQuit();

  // Sleep and wake handling, run for each announcement; public for the tests that drive them.
  QCoro::Task<void> handleWillSleep();
  QCoro::Task<void> handleDidWake();
  QCoro::Task<void> handleCaptureLost(bool neverDelivered);
  // Ends the controller's record of a recording that the recorder no longer holds.
  void dropActiveRecording();
  // Returns the recording state to idle.
  void resetRecordingState();

 signals:
  void isRecordingChanged();
  void isStartingChanged();
  void modelLoadsChanged();
  void lastLoadIDChanged();
  void audioMeterChanged();
  void recordingDurationChanged();
  void lastStartPreRollSecondsChanged();
  void lastRecordingChanged();

 private:
  void startDurationTimer();
  void startAudioLevelMonitoring();
  QCoro::Task<void> watchWakeCheck(int generation, std::stop_token cancelled);
  QCoro::Task<void> installCaptureLostHandler();
  // Whether an unusable input is a wedge worth a relaunch: with no input device at all it is
  // not, and the user is told there is no microphone instead.
  QCoro::Task<bool> inputExists();
  // The recording running at sleep or quit: stopped, and kept among the unfinished recordings.
  QCoro::Task<void> keepRecordingBeforeSleep();
  // Puts the recorder to rest, keeping a running recording; true when it answered in time.
  QCoro::Task<bool> putRecorderToRest();

  using WeakSelf = std::weak_ptr<RecordingController*>;
  WeakSelf weakSelf() const { return selfToken_; }
  // The controller, when it still exists. Main thread.
  static RecordingController* alive(const WeakSelf& weak);

  void setIsRecording(bool value);
  void setIsStarting(bool value);
  void setAudioMeter(const AudioMeterFrame& frame);
  void setRecordingDuration(double seconds);
  void setLastStartPreRollSeconds(double seconds);
  void replaceModelLoads(std::set<int> loads);

  std::unique_ptr<RecorderControl> recorder_;
  std::unique_ptr<TranscriptionService> transcriptionService_;
  WedgeRecovery& wedgeRecovery_;
  platform::store::UserDefaults& defaults_;
  platform::clock::Clock& continuousClock_;
  platform::clock::Clock& suspendingClock_;
  const std::filesystem::path applicationSupport_;

  bool isRecording_ = false;
  bool isStarting_ = false;
  std::set<int> modelLoads_;
  int lastLoadID_ = 0;
  AudioMeterFrame audioMeter_;
  double recordingDuration_ = 0;
  std::optional<platform::clock::Instant> recordingStartTime_;
  std::optional<platform::async::DetachedTask<void>> durationTask_;
  std::optional<platform::async::DetachedTask<void>> audioLevelTask_;
  std::unique_ptr<platform::desktop::Subscription> sleepObserver_;
  std::unique_ptr<platform::desktop::Subscription> wakeObserver_;
  std::function<void()> onCaptureLost_;
  std::function<void()> onRecordingDropped_;
  int resetGeneration_ = 0;
  double lastStartPreRollSeconds_ = 0;
  int wakeCheckGeneration_ = 0;
  // On the continuous clock: a clock set back cannot suppress a recovery for long.
  std::optional<platform::clock::Instant> lastUnresponsiveReport_;
  double lastRecordingVoicedSeconds_ = 0;
  float lastRecordingPeakRMS_ = 0;
  std::vector<std::string> lastRecordingCaptureInterruptions_;
  std::optional<std::string> lastRecordingWriteFailure_;
  std::string lastRecordingInput_ = "unknown";
  // Tasks that outlive a call hold the controller weakly through this token; the posted
  // capture-lost report comes from the recorder's thread, where a QPointer may not be read.
  std::shared_ptr<RecordingController*> selfToken_;
  // Every wait on the recorder, the transcription service and the model selection; last, so the
  // waits end while everything above is still there.
  platform::async::Lifetime lifetime_;
};

}  // namespace sayl
