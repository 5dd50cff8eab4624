#include "app/recording/recording_controller.h"

#include <chrono>
#include <exception>
#include <system_error>
#include <utility>

#include "app/audio/audio_recorder_error.h"
#include "app/audio/recorder_control.h"
#include "app/audio/running_tests.h"
#include "app/common/await_with_timeout.h"
#include "app/recording/recording_controller_error.h"
#include "app/recording/recording_controller_log.h"
#include "app/recording/unfinished_recordings.h"
#include "app/recording/wedge_recovery.h"
#include "app/transcription/transcription_service.h"
#include "platform/async/sleep.h"
#include "platform/desktop/sleep_wake.h"
#include "platform/error/error.h"
#include "platform/files/private_files.h"
#include "platform/log/logger.h"
#include "platform/store/user_defaults.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;
using platform::async::DetachedTask;
using platform::clock::toSeconds;

constexpr std::chrono::milliseconds kDurationRefresh{100};

}  // namespace

RecordingController::RecordingController(Environment environment, QObject* parent)
    : QObject(parent),
      recorder_(std::move(environment.recorder)),
      transcriptionService_(std::move(environment.transcriptionService)),
      wedgeRecovery_(environment.wedgeRecovery),
      defaults_(environment.defaults),
      continuousClock_(environment.continuousClock),
      suspendingClock_(environment.suspendingClock),
      applicationSupport_(std::move(environment.applicationSupport)),
      selfToken_(std::make_shared<RecordingController*>(this)) {
  if (environment.salvageLeftoverRecordings) {
    collectUnfinishedRecordings(environment.temporaryFolder,
                                UnfinishedRecordings::folderURL(applicationSupport_));
  }

  DetachedTask<void>::start([weak = weakSelf()]() -> QCoro::Task<void> {
    if (auto* self = alive(weak)) co_await self->installCaptureLostHandler();
  });

  sleepObserver_ = environment.sleepWake.observeWillSleep(
      [weak = weakSelf()](platform::desktop::SleepDelay delay) {
        if (!alive(weak)) return;
        // The sleep waits until the recording is put to rest, within the system's own limit.
        DetachedTask<void>::start([weak, delay]() mutable -> QCoro::Task<void> {
          if (auto* self = alive(weak)) co_await self->handleWillSleep();
          delay.release();
        });
      });
  wakeObserver_ = environment.sleepWake.observeDidWake([weak = weakSelf()] {
    if (!alive(weak)) return;
    DetachedTask<void>::start([weak]() -> QCoro::Task<void> {
      if (auto* self = alive(weak)) co_await self->handleDidWake();
    });
  });
}

bool RecordingController::leftoverSalvageAllowed() {
  return !isRunningTests() && !isAnotherInstanceRunning();
}

// The observers go with their subscriptions; running tasks are left to end on their own.
RecordingController::~RecordingController() {
  // The timers wait on a clock that may never tick again (the application quitting, a test's
  // clock); asked to stop, they end on their thread's next turn or drain.
  if (durationTask_) durationTask_->cancel();
  if (audioLevelTask_) audioLevelTask_->cancel();
}

void RecordingController::endWaits() {
  lifetime_.end();
  recorder_->endWaits();
}

RecordingController* RecordingController::alive(const WeakSelf& weak) {
  const auto token = weak.lock();
  return token ? *token : nullptr;
}

QCoro::Task<void> RecordingController::startRecording(bool live) {
  if (isRecording_ || isStarting_) {
    recordingControllerLog().error("startRecording refused: the recorder is already in use");
    throw RecordingControllerError::recorderInUse();
  }
  setIsStarting(true);
  const int generation = resetGeneration_;

  std::exception_ptr failure;
  bool inputUnavailable = false;
  try {
    co_await lifetime_.await(recorder_->startRecording(live));
  } catch (const AudioRecorderError& error) {
    inputUnavailable = error.kind() == AudioRecorderErrorKind::inputFormatUnavailable;
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && !inputUnavailable) {
    setIsStarting(false);
    std::rethrow_exception(failure);
  }

  if (inputUnavailable) {
    recordingControllerLog().error(
        "Input unavailable while starting recording; attempting recovery");
    co_await lifetime_.await(recorder_->tearDownCapture(false));
    const bool usable =
        co_await lifetime_.await(recorder_->waitForUsableInput(std::chrono::seconds(6)));
    if (!usable) {
      const bool exists = co_await inputExists();
      if (!exists) {
        setIsStarting(false);
        throw AudioRecorderError::noMicrophone();
      }
      const std::string diagnostics = co_await lifetime_.await(recorder_->inputDiagnostics());
      wedgeRecovery_.recoverFromWedge("audio-input-unavailable-on-record", diagnostics);
      setIsStarting(false);
      throw AudioRecorderError::failedToStart();
    }
    failure = nullptr;
    try {
      co_await lifetime_.await(recorder_->startRecording(live));
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      setIsStarting(false);
      std::rethrow_exception(failure);
    }
  }

  if (resetGeneration_ != generation) {
    recordingControllerLog().error(
        "Sleep or a wake reconcile ended the recorder while it was starting");
    co_await lifetime_.await(recorder_->cancelRecording());
    setIsStarting(false);
    throw AudioRecorderError::failedToStart();
  }

  setLastStartPreRollSeconds(co_await lifetime_.await(recorder_->currentPreRollSeconds()));
  setIsRecording(true);
  recordingStartTime_ = continuousClock_.now();
  setRecordingDuration(0);
  startDurationTimer();
  startAudioLevelMonitoring();
  setIsStarting(false);
}

