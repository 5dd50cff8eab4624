#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/dictation/live_finish_outcome.h"
#include "app/dictation/testing/live_session_doubles.h"
#include "app/dictation/testing/pipeline_fixture.h"

namespace sayl::testing {

// A started coordinator whose recorder gives live audio and whose transcription service runs
// live sessions, with a streaming model selected and loaded and the desktop side of typing in
// place. Dictations are begun as the start begins them and stopped as the stop ends them.
class LiveFixture : public PipelineFixture {
 protected:
  static constexpr const char* streamingModel = "nemotron-streaming-en";

  void SetUp() override {
    PipelineFixture::SetUp();
    coordinator.reset();
    auto recorderDouble = std::make_unique<LiveRecorderControl>(temporaryFolder(), clock);
    auto serviceDouble = std::make_unique<LiveTranscriptionService>();
    liveRecorder = recorderDouble.get();
    live = serviceDouble.get();
    recorder = &liveRecorder->base;
    service = &live->batch;
    makeController(RecordingController::Environment{
        .recorder = std::move(recorderDouble),
        .transcriptionService = std::move(serviceDouble),
        .wedgeRecovery = wedges,
        .sleepWake = sleepWake,
        .defaults = defaults,
        .continuousClock = clock,
        .suspendingClock = clock,
        .applicationSupport = applicationSupport(),
        .temporaryFolder = temporaryFolder(),
    });
    service->speech = SpeechDetection{0.9f, 10, 20};
    selectStreamingModel(streamingModel);
    makeCoordinator();
    coordinator->setLiveTypingOutput(&typing);
  }

  void TearDown() override {
    if (live->openGate) live->openGate->trySet();
    if (service->loadGate) service->loadGate->trySet();
    if (service->transcriptionGate) service->transcriptionGate->trySet();
    PipelineFixture::TearDown();
  }

  void selectStreamingModel(const std::string& name) {
    models.select(name);
    service->loaded = TranscriptionModel{name, TranscriptionProvider::corvane};
  }
  TranscriptionModel model() const { return models.selection.selected->model; }

  // What the start does for a streaming model: the recording runs with its live stream, the
  // application in front is the target, the indicator shows the recording and the session opens.
  void beginLiveDictation(bool typeAsYouSpeak = true) {
    settings.setTypeAsYouSpeakEnabled(typeAsYouSpeak);
    start(true);
    coordinator->setDictationTargetPID(frontmostPid);
    coordinator->setRecordingStartTime(clock.now());
    coordinator->setIndicatorStatus(DictationIndicatorStatus::recording);
    coordinator->startLiveSession();
    platform::async::testing::settle();
  }

  void hear(const std::string& text) {
    live->hear(text);
    platform::async::testing::settle();
  }

  // The recording stops (which ends its live stream) and the indicator moves on, as at a stop.
  RecordingController::StoppedRecording stopDictation() {
    const auto stopped = valueOf(stop());
    coordinator->setIndicatorStatus(DictationIndicatorStatus::transcribing);
    return *stopped;
  }

  // Stops the dictation and finishes its live session; the outer optional is empty when the
  // finish did not complete.
  std::optional<std::optional<LiveFinishOutcome>> finish() {
    recording = stopDictation();
    auto task =
        run<std::optional<LiveFinishOutcome>>([this] { return coordinator->finishLiveSession(); });
    return valueOf(task);
  }

  // Stops the dictation and runs the live step of its processing; true when it delivered.
  platform::async::DetachedTask<bool> deliver(std::stop_token cancelled = {}) {
    recording = stopDictation();
    coordinator->saveRecentDictation(recording->file, frontmostPid, recording->duration);
    return run<bool>([this, cancelled] {
      return coordinator->deliverLiveResult(recording->file, model(), recording->duration,
                                            frontmostPid, cancelled);
    });
  }

  // Gives the typing a fresh cleanup that changes nothing.
  void turnCleanupOff() {
    cleanup.setIsEnabled(false);
    cleanup.setAutoCapitalize(false);
    cleanup.setRestoreLoanwordAccents(false);
  }

  LiveRecorderControl* liveRecorder = nullptr;
  LiveTranscriptionService* live = nullptr;
  FakeLiveTypingOutput typing;
  std::optional<RecordingController::StoppedRecording> recording;
};

}  // namespace sayl::testing
