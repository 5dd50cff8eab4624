#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "app/common/transcription_language_hint.h"
#include "app/text/engine_text_sanitizer.h"
#include "app/transcription/catalogue_model.h"
#include "app/transcription/engine_transcription_service_internal.h"
#include "app/transcription/live_voice_gating.h"
#include "app/transcription/speech_gate.h"
#include "app/transcription/transcription_error.h"
#include "platform/error/error.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  for (const char byte : text) {
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::optional<LiveEngine::Kind> liveKindOf(const std::optional<TranscriptionModel>& model) {
  if (!model) return std::nullopt;
  CatalogueModel entry;
  entry.internalName = model->internalName;
  entry.provider = model->provider;
  const auto engine = entry.corvaneEngine();
  return engine ? LiveEngine::kindOf(*engine) : std::nullopt;
}

}  // namespace

QCoro::Task<LiveSessionHandle> EngineTranscriptionService::openLiveSessionOnActor(
    std::optional<SecondsRange> strictWindow, std::stop_token cancelled) {
  std::optional<TranscriptionModel> model;
  {
    const std::lock_guard guard(loadedLock_);
    model = currentModel_;
  }
  const auto kind = liveKindOf(model);
  if (!kind) throw TranscriptionError::transcriptionFailed(notLiveCapableMessage);

  const int session = ++liveSessionID_;
  co_await waitForBatch();
  // A dictation discarded while its session waited for a batch opens nothing, and leaves the
  // session it would have ended alone.
  if (cancelled.stop_requested()) throw platform::CancellationError();
  co_await cancelLiveSessionOnActor();

  auto load = loadLiveEngine(*kind, {});
  const std::shared_ptr<LiveEngine> engine = co_await std::move(load);
  try {
    auto reset = engine->reset();
    co_await std::move(reset);
  } catch (const std::exception& error) {
    transcriptionServiceLog().debug("Live engine reset failed at open: %{public}s", error.what());
  }

  auto [updates, continuation] = AsyncStream<LiveTranscriptUpdate>::make(StreamBuffering::newest);
  const auto probe = std::make_shared<LivePartialProbe>();
  // Runs on the recognizer's thread: it shares only the probe and the stream with the service.
  auto install = engine->setPartialTranscriptCallback(
      [probe, continuation = continuation](const std::string& text) {
        continuation.yield(LiveTranscriptUpdate{sanitizeEngineText(probe->record(text), true)});
      });
  co_await std::move(install);

  if (liveSessionID_ != session) {
    continuation.finish();
    throw TranscriptionError::transcriptionFailed(liveSessionSupersededMessage);
  }

  const bool detectorLoaded = speechGate_->vadManager() != nullptr;
  gating_->resetLiveGating(detectorLoaded);
  livePartialProbe_ = probe;
  gating_->beginLiveTracking(LiveEngine::chunkSeconds(*kind));
  lastLiveGaps_.clear();
  if (!detectorLoaded) {
    transcriptionServiceLog().notice(
        "Live gap watch off for this session: speech detector not loaded");
  }
  gating_->setLiveStrictWindow(strictWindow);
  liveUpdateContinuation_ = continuation;
  liveSessionActive_ = true;
  liveSessionFailed_ = false;
  co_return LiveSessionHandle{updates, session};
}

QCoro::Task<void> EngineTranscriptionService::feedLiveAudioOnActor(LivePCMChunk chunk) {
  if (!liveSessionActive_ || liveSessionFailed_ || !liveEngine_) co_return;
  const auto recognizer = sessionRecognizer();
  const std::shared_ptr<SpeechDetector> detector = speechGate_->vadManager();
  std::exception_ptr failure;
  try {
    if (gating_->liveVadEnabled() && !gating_->liveSpeechDetected() && detector) {
      auto gate = gating_->gateLiveChunk(chunk, detector, recognizer);
      co_await std::move(gate);
    } else {
      auto feed = gating_->feedLiveChunk(detector, recognizer, chunk);
      co_await std::move(feed);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  std::string description = "unknown error";
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    description = error.what();
  } catch (...) {
  }
  transcriptionServiceLog().error("Live feed failed at %.*fs: %{public}s", 1,
                                  gating_->liveFedSeconds(), description);
  liveSessionFailed_ = true;
}

QCoro::Task<TranscriptionResult> EngineTranscriptionService::closeLiveSessionOnActor(
    bool flushPending) {
  if (!liveSessionActive_ || !liveEngine_) {
    throw TranscriptionError::transcriptionFailed(noLiveSessionMessage);
  }
  if (liveSessionFailed_) {
    lastLiveGaps_ = gating_->liveGaps();
    co_await cancelLiveSessionOnActor();
    throw TranscriptionError::transcriptionFailed(liveSessionFailedMessage);
  }
  const auto engine = liveEngine_;
  const auto probe = livePartialProbe_;
  const auto kind = engine->kind();

  std::exception_ptr failure;
  if (flushPending && !gating_->livePendingChunks().empty()) {
    try {
      auto flush = gating_->flushPendingLiveChunks(speechGate_->vadManager(), sessionRecognizer());
      co_await std::move(flush);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      co_await cancelLiveSessionOnActor();
      std::rethrow_exception(failure);
    }
  }

  const std::string textBeforeFinishing = probe->snapshot().text;
  std::string engineText;
  try {
    auto finish = engine->finish();
    engineText = co_await std::move(finish);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    co_await cancelLiveSessionOnActor();
    std::rethrow_exception(failure);
  }
  const std::string finalText = probe->joinedWithCommitted(engineText);

  // The finish supplied the words the partial text was missing: no trailing gap.
  if (characterCount(textBeforeFinishing) < characterCount(finalText)) {
    gating_->clearSpeechSinceText();
  }
  gating_->closeLiveGap();
  lastLiveGaps_ = gating_->liveGaps();

  std::optional<std::string> detected;
  if (kind == LiveEngine::Kind::multilingual) {
    try {
      auto detect = engine->detectedLanguage();
      detected = co_await std::move(detect);
    } catch (const std::exception& error) {
      transcriptionServiceLog().debug("Detected language unavailable: %{public}s", error.what());
    }
  }
  TranscriptionResult result;
  result.language = languageHint_.recordLanguage(detected);
  result.text = sanitizeEngineText(finalText, false);
  co_await cancelLiveSessionOnActor();
  co_return result;
}

QCoro::Task<void> EngineTranscriptionService::cancelLiveSessionOnActor() {
  const int session = liveSessionID_;
  if (liveEngine_ && liveSessionActive_) {
    const auto engine = liveEngine_;
    try {
      auto silence = engine->setPartialTranscriptCallback([](const std::string&) {});
      co_await std::move(silence);
      auto reset = engine->reset();
      co_await std::move(reset);
    } catch (const std::exception& error) {
      transcriptionServiceLog().debug("Live engine reset failed at cancel: %{public}s",
                                      error.what());
    }
  }
  if (liveSessionID_ != session) co_return;
  if (liveUpdateContinuation_) {
    liveUpdateContinuation_->finish();
    liveUpdateContinuation_.reset();
  }
  liveSessionActive_ = false;
  liveSessionFailed_ = false;
  gating_->resetLiveGating(false);
  livePartialProbe_ = std::make_shared<LivePartialProbe>();
  gating_->beginLiveTracking(0);
}

}  // namespace sayl
