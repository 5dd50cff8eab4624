#include <exception>
#include <utility>

#include "app/transcription/engine_transcription_service_internal.h"
#include "app/transcription/engines/streaming_recognizer_configs.h"
#include "app/transcription/silent_buffer.h"
#include "platform/error/error.h"
#include "platform/log/logger.h"

namespace sayl {

QCoro::Task<std::shared_ptr<LiveEngine>> EngineTranscriptionService::loadLiveEngine(
    LiveEngine::Kind kind, EngineProgressHandler progress) {
  if (liveEngine_ && liveEngine_->kind() == kind) {
    std::shared_ptr<LiveEngine> loaded = liveEngine_;
    co_return loaded;
  }

  if (liveEngineLoadTask_) {
    const LiveEngineLoad running = *liveEngineLoadTask_;
    std::shared_ptr<LiveEngine> joined;
    try {
      auto built = running.task.value();
      joined = co_await std::move(built);
    } catch (...) {
      // A failed load that this caller only joined is retried by a load of its own.
    }
    if (joined && joined->kind() == kind) {
      if (running.generation == liveEngineGeneration_) {
        liveEngine_ = joined;
        liveEngineLoadTask_.reset();
      }
      if (liveEngine_ == joined) co_return joined;
      // Unloaded or replaced while this caller waited: the engine must not come back.
      throw platform::CancellationError();
    }
  }

  const std::uint64_t generation = ++liveEngineGeneration_;
  auto task = platform::async::DetachedTask<std::shared_ptr<LiveEngine>>::start(
      [engines = environment_.engines, kind, progress] {
        return makeLiveEngine(engines, kind, progress);
      });
  liveEngineLoadTask_ = LiveEngineLoad{generation, kind, task};

  std::shared_ptr<LiveEngine> engine;
  std::exception_ptr failure;
  try {
    auto built = task.value();
    engine = co_await std::move(built);
  } catch (...) {
    failure = std::current_exception();
  }
  // Only the current load may store its engine or clear the task: a load that an unload or a
  // newer load overtook leaves both alone.
  const bool current = generation == liveEngineGeneration_;
  if (current) liveEngineLoadTask_.reset();
  if (failure) std::rethrow_exception(failure);
  if (current) liveEngine_ = engine;
  if (liveEngine_ == engine) co_return engine;
  transcriptionServiceLog().notice("Live engine load finished after it was superseded; dropped");
  throw platform::CancellationError();
}

QCoro::Task<std::shared_ptr<LiveEngine>> EngineTranscriptionService::makeLiveEngine(
    SpeechEngines engines, LiveEngine::Kind kind, EngineProgressHandler progress) {
  auto executor = std::make_shared<platform::async::SerialExecutor>("app.sayl.Sayl.live-engine");
  LiveEngine::Recognizer recognizer;
  switch (kind) {
    case LiveEngine::Kind::unified: {
      auto build = executor->run([&engines, &progress] {
        std::shared_ptr<UnifiedStreamingRecognizer> unified =
            engines.makeUnified(UnifiedConfig{}, UnifiedEncoderPrecision::int8);
        unified->downloadAndLoadModels(progress);
        return unified;
      });
      recognizer = co_await std::move(build);
      break;
    }
    case LiveEngine::Kind::nemotron: {
      auto build = executor->run([&engines, &progress] {
        std::shared_ptr<NemotronStreamingRecognizer> nemotron =
            engines.makeNemotron(NemotronChunkSize::ms1120);
        nemotron->downloadAndLoadModels(progress);
        return nemotron;
      });
      recognizer = co_await std::move(build);
      break;
    }
    case LiveEngine::Kind::multilingual: {
      auto build = executor->run([&engines, &progress] {
        const auto folder = engines.downloadMultilingualVariant("auto", 2240, progress);
        auto models = engines.loadMultilingualModels(folder);
        std::shared_ptr<NemotronMultilingualRecognizer> multilingual = engines.makeMultilingual();
        multilingual->loadSharedModels(std::move(models));
        return multilingual;
      });
      recognizer = co_await std::move(build);
      break;
    }
  }
  auto engine = std::make_shared<LiveEngine>(std::move(recognizer), executor);
  auto warmUp = warmUpLiveEngine(engine);
  co_await std::move(warmUp);
  co_return engine;
}

QCoro::Task<void> EngineTranscriptionService::warmUpLiveEngine(std::shared_ptr<LiveEngine> engine) {
  const std::shared_ptr<const platform::audio::PcmBuffer> silence = makeSilentBuffer(1.5);
  if (!silence) co_return;
  // Warm-up failures never fail the load; the engine ends reset either way.
  bool fed = false;
  try {
    auto append = engine->append(silence);
    co_await std::move(append);
    fed = true;
  } catch (const std::exception& error) {
    transcriptionServiceLog().debug("Live engine warm-up feed failed: %{public}s", error.what());
  }
  if (fed) {
    try {
      auto finish = engine->finish();
      co_await std::move(finish);
    } catch (const std::exception& error) {
      transcriptionServiceLog().debug("Live engine warm-up finish failed: %{public}s",
                                      error.what());
    }
  }
  try {
    auto reset = engine->reset();
    co_await std::move(reset);
  } catch (const std::exception& error) {
    transcriptionServiceLog().debug("Live engine warm-up reset failed: %{public}s", error.what());
  }
}

}  // namespace sayl
