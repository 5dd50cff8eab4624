#pragma once

#include <QCoro/QCoroTask>

#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <utility>
#include <vector>

#include "app/transcription/transcription_service.h"
#include "platform/async/one_shot.h"
#include "platform/error/error.h"

namespace sayl::testing {

// A transcription service whose loads, speech checks and transcriptions answer as the test sets
// them; each can be held until the test lets it finish.
class FakeTranscriptionService final : public TranscriptionService {
 public:
  std::optional<TranscriptionModel> loaded;
  std::optional<std::exception_ptr> loadFailure;
  std::optional<platform::async::OneShot<void>> loadGate;
  std::optional<std::exception_ptr> transcriptionFailure;
  std::optional<platform::async::OneShot<void>> transcriptionGate;
  // Answered in order, one per transcription, before `result`.
  std::deque<TranscriptionResult> results;
  TranscriptionResult result{"hello world", {}, "en"};

  // The speech gate's answer and the live-session flags, as the test sets them.
  std::optional<SpeechDetection> speech;
  std::optional<platform::async::OneShot<void>> speechGate;
  bool liveActive = false;
  bool liveVad = false;
  bool liveSpeech = false;
  int currentLiveSessionID = 0;

  std::vector<std::pair<TranscriptionModel, std::optional<std::filesystem::path>>> loads;
  std::vector<std::filesystem::path> transcribed;
  // The caller's cancellation of each transcription.
  std::vector<std::stop_token> transcriptionStops;
  std::vector<std::pair<std::filesystem::path, std::optional<SecondsRange>>> speechChecks;
  int speechDetectorLoads = 0;
  // How many loads had ended when each speech-detector load began.
  std::vector<int> loadsEndedAtSpeechDetectorLoad;
  int loadsEnded = 0;
  int liveCancels = 0;

  bool hasLoadedModel(const TranscriptionModel& model) const override {
    return loaded && loaded->internalName == model.internalName &&
           loaded->provider == model.provider;
  }

  QCoro::Task<void> loadModel(TranscriptionModel model,
                              std::optional<std::filesystem::path> whisperFolder) override {
    loads.emplace_back(model, whisperFolder);
    // As the real service's, a load held at the gate outlives the service that began it.
    const std::weak_ptr<int> lifetime = lifetime_;
    if (loadGate) co_await loadGate->value();
    if (lifetime.expired()) co_return;
    ++loadsEnded;
    if (loadFailure) std::rethrow_exception(*loadFailure);
    loaded = std::move(model);
  }

  // A caller that was cancelled meanwhile gets the cancellation error instead of the answer, as
  // from the real service.
  QCoro::Task<TranscriptionResult> transcribeFile(std::filesystem::path recording,
                                                  std::stop_token cancelled) override {
    transcribed.push_back(recording);
    transcriptionStops.push_back(cancelled);
    const std::weak_ptr<int> lifetime = lifetime_;
    if (transcriptionGate) co_await transcriptionGate->value();
    if (lifetime.expired()) throw platform::CancellationError();
    if (transcriptionFailure) std::rethrow_exception(*transcriptionFailure);
    // A copy: g++ 12 moves from a member named in co_return.
    TranscriptionResult answer(result);
    if (!results.empty()) {
      answer = std::move(results.front());
      results.pop_front();
    }
    if (cancelled.stop_requested()) throw platform::CancellationError();
    co_return answer;
  }

  QCoro::Task<void> unloadModel() override {
    loaded.reset();
    co_return;
  }

  QCoro::Task<void> loadSpeechDetector() override {
    ++speechDetectorLoads;
    loadsEndedAtSpeechDetectorLoad.push_back(loadsEnded);
    co_return;
  }

  QCoro::Task<std::optional<SpeechDetection>> detectSpeech(
      std::filesystem::path recording, std::optional<SecondsRange> window) override {
    speechChecks.emplace_back(recording, window);
    const std::weak_ptr<int> lifetime = lifetime_;
    if (speechGate) co_await speechGate->value();
    if (lifetime.expired()) throw platform::CancellationError();
    co_return std::optional<SpeechDetection>(speech);
  }

  QCoro::Task<LiveSessionHandle> openLiveSession(std::optional<SecondsRange>,
                                                 std::stop_token) override {
    throw std::logic_error("live sessions are not part of this double");
    co_return LiveSessionHandle{
        AsyncStream<LiveTranscriptUpdate>::make(StreamBuffering::newest).first};
  }

  QCoro::Task<void> feedLiveAudio(LivePCMChunk) override { co_return; }

  QCoro::Task<TranscriptionResult> closeLiveSession(bool) override {
    throw std::logic_error("live sessions are not part of this double");
    co_return TranscriptionResult{};
  }

  QCoro::Task<void> cancelLiveSession() override {
    ++liveCancels;
    liveActive = false;
    co_return;
  }
  QCoro::Task<bool> liveSessionActive() override { co_return bool(liveActive); }
  QCoro::Task<bool> liveVadEnabled() override { co_return bool(liveVad); }
  QCoro::Task<bool> liveSpeechDetected() override { co_return bool(liveSpeech); }
  QCoro::Task<int> liveSessionID() override { co_return int(currentLiveSessionID); }
  QCoro::Task<std::vector<LiveGap>> lastLiveGaps() override { co_return std::vector<LiveGap>{}; }

 private:
  std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace sayl::testing
