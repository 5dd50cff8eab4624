#pragma once

#include <QCoro/QCoroTask>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/audio/audio_meter_frame.h"
#include "app/audio/live_pcm_chunk.h"
#include "platform/clock/clock.h"

namespace sayl {

// The recorder as the recording controller drives it: the operations of the application's one
// AudioRecorder that the controller and, through it, the dictation pipeline call. Every
// operation may suspend while the recorder is busy; results come back on the caller's thread.
class RecorderControl {
 public:
  virtual ~RecorderControl() = default;

  // A new recording; its file. Throws AudioRecorderError.
  virtual QCoro::Task<std::filesystem::path> startRecording(bool live) = 0;
  // Ends the recording; its file, which the caller owns. Throws AudioRecorderError.
  virtual QCoro::Task<std::filesystem::path> stopRecording() = 0;
  // Ends an active recording and deletes its file; nothing without one. Never throws.
  virtual QCoro::Task<void> cancelRecording() = 0;
  virtual QCoro::Task<AudioMeterStream> meterFrames() = 0;
  virtual QCoro::Task<std::optional<LivePCMStream>> takeLiveStream() = 0;
  virtual QCoro::Task<void> finishLiveStream() = 0;

  virtual QCoro::Task<void> primeCapture() = 0;
  virtual QCoro::Task<void> tearDownCapture(bool keepRecording) = 0;
  virtual QCoro::Task<bool> waitForUsableInput(platform::clock::Duration timeout) = 0;
  virtual QCoro::Task<bool> hasInputDevice() = 0;
  virtual QCoro::Task<std::string> inputDiagnostics() = 0;
  virtual QCoro::Task<bool> hasActiveWriter() = 0;
  // `handler` may run on the recorder's own thread.
  virtual QCoro::Task<void> setCaptureLostHandler(
      std::function<void(bool neverDelivered)> handler) = 0;

  virtual QCoro::Task<double> currentPreRollSeconds() = 0;
  virtual QCoro::Task<double> lastVoicedSeconds() = 0;
  virtual QCoro::Task<float> lastPeakRMS() = 0;
  virtual QCoro::Task<std::vector<std::string>> lastCaptureInterruptions() = 0;
  // Where and why the last recording's file stopped keeping audio ("2.3 s: disk full"); none
  // when it kept everything.
  virtual QCoro::Task<std::optional<std::string>> lastWriteFailure() = 0;
  virtual QCoro::Task<std::string> inputDescription() = 0;

  // The application is ending: every wait of the recorder's operations ends now (see
  // AudioRecorder::endWaits).
  virtual void endWaits() = 0;
};

}  // namespace sayl
