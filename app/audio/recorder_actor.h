#pragma once

#include <QCoro/QCoroTask>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/audio/audio_meter_frame.h"
#include "app/audio/audio_recorder.h"
#include "app/audio/live_pcm_chunk.h"
#include "app/audio/writer_box.h"
#include "platform/async/detached_task.h"
#include "platform/async/lifetime.h"
#include "platform/audio/audio_device.h"
#include "platform/audio/audio_format.h"

namespace platform::audio {
class DeviceSubscription;
}

namespace sayl {

class DefaultsObserver;
class InputCaptureUnit;
class TapWriter;

// The state and the operations of the recorder actor. Everything here runs on the recorder's
// serial executor; work from other threads (device and settings listeners, the capture unit's
// device reports) arrives as jobs posted to it that hold the actor weakly.
class RecorderActor : public std::enable_shared_from_this<RecorderActor> {
 public:
  static constexpr std::uint32_t chunkFrames = 2048;
  static constexpr std::uint32_t probeChunkFrames = 256;
  static constexpr double preRollSeconds = 0.3;
  static constexpr double rearmDebounceSeconds = 0.3;
  static constexpr int startAttempts = 4;
  static constexpr double startRetrySeconds = 0.15;
  static constexpr double stopSettleSeconds = 0.06;
  static constexpr double watchdogTickSeconds = 0.5;
  static constexpr double noAudioSeconds = 1.0;
  static constexpr int restartsPerRecording = 2;

  RecorderActor(AudioRecorder::Environment environment, platform::async::SerialExecutor& executor);
  ~RecorderActor();

  // Capture lifecycle.
  void primeCapture();
  bool startPrimedCapture();
  // Throws AudioRecorderError.
  void startCapture(bool start, std::shared_ptr<TapWriter> writerToRebind);
  void tearDownCapture(bool keepRecording);
  void releaseCaptureAfterRecording();
  void installEnvironmentListeners();
  void handleEnvironmentChange(bool force);
  void rearmCapture();
  void handleCaptureUnitStopped(std::uint64_t generation);

  // Recordings and streams.
  QCoro::Task<std::filesystem::path> startRecording(bool live);
  QCoro::Task<std::filesystem::path> stopRecording();
  void cancelRecording();
  AudioMeterStream meterFrames();
  std::optional<LivePCMStream> takeLiveStream();
  void finishLiveStream();

  // Capture recovery.
  void restartInterruptedCapture(const std::string& reason);
  void endLostCapture();
  QCoro::Task<bool> waitForUsableInput(platform::clock::Duration timeout);
  QCoro::Task<bool> probeInputDelivery(platform::audio::DeviceId device);

  // Removes every listener, ends the recorder's waits, cancels its tasks and closes the capture;
  // an active recording ends with its file kept.
  void shutDown();
  // The application is ending: every wait of the recorder ends now (a stop still finishes its
  // file), and every later one at once.
  void endWaits() { lifetime_.end(); }

  bool isRecording() { return writerBox_.hasWriter(); }
  bool hasInputDevice();
  std::string inputDiagnostics();
  void setCaptureLostHandler(std::function<void(bool)> handler) {
    captureLostHandler_ = std::move(handler);
  }
  double currentPreRollSeconds() const { return currentPreRollSeconds_; }
  double lastVoicedSeconds() const { return lastVoicedSeconds_; }
  float lastPeakRMS() const { return lastPeakRMS_; }
  const std::vector<std::string>& lastCaptureInterruptions() const {
    return lastCaptureInterruptions_;
  }
  // How the last recording's file stopped keeping audio ("2.3 s: disk full"); none when it kept
  // everything.
  const std::optional<std::string>& lastWriteFailure() const { return lastWriteFailure_; }
  const std::string& inputDescription() const { return inputDescription_; }

  // For tests and logs.
  bool hasCapture() const { return capture_ != nullptr; }
  bool captureIsRunning() const;
  std::optional<platform::audio::DeviceId> captureDevice() const;
  std::uint64_t captureGeneration() const { return captureGeneration_; }
  bool pendingForceReconcile() const { return pendingForceReconcile_; }
  std::optional<std::filesystem::path> recordingURL() const { return recordingURL_; }
  WriterBox& writerBox() { return writerBox_; }

 private:
  std::filesystem::path createRecordingFile();
  void endRecording();
  void resetMeterStream();
  void finishMeterStream();
  void startCaptureWatchdog();
  // "<seconds into the recording, one decimal> s: <what happened>".
  static std::string interruptionLine(double capturedSeconds, const std::string& reason);
  void checkCaptureDelivery();

  std::optional<platform::audio::DeviceId> resolveInput();
  bool isWarm() const;
  std::optional<std::string> chosenDeviceUID() const;
  bool hasRecordPermission() const;
  // Queues `job` on the executor; it runs only while the actor still exists.
  void post(std::function<void(RecorderActor&)> job);

  AudioRecorder::Environment environment_;
  platform::async::SerialExecutor& executor_;

  // Declared before the capture unit, which delivers into it and goes first.
  WriterBox writerBox_;
  std::unique_ptr<InputCaptureUnit> capture_;
  std::uint64_t captureGeneration_ = 0;
  platform::audio::FormatRef engineInputFormat_;
  std::optional<std::string> armedDeviceUID_;
  std::optional<std::filesystem::path> recordingURL_;
  std::unique_ptr<DefaultsObserver> settingsObserver_;
  std::unique_ptr<platform::audio::DeviceSubscription> deviceSubscription_;
  std::optional<platform::async::DetachedTask<void>> rearmTask_;
  bool pendingForceReconcile_ = false;
  std::optional<AudioMeterStream> meterStream_;
  std::optional<AudioMeterStream::Continuation> meterContinuation_;
  std::optional<LivePCMStream> liveStream_;
  std::optional<LivePCMStream::Continuation> liveContinuation_;
  std::optional<platform::async::DetachedTask<void>> captureWatchdogTask_;
  int captureRecoveryAttempts_ = 0;
  std::vector<std::string> captureInterruptions_;
  std::vector<std::string> lastCaptureInterruptions_;
  std::optional<std::string> lastWriteFailure_;
  std::string inputDescription_ = "unknown";
  std::function<void(bool)> captureLostHandler_;
  double currentPreRollSeconds_ = 0;
  bool environmentListenersInstalled_ = false;
  double lastVoicedSeconds_ = 0;
  float lastPeakRMS_ = 0;
  // The last bind found no input device at all (as opposed to one that would not configure).
  bool lastBindFoundNoInput_ = false;
  bool shutDown_ = false;
  // The waits of the operations in hand (the start's retries, the stop's settling, the polls for
  // a usable input); last, so they end while everything above is still there. The watchdog and
  // the rearm are tasks of their own, which shutDown() cancels.
  platform::async::Lifetime lifetime_;
};

}  // namespace sayl
