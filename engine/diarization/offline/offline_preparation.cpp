// The runs of OfflineDiarizerManager and their preparation stage: segmentation and embedding
// extraction on two threads, joined by the chunk channel.
#include <chrono>
#include <mutex>
#include <thread>

#include "engine/diarization/diarization_log.h"
#include "engine/diarization/offline/offline_diarization_error.h"
#include "engine/diarization/offline/offline_diarization_log.h"
#include "engine/diarization/offline/offline_diarizer_manager.h"
#include "engine/diarization/offline/offline_embedding_extractor.h"
#include "engine/diarization/offline/offline_segmentation_processor.h"
#include "engine/diarization/offline/plda_transform.h"
#include "engine/diarization/offline/segmentation_chunk_channel.h"
#include "engine/foundation/array_audio_sample_source.h"
#include "engine/foundation/audio_source_factory.h"
#include "platform/text/number_text.h"

namespace corvane {
namespace {

// Keeps the first error of the two workers; the other's is its consequence.
class FirstWorkerError {
 public:
  void record(std::exception_ptr error) {
    const std::lock_guard lock(mutex_);
    if (!error_) error_ = std::move(error);
  }
  void rethrowIfAny() const {
    const std::lock_guard lock(mutex_);
    if (error_) std::rethrow_exception(error_);
  }

 private:
  mutable std::mutex mutex_;
  std::exception_ptr error_;
};

}  // namespace

PreparedDiarization OfflineDiarizerManager::prepare(std::vector<float> audio,
                                                    const ProgressCallback& progress) {
  return prepare(std::make_shared<ArrayAudioSampleSource>(std::move(audio)), 0.0, progress);
}

DiarizationResult OfflineDiarizerManager::process(std::vector<float> audio,
                                                  const ProgressCallback& progress) {
  return cluster(prepare(std::move(audio), progress));
}

DiarizationResult OfflineDiarizerManager::process(
    std::shared_ptr<const AudioSampleSource> audioSource, double audioLoadingSeconds,
    const ProgressCallback& progress) {
  return cluster(prepare(std::move(audioSource), audioLoadingSeconds, progress));
}

DiarizationResult OfflineDiarizerManager::process(const std::filesystem::path& file,
                                                  const ProgressCallback& progress) {
  const AudioSourceFactory factory;
  auto loaded =
      factory.makeDiskBackedSource(file, static_cast<int>(config_.segmentation.sampleRate));
  const auto source = std::make_shared<DiskBackedAudioSampleSource>(std::move(loaded.source));
  // The sample file is the user's speech: it goes whatever happens to the run.
  struct RemovesSampleFile {
    const DiskBackedAudioSampleSource& source;
    ~RemovesSampleFile() { source.cleanup(); }
  } removes{*source};
  return cluster(prepare(source, loaded.elapsedSeconds, progress));
}

PreparedDiarization OfflineDiarizerManager::prepare(
    std::shared_ptr<const AudioSampleSource> audioSource, double audioLoadingSeconds,
    const ProgressCallback& progress) {
  config_.validate();
  if (!models_) prepareModels();
  if (!models_) throw OfflineDiarizationError::modelNotLoaded("offline-diarizer");
  const auto start = std::chrono::steady_clock::now();
  const std::int64_t step = config_.samplesPerStep();
  const std::int64_t totalChunks =
      std::max<std::int64_t>(1, (audioSource->sampleCount() + step - 1) / step);

  const OfflineDiarizerModels models = *models_;
  const OfflineDiarizerConfig config = config_;
  const auto extractor =
      OfflineEmbeddingExtractor::make(models.fbankModel, models.embeddingModel,
                                      PLDATransform(models.pldaRhoModel, models.pldaPsi), config);
  SegmentationChunkChannel channel;
  std::stop_source stop;
  FirstWorkerError firstError;
  SegmentationOutput segmentation;
  std::vector<TimedEmbedding> embeddings;
  double segmentationSeconds = 0.0;
  double embeddingSeconds = 0.0;
  {
    std::jthread segmentationWorker([&] {
      try {
        OfflineSegmentationProcessor processor;
        const auto began = std::chrono::steady_clock::now();
        segmentation = processor.process(
            *audioSource, *models.segmentationModel, config.segmentation,
            [&](const SegmentationChunk& chunk) {
              if (progress) progress(chunk.chunkIndex + 1, totalChunks);
              return !channel.send(chunk);
            },
            stop.get_token());
        channel.finish();
        segmentationSeconds = secondsSince(began);
      } catch (...) {
        firstError.record(std::current_exception());
        channel.finish(std::current_exception());
        stop.request_stop();
      }
    });
    std::jthread embeddingWorker([&] {
      try {
        const auto began = std::chrono::steady_clock::now();
        embeddings = extractor.extractEmbeddings(*audioSource, channel, stop.get_token());
        embeddingSeconds = secondsSince(began);
      } catch (...) {
        firstError.record(std::current_exception());
        stop.request_stop();
        channel.terminate();
      }
    });
  }
  firstError.rethrowIfAny();

  offlineDiarizerLog().debug("Segmentation completed in " + offlineNumberText(segmentationSeconds) +
                             "s (async)");
  offlineDiarizerLog().debug("Embedding extraction produced " +
                             platform::text::integerText(embeddings.size()) + " vectors in " +
                             offlineNumberText(embeddingSeconds) + "s (async)");
  PreparedDiarization prepared;
  prepared.audioSource = std::move(audioSource);
  prepared.segmentation = std::move(segmentation);
  prepared.timedEmbeddings = std::move(embeddings);
  prepared.audioLoadingSeconds = audioLoadingSeconds;
  prepared.segmentationSeconds = segmentationSeconds;
  prepared.embeddingExtractionSeconds = embeddingSeconds;
  prepared.prepareWallSeconds = secondsSince(start);
  return prepared;
}

}  // namespace corvane
