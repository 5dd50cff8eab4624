// The recorder's recordings: starting, stopping and cancelling them, their files, and the meter
// and live streams.
#include <QUuid>

#include <exception>
#include <system_error>

#include "app/audio/input_capture_unit.h"
#include "app/audio/recorder_actor.h"
#include "app/audio/recorder_log.h"
#include "app/audio/tap_writer.h"
#include "platform/async/sleep.h"
#include "platform/audio/audio_file.h"
#include "platform/error/error.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;

constexpr double recordingSampleRate = 16000;

std::string recordingFileName() {
  const auto uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
  return "sayl-recording-" + uuid + ".wav";
}

}  // namespace

QCoro::Task<fs::path> RecorderActor::startRecording(bool live) {
  if (isRecording()) throw AudioRecorderError::failedToStart();
  if (live) {
    auto [stream, continuation] = LivePCMStream::make(StreamBuffering::unbounded);
    liveStream_ = stream;
    liveContinuation_ = continuation;
  }

  if (startPrimedCapture()) {
    try {
      co_return createRecordingFile();
    } catch (...) {
      finishLiveStream();
      throw;
    }
  }

  for (int attempt = 1;; ++attempt) {
    bool retry = false;
    try {
      startCapture(true, nullptr);
      co_return createRecordingFile();
    } catch (const AudioRecorderError& error) {
      if (error.kind() != AudioRecorderErrorKind::inputFormatUnavailable) {
        finishLiveStream();
        throw;
      }
      if (attempt == startAttempts) {
        finishLiveStream();
        // Nothing to capture from at all: waiting for the input to settle cannot help.
        if (lastBindFoundNoInput_) throw AudioRecorderError::noMicrophone();
        throw;
      }
      retry = true;
    } catch (...) {
      finishLiveStream();
      throw;
    }
    if (retry) {
      recorderLog().notice("Input format not ready (attempt %ld/%ld); retrying", attempt,
                           startAttempts);
      // A recorder that ends meanwhile opens no capture any more.
      const bool paused = co_await platform::async::sleepUnlessStopped(
          environment_.clock, platform::clock::seconds(startRetrySeconds), lifetime_.token());
      if (!paused) {
        finishLiveStream();
        throw platform::CancellationError();
      }
    }
  }
}

fs::path RecorderActor::createRecordingFile() {
  if (!engineInputFormat_) throw AudioRecorderError::failedToStart();
  auto target = platform::audio::makeFormat(recordingSampleRate, 1);
  if (!target) throw AudioRecorderError::failedToStart();

  const fs::path url = environment_.recordingsFolder / recordingFileName();
  std::unique_ptr<platform::audio::AudioFileWriter> file;
  try {
    file = std::make_unique<platform::audio::AudioFileWriter>(
        url,
        platform::audio::AudioFileSettings{.sampleRate = recordingSampleRate,
                                           .channelCount = 1,
                                           .encoding = platform::audio::SampleEncoding::float32});
  } catch (const std::exception& error) {
    recorderLog().error("Failed to create recording file: %{public}s", error.what());
    throw AudioRecorderError::failedToStart();
  }

  resetMeterStream();
  auto samples = environment_.recordingSamples ? environment_.recordingSamples(url) : nullptr;
  auto writer = TapWriter::make(std::move(file), engineInputFormat_, target, meterContinuation_,
                                liveContinuation_, environment_.clock, std::move(samples));
  if (!writer) {
    // An empty file helps nobody: no recording file stays behind under its temporary name.
    std::error_code ignored;
    fs::remove(url, ignored);
    throw AudioRecorderError::failedToStart();
  }

  const auto preRollFrames = writerBox_.installWriter(writer);
  currentPreRollSeconds_ = preRollFrames / engineInputFormat_->sampleRate;
  recordingURL_ = url;
  captureRecoveryAttempts_ = 0;
  captureInterruptions_.clear();
  startCaptureWatchdog();
  return url;
}

QCoro::Task<fs::path> RecorderActor::stopRecording() {
  if (!isRecording() || !recordingURL_) throw AudioRecorderError::noActiveRecording();
  const fs::path url = *recordingURL_;
  // The recorder's end only cuts the settling short: the stop still finishes the file.
  co_await platform::async::sleepUnlessStopped(
      environment_.clock, platform::clock::seconds(stopSettleSeconds), lifetime_.token());
  // A cancel, or a cancel and a new start, may have come in during the wait.
  if (!isRecording() || recordingURL_ != url) throw AudioRecorderError::noActiveRecording();
  if (capture_) capture_->drain();
  endRecording();
  releaseCaptureAfterRecording();
  co_return url;
}

void RecorderActor::cancelRecording() {
  if (!isRecording()) return;
  const auto url = recordingURL_;
  endRecording();
  releaseCaptureAfterRecording();
  if (url) {
    std::error_code ignored;
    fs::remove(*url, ignored);
  }
}

void RecorderActor::endRecording() {
  if (captureWatchdogTask_) {
    captureWatchdogTask_->cancel();
    captureWatchdogTask_.reset();
  }
  auto writer = writerBox_.takeWriter();
  lastWriteFailure_.reset();
  if (writer) {
    std::lock_guard guard(writer->lock());
    lastVoicedSeconds_ = writer->accumulatedVoicedSeconds();
    lastPeakRMS_ = writer->maxRMS();
    if (const auto& failure = writer->failure())
      lastWriteFailure_ = interruptionLine(failure->keptSeconds, failure->reason);
  } else {
    lastVoicedSeconds_ = 0;
    lastPeakRMS_ = 0;
  }
  lastCaptureInterruptions_ = captureInterruptions_;
  if (writer) {
    recorderLog().notice("Recording stats: voiced=%.*fs peakRMS=%.*f preRoll=%.*fs", 2,
                         lastVoicedSeconds_, 4, static_cast<double>(lastPeakRMS_), 2,
                         currentPreRollSeconds_);
  }
  recordingURL_.reset();
  finishMeterStream();
  finishLiveStream();
  // The file is complete when this returns, even if the capture thread still holds the writer.
  if (writer) writer->close();
}

AudioMeterStream RecorderActor::meterFrames() {
  if (!meterStream_) {
    auto [stream, continuation] = AudioMeterStream::make(StreamBuffering::newest);
    meterStream_ = stream;
    meterContinuation_ = continuation;
  }
  return *meterStream_;
}

void RecorderActor::resetMeterStream() {
  if (meterContinuation_) meterContinuation_->finish();
  auto [stream, continuation] = AudioMeterStream::make(StreamBuffering::newest);
  meterStream_ = stream;
  meterContinuation_ = continuation;
}

void RecorderActor::finishMeterStream() {
  if (meterContinuation_) meterContinuation_->finish();
  meterContinuation_.reset();
  meterStream_.reset();
}

std::optional<LivePCMStream> RecorderActor::takeLiveStream() {
  return std::exchange(liveStream_, std::nullopt);
}

void RecorderActor::finishLiveStream() {
  if (liveContinuation_) liveContinuation_->finish();
  liveContinuation_.reset();
  liveStream_.reset();
}

}  // namespace sayl