void RecordingController::startDurationTimer() {
  if (durationTask_) durationTask_->cancel();
  durationTask_ = DetachedTask<void>::start(
      [weak = weakSelf(), &clock = continuousClock_](std::stop_token stop) -> QCoro::Task<void> {
        while (true) {
          auto* self = alive(weak);
          if (stop.stop_requested() || self == nullptr || !self->recordingStartTime_) co_return;
          self->setRecordingDuration(toSeconds(clock.now() - *self->recordingStartTime_));
          try {
            co_await platform::async::sleepFor(clock, kDurationRefresh, stop);
          } catch (const platform::CancellationError&) {
          }
        }
      });
}

void RecordingController::startAudioLevelMonitoring() {
  if (audioLevelTask_) audioLevelTask_->cancel();
  audioLevelTask_ = DetachedTask<void>::start(
      [weak = weakSelf(), recorder = recorder_.get()](std::stop_token stop) -> QCoro::Task<void> {
        if (!alive(weak)) co_return;
        const AudioMeterStream frames = co_await recorder->meterFrames();
        while (const auto frame = co_await frames.next()) {
          auto* self = alive(weak);
          if (stop.stop_requested() || self == nullptr) co_return;
          self->setAudioMeter(*frame);
        }
      });
}

QCoro::Task<RecordingController::StoppedRecording> RecordingController::stopRecording() {
  if (!isRecording_) throw AudioRecorderError::noActiveRecording();
  const double duration = recordingStartTime_
                              ? toSeconds(continuousClock_.now() - *recordingStartTime_)
                              : recordingDuration_;

  fs::path file;
  std::exception_ptr failure;
  try {
    file = co_await lifetime_.await(recorder_->stopRecording());
  } catch (const std::exception& error) {
    recordingControllerLog().error("stopRecording failed: %{public}s", error.what());
    failure = std::current_exception();
  }
  if (failure) {
    resetRecordingState();
    std::rethrow_exception(failure);
  }

  if (defaults_.boolForKey(keepComparisonClipKey)) saveComparisonClip(file, applicationSupport_);

  // Asked all at once: the recorder answers them in one turn, where one question after another
  // would wait for two threads to be scheduled per answer while the user waits for the paste.
  QCoro::Task<double> askedVoicedSeconds = lifetime_.await(recorder_->lastVoicedSeconds());
  QCoro::Task<float> askedPeakRMS = lifetime_.await(recorder_->lastPeakRMS());
  QCoro::Task<std::vector<std::string>> askedInterruptions =
      lifetime_.await(recorder_->lastCaptureInterruptions());
  QCoro::Task<std::optional<std::string>> askedWriteFailure =
      lifetime_.await(recorder_->lastWriteFailure());
  QCoro::Task<std::string> askedInput = lifetime_.await(recorder_->inputDescription());
  const double voicedSeconds = co_await std::move(askedVoicedSeconds);
  const float peakRMS = co_await std::move(askedPeakRMS);
  auto interruptions = co_await std::move(askedInterruptions);
  auto writeFailure = co_await std::move(askedWriteFailure);
  auto input = co_await std::move(askedInput);
  const bool changed = voicedSeconds != lastRecordingVoicedSeconds_ ||
                       peakRMS != lastRecordingPeakRMS_ ||
                       interruptions != lastRecordingCaptureInterruptions_ ||
                       writeFailure != lastRecordingWriteFailure_ || input != lastRecordingInput_;
  lastRecordingVoicedSeconds_ = voicedSeconds;
  lastRecordingPeakRMS_ = peakRMS;
  lastRecordingCaptureInterruptions_ = std::move(interruptions);
  lastRecordingWriteFailure_ = std::move(writeFailure);
  lastRecordingInput_ = std::move(input);
  if (changed) emit lastRecordingChanged();

  resetRecordingState();
  co_return StoppedRecording{std::move(file), duration};
}

