#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/dictation/live_typing_output.h"
#include "app/recording/testing/fake_recorder_control.h"
#include "app/recording/testing/fake_transcription_service.h"
#include "platform/async/one_shot.h"
#include "platform/desktop/sleep_wake.h"
#include "platform/error/error.h"

namespace sayl::testing {

// The fake recorder with a live stream: a live recording hands out its stream once, the test
// sends audio chunks into it, and the recording's end finishes it, as the recorder does.
class LiveRecorderControl final : public RecorderControl {
 public:
  LiveRecorderControl(std::filesystem::path folder, platform::clock::Clock& clock)
      : base(std::move(folder), clock) {}

  FakeRecorderControl base;
  int liveStreamsTaken = 0;
  int liveStreamFinishes = 0;

  // Sends `count` chunks of the running live recording; false once its stream has finished.
  bool sendAudio(int count = 1) {
    if (!producer_) return false;
    bool sent = true;
    for (int chunk = 0; chunk < count; ++chunk) sent = producer_->yield(LivePCMChunk{}) && sent;
    return sent;
  }
  bool liveStreamWaiting() const { return stream_.has_value(); }

  QCoro::Task<std::filesystem::path> startRecording(bool live) override {
    QCoro::Task<std::filesystem::path> starting = base.startRecording(live);
    std::filesystem::path file = co_await std::move(starting);
    if (live) {
      auto [stream, producer] = LivePCMStream::make(StreamBuffering::unbounded);
      stream_ = stream;
      producer_ = producer;
    }
    co_return file;
  }
  QCoro::Task<std::filesystem::path> stopRecording() override {
    endLiveStream();
    return base.stopRecording();
  }
  QCoro::Task<void> cancelRecording() override {
    endLiveStream();
    return base.cancelRecording();
  }
  QCoro::Task<std::optional<LivePCMStream>> takeLiveStream() override {
    if (stream_) ++liveStreamsTaken;
    std::optional<LivePCMStream> taken = std::exchange(stream_, std::nullopt);
    co_return taken;
  }
  QCoro::Task<void> finishLiveStream() override {
    ++liveStreamFinishes;
    endLiveStream();
    co_return;
  }

  QCoro::Task<AudioMeterStream> meterFrames() override { return base.meterFrames(); }
  QCoro::Task<void> primeCapture() override { return base.primeCapture(); }
  QCoro::Task<void> tearDownCapture(bool keepRecording) override {
    return base.tearDownCapture(keepRecording);
  }
  QCoro::Task<bool> waitForUsableInput(platform::clock::Duration timeout) override {
    return base.waitForUsableInput(timeout);
  }
  QCoro::Task<bool> hasInputDevice() override { return base.hasInputDevice(); }
  QCoro::Task<std::string> inputDiagnostics() override { return base.inputDiagnostics(); }
  QCoro::Task<bool> hasActiveWriter() override { return base.hasActiveWriter(); }
  QCoro::Task<void> setCaptureLostHandler(std::function<void(bool)> handler) override {
    return base.setCaptureLostHandler(std::move(handler));
  }
  QCoro::Task<double> currentPreRollSeconds() override { return base.currentPreRollSeconds(); }
  QCoro::Task<double> lastVoicedSeconds() override { return base.lastVoicedSeconds(); }
  QCoro::Task<float> lastPeakRMS() override { return base.lastPeakRMS(); }
  QCoro::Task<std::vector<std::string>> lastCaptureInterruptions() override {
    return base.lastCaptureInterruptions();
  }
  QCoro::Task<std::optional<std::string>> lastWriteFailure() override {
    return base.lastWriteFailure();
  }
  QCoro::Task<std::string> inputDescription() override { return base.inputDescription(); }
  void endWaits() override { base.endWaits(); }

 private:
  void endLiveStream() {
    if (producer_) producer_->finish();
    producer_.reset();
  }

  std::optional<LivePCMStream> stream_;
  std::optional<LivePCMStream::Continuation> producer_;
};

// The fake transcription service with live sessions: the test says what the recognizer hears,
// may hold or fail the open and the close, and sees what was fed and cancelled. Batch work and
// the speech gate are the wrapped fake's.
class LiveTranscriptionService final : public TranscriptionService {
 public:
  FakeTranscriptionService batch;

  std::optional<platform::async::OneShot<void>> openGate;
  std::optional<std::exception_ptr> openFailure;
  std::optional<std::exception_ptr> closeFailure;
  TranscriptionResult closeResult{"", {}, "en"};
  std::vector<LiveGap> gaps;

  int opens = 0;
  int closes = 0;
  int cancels = 0;
  int chunksFed = 0;
  bool sessionOpen = false;
  int sessionID = 0;
  std::vector<std::optional<SecondsRange>> openWindows;
  // The caller's cancellation of each opening.
  std::vector<std::stop_token> openStops;

  // The recognizer's whole transcript so far.
  void hear(std::string text) {
    if (updates_) updates_->yield(LiveTranscriptUpdate{std::move(text)});
  }

