#include <exception>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "app/audio/live_pause_restart.h"
#include "app/common/transcription_language_hint.h"
#include "app/text/engine_text_sanitizer.h"
#include "app/transcription/engine_transcription_service_internal.h"
#include "app/transcription/transcription_error.h"
#include "platform/audio/audio_error.h"
#include "platform/audio/audio_file.h"
#include "platform/audio/pcm_buffer.h"
#include "platform/error/error.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

constexpr std::uint32_t liveFileReadFrames = 4096;

}  // namespace

QCoro::Task<TranscriptionResult> EngineTranscriptionService::transcribeFileOnActor(
    std::filesystem::path url, std::stop_token cancelled) {
  if (liveSessionActive_) {
    try {
      auto close = closeLiveSessionOnActor(true);
      co_await std::move(close);
    } catch (const std::exception& error) {
      transcriptionServiceLog().debug("Closing the live session before a batch failed: %{public}s",
                                      error.what());
    }
  }
  co_await waitForBatch();
  // A caller that gave up while the batch before its own ran starts nothing.
  if (cancelled.stop_requested()) throw platform::CancellationError();
  // What is at the recording's name now may not be what was recorded: a link to another file, a
  // pipe that no one writes to, another user's file. That dictation fails; the next one records
  // anew.
  try {
    platform::audio::requireOwnRecording(url);
  } catch (const platform::audio::AudioError& refusal) {
    throw TranscriptionError::transcriptionFailed(refusal.what());
  }
  std::optional<TranscriptionModel> model;
  {
    const std::lock_guard guard(loadedLock_);
    if (currentModel_ && isModelLoaded_) model = currentModel_;
  }
  if (!model) throw TranscriptionError::noModelLoaded();

  const std::uint64_t generation = ++batchGeneration_;
  auto task = platform::async::DetachedTask<TranscriptionResult>::start(
      [this, url, model = *model, generation](std::stop_token stop) {
        return runBatchTranscription(url, model, generation, std::move(stop));
      });
  // A batch that ended without waiting has nothing left to clear.
  if (!task.isFinished()) batchTask_ = task;
  // The batch ends soon after its caller gives up, so the next request need not wait for the
  // whole recording.
  const std::stop_callback stopBatch(cancelled, [task]() mutable { task.cancel(); });

  std::optional<TranscriptionResult> result;
  std::exception_ptr failure;
  try {
    auto value = task.value();
    result = co_await std::move(value);
  } catch (...) {
    failure = std::current_exception();
  }
  if (cancelled.stop_requested()) throw platform::CancellationError();
  if (failure) std::rethrow_exception(failure);
  TranscriptionResult value = *result;
  co_return value;
}

QCoro::Task<TranscriptionResult> EngineTranscriptionService::runBatchTranscription(
    std::filesystem::path url, TranscriptionModel model, std::uint64_t generation,
    std::stop_token stop) {
  std::optional<TranscriptionResult> result;
  std::exception_ptr failure;
  try {
    const auto engine = corvaneEngineOf(model);
    const auto liveKind = engine ? LiveEngine::kindOf(*engine) : std::nullopt;
    if (model.provider == TranscriptionProvider::larkspur) {
      auto path = transcribeWithWhisper(url, stop);
      result = co_await std::move(path);
    } else if (liveKind) {
      auto path = transcribeWithLiveEngine(url, *liveKind, stop);
      result = co_await std::move(path);
    } else if (engine && engine->kind == CorvaneEngine::Kind::cohere) {
      auto path = transcribeWithCohere(url, stop);
      result = co_await std::move(path);
    } else {
      auto path = transcribeWithParakeet(url, stop);
      result = co_await std::move(path);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (batchGeneration_ == generation) batchTask_.reset();
  if (failure) std::rethrow_exception(failure);
  TranscriptionResult value = *result;
  co_return value;
}

QCoro::Task<TranscriptionResult> EngineTranscriptionService::transcribeWithLiveEngine(
    std::filesystem::path url, LiveEngine::Kind kind, std::stop_token stop) {
  auto load = loadLiveEngine(kind, {});
  const std::shared_ptr<LiveEngine> engine = co_await std::move(load);
  const bool unified = kind == LiveEngine::Kind::unified;

  try {
    auto reset = engine->reset();
    co_await std::move(reset);
  } catch (...) {
    // The unified recognizer's failed reset is harmless; the others' are not.
    if (!unified) throw;
  }

  const auto probe = std::make_shared<LivePartialProbe>();
  auto install = engine->setPartialTranscriptCallback(
      [probe](const std::string& text) { probe->record(text); });
  co_await std::move(install);

  platform::audio::AudioFileReader file(url);
  LivePauseRestart pauseRestart;
  std::uint64_t position = 0;
  while (position < file.lengthInFrames()) {
    if (stop.stop_requested()) throw platform::CancellationError();
    auto buffer = platform::audio::PcmBuffer::make(file.processingFormat(), liveFileReadFrames);
    if (!buffer) throw TranscriptionError::transcriptionFailed(bufferAllocationFailedMessage);
    const std::uint32_t frames = file.read(*buffer);
    if (frames == 0) break;
    position += frames;

    std::uint64_t before = probe->count();
    auto append = engine->append(buffer);
    co_await std::move(append);
    if (!unified) continue;

    const auto tail = pauseRestart.feed(*buffer, probe->count() != before);
    if (!tail) continue;
    probe->commitSession();
    try {
      auto restart = engine->reset();
      co_await std::move(restart);
    } catch (const std::exception& error) {
      transcriptionServiceLog().debug("Unified recognizer reset failed in a pause: %{public}s",
                                      error.what());
    }
    before = probe->count();
    auto replay = engine->append(tail);
    co_await std::move(replay);
    if (probe->count() != before) pauseRestart.restartedInPause = false;
  }

  auto silence = engine->setPartialTranscriptCallback([](const std::string&) {});
  co_await std::move(silence);
  auto finish = engine->finish();
  const std::string finalText = co_await std::move(finish);
  const std::string text = probe->joinedWithCommitted(finalText);

  TranscriptionResult result;
  if (kind == LiveEngine::Kind::multilingual) {
    auto detect = engine->detectedLanguage();
    const std::optional<std::string> detected = co_await std::move(detect);
    result.language = languageHint_.recordLanguage(detected);
  } else {
    result.language = languageHint_.resolvedLanguage(std::nullopt);
  }

  try {
    auto reset = engine->reset();
    co_await std::move(reset);
  } catch (...) {
    if (!unified) throw;
  }
  result.text = sanitizeEngineText(text, false);
  co_return result;
}

}  // namespace sayl