void RecordingController::resetRecordingState() {
  setIsRecording(false);
  recordingStartTime_.reset();
  setAudioMeter(AudioMeterFrame{});
  if (durationTask_) durationTask_->cancel();
  durationTask_.reset();
  if (audioLevelTask_) audioLevelTask_->cancel();
  audioLevelTask_.reset();
}

QCoro::Task<void> RecordingController::cancelRecordingWithTimeout() {
  const WeakSelf weak = weakSelf();
  auto cancel = DetachedTask<void>::start([recorder = recorder_.get()]() -> QCoro::Task<void> {
    co_await recorder->cancelRecording();
  });
  bool timedOut = false;
  try {
    timedOut = co_await awaitWithTimeout(cancel, cancelLimit, suspendingClock_, lifetime_.token());
  } catch (const platform::CancellationError&) {
    co_return;
  }
  if (alive(weak) == nullptr) co_return;
  if (timedOut) {
    recordingControllerLog().error("cancelRecording did not return within %llds",
                                   static_cast<long long>(cancelLimit.count()));
    recoverUnresponsiveRecorder("audio-call-timeout-cancelRecording");
  }
  resetRecordingState();
}

QCoro::Task<TranscriptionResult> RecordingController::transcribeRecording(
    fs::path recording, std::stop_token cancelled) {
  std::exception_ptr failure;
  try {
    co_return co_await lifetime_.await(
        transcriptionService_->transcribeFile(std::move(recording), std::move(cancelled)));
  } catch (const platform::CancellationError&) {
    throw;
  } catch (const std::exception& error) {
    recordingControllerLog().error("Transcription failed: %{public}s", error.what());
    failure = std::current_exception();
  }
  std::rethrow_exception(failure);
}

QCoro::Task<void> RecordingController::primeCapture() {
  co_await lifetime_.await(recorder_->primeCapture());
}

void RecordingController::discardAbandonedRecording(const StoppedRecording& recording) {
  std::error_code ignored;
  fs::remove(recording.file, ignored);
  recordingControllerLog().notice("Removed a recording whose stop returned after its time limit");
}

fs::path RecordingController::comparisonClipURL(const fs::path& applicationSupport) {
  return applicationSupport / "Diagnostics" / "comparison-clip.wav";
}

void RecordingController::saveComparisonClip(const fs::path& recording,
                                             const fs::path& applicationSupport) {
  const fs::path clip = comparisonClipURL(applicationSupport);
  std::error_code ignored;
  platform::files::createPrivateFolders(clip.parent_path(), ignored);
  // A recording of the user's voice: private to the user, like the recordings themselves.
  fs::permissions(clip.parent_path(), fs::perms::owner_all, fs::perm_options::replace, ignored);
  fs::remove(clip, ignored);
  fs::copy_file(recording, clip, ignored);
  fs::permissions(clip, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace,
                  ignored);
}

void RecordingController::setIsRecording(bool value) {
  if (isRecording_ == value) return;
  isRecording_ = value;
  emit isRecordingChanged();
}

void RecordingController::setIsStarting(bool value) {
  if (isStarting_ == value) return;
  isStarting_ = value;
  emit isStartingChanged();
}

void RecordingController::setAudioMeter(const AudioMeterFrame& frame) {
  // Field by field; a NaN level always counts as a change.
  if (audioMeter_ == frame) return;
  audioMeter_ = frame;
  emit audioMeterChanged();
}

void RecordingController::setRecordingDuration(double seconds) {
  if (recordingDuration_ == seconds) return;
  recordingDuration_ = seconds;
  emit recordingDurationChanged();
}

void RecordingController::setLastStartPreRollSeconds(double seconds) {
  if (lastStartPreRollSeconds_ == seconds) return;
  lastStartPreRollSeconds_ = seconds;
  emit lastStartPreRollSecondsChanged();
}

void RecordingController::replaceModelLoads(std::set<int> loads) {
  if (modelLoads_ == loads) return;
  modelLoads_ = std::move(loads);
  emit modelLoadsChanged();
}

}  // namespace sayl