  bool hasLoadedModel(const TranscriptionModel& model) const override {
    return batch.hasLoadedModel(model);
  }
  QCoro::Task<void> loadModel(TranscriptionModel model,
                              std::optional<std::filesystem::path> folder) override {
    return batch.loadModel(std::move(model), std::move(folder));
  }
  QCoro::Task<void> unloadModel() override { return batch.unloadModel(); }
  QCoro::Task<TranscriptionResult> transcribeFile(std::filesystem::path recording,
                                                  std::stop_token cancelled) override {
    return batch.transcribeFile(std::move(recording), std::move(cancelled));
  }
  QCoro::Task<void> loadSpeechDetector() override { return batch.loadSpeechDetector(); }
  QCoro::Task<std::optional<SpeechDetection>> detectSpeech(
      std::filesystem::path recording, std::optional<SecondsRange> window) override {
    return batch.detectSpeech(std::move(recording), window);
  }

  QCoro::Task<LiveSessionHandle> openLiveSession(std::optional<SecondsRange> window,
                                                 std::stop_token cancelled) override {
    ++opens;
    openWindows.push_back(window);
    openStops.push_back(cancelled);
    const int token = ++sessionID;
    endUpdates();
    sessionOpen = false;
    if (openGate) co_await openGate->value();
    if (cancelled.stop_requested()) throw platform::CancellationError();
    if (openFailure) std::rethrow_exception(*openFailure);
    if (token != sessionID) throw std::runtime_error("Live session superseded before it started");
    auto [stream, producer] = AsyncStream<LiveTranscriptUpdate>::make(StreamBuffering::newest);
    updates_ = producer;
    sessionOpen = true;
    co_return LiveSessionHandle{stream, token};
  }
  QCoro::Task<void> feedLiveAudio(LivePCMChunk) override {
    if (sessionOpen) ++chunksFed;
    co_return;
  }
  QCoro::Task<TranscriptionResult> closeLiveSession(bool) override {
    ++closes;
    if (!sessionOpen) throw std::runtime_error("No live session active");
    sessionOpen = false;
    endUpdates();
    if (closeFailure) std::rethrow_exception(*closeFailure);
    co_return TranscriptionResult(closeResult);
  }
  QCoro::Task<void> cancelLiveSession() override {
    ++cancels;
    sessionOpen = false;
    endUpdates();
    co_return;
  }
  QCoro::Task<bool> liveSessionActive() override { co_return bool(sessionOpen); }
  QCoro::Task<bool> liveVadEnabled() override { co_return false; }
  QCoro::Task<bool> liveSpeechDetected() override { co_return false; }
  QCoro::Task<int> liveSessionID() override { co_return int(sessionID); }
  QCoro::Task<std::vector<LiveGap>> lastLiveGaps() override {
    co_return std::vector<LiveGap>(gaps);
  }

 private:
  void endUpdates() {
    if (updates_) updates_->finish();
    updates_.reset();
  }

  std::optional<AsyncStream<LiveTranscriptUpdate>::Continuation> updates_;
};

// The desktop side of typing: records what was typed and put on the clipboard; the test clicks
// and holds the shortcut modifier.
class FakeLiveTypingOutput final : public LiveTypingOutput {
 public:
  std::vector<std::string> typed;
  std::optional<std::string> clipboard;
  bool shortcutHeld = false;
  bool refusesMonitor = false;
  // Pieces holding it are refused, as by a keyboard layout with no key for it.
  std::string refusedCharacter;
  // Pieces are typed no further than this many bytes, as when the keys of a later chunk cannot be
  // made.
  std::optional<std::size_t> typedBytesAtMost;
  int monitorsInstalled = 0;
  int monitorsRemoved = 0;

  // Everything typed, in order.
  std::string typedText() const {
    std::string all;
    for (const auto& piece : typed) all += piece;
    return all;
  }
  bool monitoring() const { return bool(onMouseDown_); }
  // A mouse button pressed in another application.
  void click() {
    if (!onMouseDown_) return;
    const std::function<void()> handler = onMouseDown_;
    handler();
  }

  std::size_t typeText(std::string_view text) override {
    if (!refusedCharacter.empty() && text.find(refusedCharacter) != std::string_view::npos) {
      return 0;
    }
    const std::string_view landed = text.substr(0, typedBytesAtMost.value_or(text.size()));
    if (!landed.empty()) typed.emplace_back(landed);
    return landed.size();
  }
  std::unique_ptr<platform::desktop::Subscription> monitorMouseDown(
      std::function<void()> onMouseDown) override {
    if (refusesMonitor) return nullptr;
    ++monitorsInstalled;
    onMouseDown_ = std::move(onMouseDown);
    return std::make_unique<Monitor>(*this);
  }
  bool shortcutModifierHeld() override { return shortcutHeld; }
  void copyToClipboard(std::string_view text) override { clipboard = std::string(text); }

 private:
  class Monitor final : public platform::desktop::Subscription {
   public:
    explicit Monitor(FakeLiveTypingOutput& output) : output_(output) {}
    ~Monitor() override {
      ++output_.monitorsRemoved;
      output_.onMouseDown_ = nullptr;
    }

   private:
    FakeLiveTypingOutput& output_;
  };

  std::function<void()> onMouseDown_;
};

}  // namespace sayl::testing
