#pragma once

#include <QCoro/QCoroTask>

#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/audio/audio_recorder_error.h"
#include "app/audio/recorder_control.h"
#include "app/recording/testing/wav_files.h"
#include "platform/async/one_shot.h"
#include "platform/async/sleep.h"
#include "platform/clock/clock.h"
#include "platform/error/error.h"

namespace sayl::testing {

// A recorder that writes a real (unclosed) recording file per start, answers from its settings
// and records what it was asked. An operation can be held until the test opens its gate, to act
// out a recorder that is slow or never answers. Main thread only.
class FakeRecorderControl final : public RecorderControl {
 public:
  // A gate an operation waits at while it is set; open() lets every waiter through.
  class Gate {
   public:
    QCoro::Task<void> pass() const { return opened_.value(); }
    void open() { opened_.trySet(); }

   private:
    platform::async::OneShot<void> opened_;
  };

  FakeRecorderControl(std::filesystem::path folder, platform::clock::Clock& clock)
      : folder_(std::move(folder)), clock_(clock) {}

  // Settings.
  std::deque<std::exception_ptr> startFailures;  // each start takes the first, if any
  std::optional<Gate> startGate, stopGate, cancelGate, writerQueryGate, inputDeviceGate;
  std::optional<std::exception_ptr> stopFailure;
  bool usableInput = true;
  bool inputDevice = true;
  // Bytes of audio each recording file holds.
  std::size_t recordingBytes = 2 * kOneSecondBytes;
  double preRollSeconds = 0.25;
  double voicedSeconds = 1.5;
  float peakRMS = 0.4f;
  std::vector<std::string> interruptions;
  std::optional<std::string> writeFailure;
  std::string description = "USB Mic";
  std::string diagnostics = "defaultDevice=USB Mic inputDevices=1 captureDevice=USB Mic";

  // What happened.
  int starts = 0, stops = 0, cancels = 0, primes = 0, waitEnds = 0;
  std::vector<bool> tearDowns;  // keepRecording of each
  std::vector<platform::clock::Duration> usableInputWaits;
  std::optional<std::filesystem::path> writer;  // the active recording
  std::vector<std::filesystem::path> files;     // every file started
  std::function<void(bool)> captureLostHandler;
  std::optional<AudioMeterStream::Continuation> meter;

  // The recorder loses the writer, as when capture ends during sleep.
  void loseWriter() { writer.reset(); }

  QCoro::Task<std::filesystem::path> startRecording(bool) override {
    ++starts;
    if (startGate) {
      // As the real recorder's, a call held at the gate outlives the recorder that began it.
      const std::weak_ptr<int> alive = lifetime_;
      co_await startGate->pass();
      if (alive.expired()) throw platform::CancellationError();
    }
    if (!startFailures.empty()) {
      auto failure = startFailures.front();
      startFailures.pop_front();
      std::rethrow_exception(failure);
    }
    if (writer) throw AudioRecorderError::failedToStart();
    const auto file = folder_ / ("sayl-recording-" + std::to_string(files.size()) + ".wav");
    writeUnclosedRecording(file, recordingBytes);
    files.push_back(file);
    writer = file;
    auto [stream, continuation] = AudioMeterStream::make(StreamBuffering::newest);
    meterStream_ = stream;
    meter = continuation;
    co_return file;
  }

  QCoro::Task<std::filesystem::path> stopRecording() override {
    ++stops;
    if (stopGate) {
      // As the real recorder's, a call held at the gate outlives the recorder that began it.
      const std::weak_ptr<int> alive = lifetime_;
      co_await stopGate->pass();
      if (alive.expired()) throw platform::CancellationError();
    }
    if (!writer) throw AudioRecorderError::noActiveRecording();
    if (stopFailure) {
      writer.reset();
      std::rethrow_exception(*stopFailure);
    }
    endMeter();
    co_return *std::exchange(writer, std::nullopt);
  }

  QCoro::Task<void> cancelRecording() override {
    ++cancels;
    if (cancelGate) {
      // As the real recorder's, a call held at the gate outlives the recorder that began it.
      const std::weak_ptr<int> alive = lifetime_;
      co_await cancelGate->pass();
      if (alive.expired()) throw platform::CancellationError();
    }
    if (!writer) co_return;
    std::error_code ignored;
    std::filesystem::remove(*writer, ignored);
    writer.reset();
    endMeter();
  }

  QCoro::Task<AudioMeterStream> meterFrames() override {
    if (!meterStream_) {
      auto [stream, continuation] = AudioMeterStream::make(StreamBuffering::newest);
      meterStream_ = stream;
      meter = continuation;
    }
    AudioMeterStream stream = *meterStream_;
    co_return stream;
  }
  QCoro::Task<std::optional<LivePCMStream>> takeLiveStream() override { co_return std::nullopt; }
  QCoro::Task<void> finishLiveStream() override { co_return; }

  QCoro::Task<void> primeCapture() override {
    ++primes;
    co_return;
  }
  QCoro::Task<void> tearDownCapture(bool keepRecording) override {
    tearDowns.push_back(keepRecording);
    co_return;
  }
  QCoro::Task<bool> waitForUsableInput(platform::clock::Duration timeout) override {
    usableInputWaits.push_back(timeout);
    if (usableInput) co_return true;
    co_await platform::async::sleepFor(clock_, timeout);
    co_return usableInput;
  }
  QCoro::Task<bool> hasInputDevice() override {
    if (inputDeviceGate) {
      // As the real recorder's, a call held at the gate outlives the recorder that began it.
      const std::weak_ptr<int> alive = lifetime_;
      co_await inputDeviceGate->pass();
      if (alive.expired()) throw platform::CancellationError();
    }
    co_return inputDevice;
  }
  // Members are returned as explicit copies: g++ 12 moves from a member named in co_return.
  QCoro::Task<std::string> inputDiagnostics() override { co_return std::string(diagnostics); }
  QCoro::Task<bool> hasActiveWriter() override {
    if (writerQueryGate) {
      // As the real recorder's, a call held at the gate outlives the recorder that began it.
      const std::weak_ptr<int> alive = lifetime_;
      co_await writerQueryGate->pass();
      if (alive.expired()) throw platform::CancellationError();
    }
    co_return writer.has_value();
  }
  QCoro::Task<void> setCaptureLostHandler(std::function<void(bool)> handler) override {
    captureLostHandler = std::move(handler);
    co_return;
  }
  QCoro::Task<double> currentPreRollSeconds() override { co_return preRollSeconds; }
  QCoro::Task<double> lastVoicedSeconds() override { co_return voicedSeconds; }
  QCoro::Task<float> lastPeakRMS() override { co_return peakRMS; }
  QCoro::Task<std::vector<std::string>> lastCaptureInterruptions() override {
    co_return std::vector<std::string>(interruptions);
  }
  QCoro::Task<std::optional<std::string>> lastWriteFailure() override {
    co_return std::optional<std::string>(writeFailure);
  }
  QCoro::Task<std::string> inputDescription() override { co_return std::string(description); }
  void endWaits() override { ++waitEnds; }

 private:
  void endMeter() {
    if (meter) meter->finish();
    meter.reset();
    meterStream_.reset();
  }

  std::filesystem::path folder_;
  platform::clock::Clock& clock_;
  std::optional<AudioMeterStream> meterStream_;
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace sayl::testing
