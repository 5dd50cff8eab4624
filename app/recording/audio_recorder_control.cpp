#include "app/recording/audio_recorder_control.h"

#include <utility>

#include "app/audio/audio_recorder.h"

namespace sayl {

AudioRecorderControl::AudioRecorderControl(std::unique_ptr<AudioRecorder> recorder)
    : recorder_(std::move(recorder)) {}

AudioRecorderControl::~AudioRecorderControl() = default;

// Each call hands the recorder's own task on; nothing here suspends.
QCoro::Task<std::filesystem::path> AudioRecorderControl::startRecording(bool live) {
  return recorder_->startRecording(live);
}
QCoro::Task<std::filesystem::path> AudioRecorderControl::stopRecording() {
  return recorder_->stopRecording();
}
QCoro::Task<void> AudioRecorderControl::cancelRecording() { return recorder_->cancelRecording(); }
QCoro::Task<AudioMeterStream> AudioRecorderControl::meterFrames() {
  return recorder_->meterFrames();
}
QCoro::Task<std::optional<LivePCMStream>> AudioRecorderControl::takeLiveStream() {
  return recorder_->takeLiveStream();
}
QCoro::Task<void> AudioRecorderControl::finishLiveStream() { return recorder_->finishLiveStream(); }
QCoro::Task<void> AudioRecorderControl::primeCapture() { return recorder_->primeCapture(); }
QCoro::Task<void> AudioRecorderControl::tearDownCapture(bool keepRecording) {
  return recorder_->tearDownCapture(keepRecording);
}
QCoro::Task<bool> AudioRecorderControl::waitForUsableInput(platform::clock::Duration timeout) {
  return recorder_->waitForUsableInput(timeout);
}
QCoro::Task<bool> AudioRecorderControl::hasInputDevice() { return recorder_->hasInputDevice(); }
QCoro::Task<std::string> AudioRecorderControl::inputDiagnostics() {
  return recorder_->inputDiagnostics();
}
QCoro::Task<bool> AudioRecorderControl::hasActiveWriter() { return recorder_->hasActiveWriter(); }
QCoro::Task<void> AudioRecorderControl::setCaptureLostHandler(
    std::function<void(bool neverDelivered)> handler) {
  return recorder_->setCaptureLostHandler(std::move(handler));
}
QCoro::Task<double> AudioRecorderControl::currentPreRollSeconds() {
  return recorder_->currentPreRollSeconds();
}
QCoro::Task<double> AudioRecorderControl::lastVoicedSeconds() {
  return recorder_->lastVoicedSeconds();
}
QCoro::Task<float> AudioRecorderControl::lastPeakRMS() { return recorder_->lastPeakRMS(); }
QCoro::Task<std::vector<std::string>> AudioRecorderControl::lastCaptureInterruptions() {
  return recorder_->lastCaptureInterruptions();
}
QCoro::Task<std::optional<std::string>> AudioRecorderControl::lastWriteFailure() {
  return recorder_->lastWriteFailure();
}
QCoro::Task<std::string> AudioRecorderControl::inputDescription() {
  return recorder_->inputDescription();
}
void AudioRecorderControl::endWaits() { recorder_->endWaits(); }

}  // namespace sayl
