#pragma once

#include <memory>

#include "app/audio/recorder_control.h"

namespace sayl {

class AudioRecorder;

// The application's AudioRecorder as the recording controller drives it.
class AudioRecorderControl final : public RecorderControl {
 public:
  explicit AudioRecorderControl(std::unique_ptr<AudioRecorder> recorder);
  ~AudioRecorderControl() override;

  AudioRecorder& recorder() { return *recorder_; }

  QCoro::Task<std::filesystem::path> startRecording(bool live) override;
  QCoro::Task<std::filesystem::path> stopRecording() override;
  QCoro::Task<void> cancelRecording() override;
  QCoro::Task<AudioMeterStream> meterFrames() override;
  QCoro::Task<std::optional<LivePCMStream>> takeLiveStream() override;
  QCoro::Task<void> finishLiveStream() override;
  QCoro::Task<void> primeCapture() override;
  QCoro::Task<void> tearDownCapture(bool keepRecording) override;
  QCoro::Task<bool> waitForUsableInput(platform::clock::Duration timeout) override;
  QCoro::Task<bool> hasInputDevice() override;
  QCoro::Task<std::string> inputDiagnostics() override;
  QCoro::Task<bool> hasActiveWriter() override;
  QCoro::Task<void> setCaptureLostHandler(
      std::function<void(bool neverDelivered)> handler) override;
  QCoro::Task<double> currentPreRollSeconds() override;
  QCoro::Task<double> lastVoicedSeconds() override;
  QCoro::Task<float> lastPeakRMS() override;
  QCoro::Task<std::vector<std::string>> lastCaptureInterruptions() override;
  QCoro::Task<std::optional<std::string>> lastWriteFailure() override;
  QCoro::Task<std::string> inputDescription() override;
  void endWaits() override;

 private:
  std::unique_ptr<AudioRecorder> recorder_;
};

}  // namespace sayl
