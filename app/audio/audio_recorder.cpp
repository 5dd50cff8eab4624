#include "app/audio/audio_recorder.h"

#include <chrono>
#include <exception>
#include <future>
#include <type_traits>

#include "app/audio/recorder_actor.h"
#include "app/audio/recorder_log.h"
#include "platform/async/run_on_executor.h"
#include "platform/async/serial_executor.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

using platform::async::SerialExecutor;

// A recorder thread that is stuck (a sound server that stopped answering) holds the application's
// end no longer than this; its waits then end when it comes back, or with the recorder.
constexpr std::chrono::seconds endWaitsLimit{2};

template <typename T, typename Body>
QCoro::Task<T> onActor(SerialExecutor& executor, Body body) {
  return platform::async::runOnExecutor<T>(executor, std::move(body));
}

}  // namespace

AudioRecorder::AudioRecorder(Environment environment)
    : executor_(std::make_unique<SerialExecutor>("app.sayl.Sayl.recorder")),
      actor_(std::make_shared<RecorderActor>(std::move(environment), *executor_)) {}

AudioRecorder::~AudioRecorder() {
  std::promise<void> done;
  executor_->post([actor = actor_.get(), &done] {
    actor->shutDown();
    done.set_value();
  });
  done.get_future().wait();
  actor_.reset();
  executor_.reset();
}

void AudioRecorder::endWaits() {
  auto done = std::make_shared<std::promise<void>>();
  auto unwound = done->get_future();
  executor_->post([actor = actor_, &executor = *executor_, done] {
    actor->endWaits();
    // Behind the resumptions the end has just queued: the waits have unwound when it runs.
    executor.post([done] { done->set_value(); });
  });
  if (unwound.wait_for(endWaitsLimit) != std::future_status::ready)
    recorderLog().error("The recorder's thread did not end its waits in time");
}

QCoro::Task<std::filesystem::path> AudioRecorder::startRecording(bool live) {
  return onActor<std::filesystem::path>(
      *executor_, [actor = actor_, live] { return actor->startRecording(live); });
}

QCoro::Task<std::filesystem::path> AudioRecorder::stopRecording() {
  return onActor<std::filesystem::path>(*executor_,
                                        [actor = actor_] { return actor->stopRecording(); });
}

QCoro::Task<void> AudioRecorder::cancelRecording() {
  return executor_->run([actor = actor_] { actor->cancelRecording(); });
}

QCoro::Task<AudioMeterStream> AudioRecorder::meterFrames() {
  return executor_->run([actor = actor_] { return actor->meterFrames(); });
}

QCoro::Task<std::optional<LivePCMStream>> AudioRecorder::takeLiveStream() {
  return executor_->run([actor = actor_] { return actor->takeLiveStream(); });
}

QCoro::Task<void> AudioRecorder::finishLiveStream() {
  return executor_->run([actor = actor_] { actor->finishLiveStream(); });
}

QCoro::Task<void> AudioRecorder::primeCapture() {
  return executor_->run([actor = actor_] { actor->primeCapture(); });
}

QCoro::Task<void> AudioRecorder::tearDownCapture(bool keepRecording) {
  return executor_->run([actor = actor_, keepRecording] { actor->tearDownCapture(keepRecording); });
}

QCoro::Task<bool> AudioRecorder::waitForUsableInput(platform::clock::Duration timeout) {
  return onActor<bool>(*executor_,
                       [actor = actor_, timeout] { return actor->waitForUsableInput(timeout); });
}

QCoro::Task<bool> AudioRecorder::hasInputDevice() {
  return executor_->run([actor = actor_] { return actor->hasInputDevice(); });
}

QCoro::Task<std::string> AudioRecorder::inputDiagnostics() {
  return executor_->run([actor = actor_] { return actor->inputDiagnostics(); });
}

QCoro::Task<bool> AudioRecorder::hasActiveWriter() {
  return executor_->run([actor = actor_] { return actor->isRecording(); });
}

QCoro::Task<void> AudioRecorder::setCaptureLostHandler(std::function<void(bool)> handler) {
  return executor_->run(
      [actor = actor_, handler = std::move(handler)] { actor->setCaptureLostHandler(handler); });
}

QCoro::Task<double> AudioRecorder::currentPreRollSeconds() {
  return executor_->run([actor = actor_] { return actor->currentPreRollSeconds(); });
}

QCoro::Task<double> AudioRecorder::lastVoicedSeconds() {
  return executor_->run([actor = actor_] { return actor->lastVoicedSeconds(); });
}

QCoro::Task<float> AudioRecorder::lastPeakRMS() {
  return executor_->run([actor = actor_] { return actor->lastPeakRMS(); });
}

QCoro::Task<std::vector<std::string>> AudioRecorder::lastCaptureInterruptions() {
  return executor_->run([actor = actor_] { return actor->lastCaptureInterruptions(); });
}

QCoro::Task<std::optional<std::string>> AudioRecorder::lastWriteFailure() {
  return executor_->run([actor = actor_] { return actor->lastWriteFailure(); });
}

QCoro::Task<std::string> AudioRecorder::inputDescription() {
  return executor_->run([actor = actor_] { return actor->inputDescription(); });
}

QCoro::Task<bool> AudioRecorder::requestMicrophoneAccess() {
  recorderLog().debug("Microphone access needs no permission on this system");
  co_return true;
}

}  // namespace sayl
