#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/transcription/transcription_service.h"
#include "platform/async/one_shot.h"

namespace sayl::testing {

// A transcription service whose loads and transcriptions answer as the test sets them; a load
// can be held until the test lets it finish.
class FakeTranscriptionService final : public TranscriptionService {
 public:
  std::optional<TranscriptionModel> loaded;
  std::optional<std::exception_ptr> loadFailure;
  std::optional<platform::async::OneShot<void>> loadGate;
  std::optional<std::exception_ptr> transcriptionFailure;
  TranscriptionResult result{"hello world", {}, "en"};

  std::vector<std::pair<TranscriptionModel, std::optional<std::filesystem::path>>> loads;
  std::vector<std::filesystem::path> transcribed;

  bool hasLoadedModel(const TranscriptionModel& model) const override {
    return loaded && loaded->internalName == model.internalName &&
           loaded->provider == model.provider;
  }

  QCoro::Task<void> loadModel(TranscriptionModel model,
                              std::optional<std::filesystem::path> whisperFolder) override {
    loads.emplace_back(model, whisperFolder);
    if (loadGate) co_await loadGate->value();
    if (loadFailure) std::rethrow_exception(*loadFailure);
    loaded = std::move(model);
  }

  QCoro::Task<TranscriptionResult> transcribeFile(std::filesystem::path recording) override {
    transcribed.push_back(recording);
    if (transcriptionFailure) std::rethrow_exception(*transcriptionFailure);
    // A copy: g++ 12 moves from a member named in co_return.
    co_return TranscriptionResult(result);
  }

  QCoro::Task<void> unloadModel() override {
    loaded.reset();
    co_return;
  }

  QCoro::Task<void> loadSpeechDetector() override { co_return; }

  QCoro::Task<std::optional<SpeechDetection>> detectSpeech(std::filesystem::path,
                                                           std::optional<SecondsRange>) override {
    co_return std::nullopt;
  }

  QCoro::Task<LiveSessionHandle> openLiveSession(std::optional<SecondsRange>) override {
    throw std::logic_error("live sessions are not part of this double");
    co_return LiveSessionHandle{AsyncStream<LiveTranscriptUpdate>::make(StreamBuffering::newest).first};
  }

  QCoro::Task<void> feedLiveAudio(LivePCMChunk) override { co_return; }

  QCoro::Task<TranscriptionResult> closeLiveSession(bool) override {
    throw std::logic_error("live sessions are not part of this double");
    co_return TranscriptionResult{};
  }

  QCoro::Task<void> cancelLiveSession() override { co_return; }
  QCoro::Task<bool> liveSessionActive() override { co_return false; }
  QCoro::Task<bool> liveVadEnabled() override { co_return false; }
  QCoro::Task<bool> liveSpeechDetected() override { co_return false; }
  QCoro::Task<int> liveSessionID() override { co_return 0; }
  QCoro::Task<std::vector<LiveGap>> lastLiveGaps() override { co_return std::vector<LiveGap>{}; }
};

}  // namespace sayl::testing
