#include <exception>
#include <utility>

#include "app/common/transcription_language_hint.h"
#include "app/transcription/engine_transcription_service_internal.h"
#include "app/transcription/transcription_error.h"
#include "platform/error/error.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

// Whether the model may transcribe languages other than English.
bool isMultilingual(const TranscriptionModel& model) {
  if (model.provider == TranscriptionProvider::larkspur) {
    return !model.internalName.ends_with(".en");
  }
  const auto engine = corvaneEngineOf(model);
  if (!engine) return false;
  switch (engine->kind) {
    case CorvaneEngine::Kind::parakeetTdt:
      return engine->version != AsrModelVersion::v2;
    case CorvaneEngine::Kind::nemotronEnglish:
    case CorvaneEngine::Kind::parakeetUnified:
      return false;
    case CorvaneEngine::Kind::nemotronMultilingual:
    case CorvaneEngine::Kind::cohere:
      return true;
  }
  return true;
}

void report(const EngineProgressHandler& progress, double value) {
  if (progress) progress(value);
}

}  // namespace

QCoro::Task<void> EngineTranscriptionService::loadModelOnActor(
    TranscriptionModel model, std::optional<std::filesystem::path> folder) {
  if (hasLoadedModel(model)) co_return;

  while (modelLoadTask_) {
    const NamedTask<void> running = *modelLoadTask_;
    if (running.name == model.internalName) {
      // Every caller that joined gets the same outcome, error included.
      auto joined = running.task.value();
      co_await std::move(joined);
      co_return;
    }
    try {
      auto other = running.task.value();
      co_await std::move(other);
    } catch (...) {
      // Another model's failed load is its own caller's business.
    }
    if (hasLoadedModel(model)) co_return;
  }

  const std::uint64_t generation = ++loadGeneration_;
  auto task = platform::async::DetachedTask<void>::start(
      [this, model, folder, generation]() -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
          auto load = performLoad(model, folder, {});
          co_await std::move(load);
        } catch (...) {
          failure = std::current_exception();
        }
        if (loadGeneration_ == generation) modelLoadTask_.reset();
        if (failure) std::rethrow_exception(failure);
      });
  // A load that ended without waiting has already cleared (or never needed) the field.
  if (!task.isFinished()) modelLoadTask_ = NamedTask<void>{model.internalName, task};
  auto outcome = task.value();
  co_await std::move(outcome);
}

QCoro::Task<void> EngineTranscriptionService::performLoad(
    TranscriptionModel model, std::optional<std::filesystem::path> folder,
    EngineProgressHandler progress) {
  co_await waitForBatch();
  co_await unloadModelOnActor();
  const std::uint64_t unloads = unloadCount_;
  setLoadedModel(model, false);
  languageHint_.resetForModel(isMultilingual(model));
  report(progress, 0.1);

  std::exception_ptr failure;
  try {
    if (model.provider == TranscriptionProvider::corvane) {
      const auto engine = corvaneEngineOf(model);
      const auto liveKind = engine ? LiveEngine::kindOf(*engine) : std::nullopt;
      if (liveKind) {
        report(progress, 0.3);
        auto load = loadLiveEngine(
            *liveKind, [progress](double fraction) { report(progress, 0.3 + 0.6 * fraction); });
        co_await std::move(load);
        report(progress, 0.9);
      } else if (engine && engine->kind == CorvaneEngine::Kind::cohere) {
        auto load = loadCohere(progress);
        co_await std::move(load);
      } else {
        auto load = loadParakeet(model, progress);
        co_await std::move(load);
      }
    } else {
      if (!folder) throw TranscriptionError::modelLoadFailed(whisperPathRequiredMessage);
      auto load = loadWhisper(*folder, progress);
      co_await std::move(load);
    }
    // An unload while the engine loaded (the model's files were deleted, say) wins: the model
    // must not come back loaded.
    if (unloadCount_ != unloads) throw platform::CancellationError();
    setLoadedModel(model, true);
    report(progress, 1.0);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    co_await unloadModelOnActor();
    std::rethrow_exception(failure);
  }
}

QCoro::Task<void> EngineTranscriptionService::unloadModelOnActor() {
  ++unloadCount_;
  if (liveEngineLoadTask_) {
    // A builder that resumes after this unload finds its generation stale and stores nothing.
    ++liveEngineGeneration_;
    const std::uint64_t runningGeneration = liveEngineLoadTask_->generation;
    auto running = liveEngineLoadTask_->task;
    running.cancel();
    try {
      auto built = running.value();
      co_await std::move(built);
    } catch (...) {
      // The load's own caller hears of its failure.
    }
    if (liveEngineLoadTask_ && liveEngineLoadTask_->generation == runningGeneration) {
      liveEngineLoadTask_.reset();
    }
  }
  co_await waitForBatch();
  co_await cancelLiveSessionOnActor();

  setLoadedModel(std::nullopt, false);
  larkspur_.reset();
  asrManager_.reset();
  asrModels_.reset();
  if (liveEngine_) {
    const auto engine = liveEngine_;
    try {
      auto cleanup = engine->cleanup();
      co_await std::move(cleanup);
    } catch (const std::exception& error) {
      transcriptionServiceLog().error("Live engine clean-up failed: %{public}s", error.what());
    }
    liveEngine_.reset();
  }
  cohereModels_.reset();
}

}  // namespace sayl
