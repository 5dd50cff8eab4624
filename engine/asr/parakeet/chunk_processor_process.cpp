// Long-audio transcription: launch the chunks on the worker pool, collect them in chunk order,
// join their tokens and build the result.
#include <algorithm>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "engine/asr/parakeet/asr_manager.h"
#include "engine/asr/parakeet/chunk_processor.h"
#include "engine/asr/parakeet/chunk_task_group.h"
#include "engine/asr/parakeet/dual_decode_arbitration.h"
#include "platform/error/stop_check.h"
#include "platform/text/characters.h"

namespace corvane {
namespace {

// The launch loop's bookkeeping: which workers are free and which chunks have come back.
class ChunkCollector {
 public:
  ChunkCollector(ChunkTaskGroup& group, int workerCount) : group_(group) {
    for (int index = 0; index < workerCount; ++index) freeWorkers_.push_back(index);
  }

  bool hasFreeWorker() const { return !freeWorkers_.empty(); }
  int inFlight() const { return inFlight_; }

  // Takes the worker at the front of the free queue and books a slot for chunk `index`.
  int takeWorker() {
    const int worker = freeWorkers_.front();
    freeWorkers_.pop_front();
    results_.emplace_back();
    ++inFlight_;
    return worker;
  }

  // Waits for the next finished chunk and books it; rethrows its error.
  void collectNextResult() {
    if (inFlight_ == 0) return;
    ChunkProcessor::TaskResult result = group_.next();
    --inFlight_;
    results_[static_cast<std::size_t>(result.index)] = std::move(result.tokens);
    freeWorkers_.push_back(result.workerIndex);
  }

  // The chunk token lists in chunk order.
  std::vector<std::vector<ChunkToken>> takeLists() {
    std::vector<std::vector<ChunkToken>> lists;
    for (auto& result : results_) {
      if (result) lists.push_back(std::move(*result));
    }
    return lists;
  }

 private:
  ChunkTaskGroup& group_;
  std::deque<int> freeWorkers_;
  std::vector<std::optional<std::vector<ChunkToken>>> results_;
  int inFlight_ = 0;
};

}  // namespace

std::optional<ChunkProcessor::WorkerPool> ChunkProcessor::makeWorkerPool(AsrManager& manager,
                                                                         int size) const {
  if (size < 1) return std::nullopt;
  WorkerPool pool;
  pool.workers.push_back(&manager);
  if (size == 1) return pool;
  while (static_cast<int>(pool.workers.size()) < size) {
    std::optional<AsrModels> models = manager.asrModels();
    if (!models) return std::nullopt;
    pool.extraWorkers.push_back(std::make_unique<AsrManager>(manager.config(), std::move(models)));
    pool.workers.push_back(pool.extraWorkers.back().get());
  }
  logger_.debug("ChunkProcessor using worker pool of size " + std::to_string(pool.workers.size()));
  return pool;
}

ASRResult ChunkProcessor::process(AsrManager& manager,
                                  std::chrono::steady_clock::time_point startTime,
                                  const std::function<void(double)>& progressHandler,
                                  std::optional<Language> language, std::stop_token stop) const {
  const int poolSize = std::max(1, manager.config().parallelChunkConcurrency);
  std::optional<WorkerPool> pool = makeWorkerPool(manager, poolSize);
  if (!pool) pool = WorkerPool{{&manager}, {}};
  const std::vector<AsrManager*>& workers = pool->workers;

  const std::optional<AsrModels> models = manager.asrModels();
  const std::optional<AsrModelVersion> version =
      models ? std::optional<AsrModelVersion>(models->version()) : std::nullopt;
  const int layers = version ? decoderLayers(*version) : 2;
  const bool usesMelContext = manager.usesMelChunkContext();
  const bool v3Family = version && isV3Family(*version);

  if (DualDecodeArbitration::applies(manager)) {
    return DualDecodeArbitration::process(*this, manager, layers, language, progressHandler,
                                          startTime, stop);
  }

  const ChunkGeometry geometry = chunkGeometry(usesMelContext, version);
  const std::vector<ChunkStartDecision> plan =
      v3Family && !usesMelContext ? planChunkStarts(geometry.chunkSamples, geometry.strideSamples,
                                                    geometry.warmupPrefixSamples > 0)
                                  : uniformChunkStarts(geometry.strideSamples);
  const bool trimsSpeechEnd = version && (v3Family || *version == AsrModelVersion::tdtJa);
  const std::optional<std::int64_t> speechEnd =
      trimsSpeechEnd ? std::optional<std::int64_t>(trailingSpeechEnd()) : std::nullopt;

  std::vector<std::vector<ChunkToken>> lists;
  {
    ChunkTaskGroup group(stop);
    ChunkCollector collector(group, static_cast<int>(workers.size()));
    std::int64_t start = plan.front().start;
    bool useWarmupPrefix = plan.front().useWarmupPrefix;
    int index = 0;
    while (start < totalSamples_) {
      platform::throwIfStopped(stop);
      const std::optional<ChunkWindow> window =
          chunkWindow(start, index, useWarmupPrefix, geometry, speechEnd);
      if (!window) break;
      std::vector<float> samples =
          readSamples(window->readStart, window->readEnd - window->readStart);

      if (!collector.hasFreeWorker()) collector.collectNextResult();
      const int workerIndex = collector.takeWorker();
      AsrManager& worker = *workers[static_cast<std::size_t>(workerIndex)];
      group.add([this, &worker, samples = std::move(samples), window = *window, layers, language,
                 index, workerIndex](std::stop_token taskStop) mutable {
        return decodeChunk(std::move(samples), layers, window.contextSamples,
                           window.globalSampleOffset, window.isLastChunk, worker,
                           paddedChunkSamples, language, window.warmStartFrame, index, workerIndex,
                           std::move(taskStop));
      });

      if (window->isLastChunk) break;
      if (progressHandler) {
        const std::int64_t end = std::min(window->unclampedEnd, totalSamples_);
        progressHandler(std::min(
            1.0, std::max(0.0, static_cast<double>(end) / static_cast<double>(totalSamples_))));
      }
      ++index;
      if (static_cast<std::size_t>(index) < plan.size()) {
        start = plan[static_cast<std::size_t>(index)].start;
        useWarmupPrefix = plan[static_cast<std::size_t>(index)].useWarmupPrefix;
      } else {
        start += geometry.strideSamples;
        useWarmupPrefix = false;
      }
      if (!collector.hasFreeWorker() && collector.inFlight() > 0) collector.collectNextResult();
    }
    while (collector.inFlight() > 0) {
      platform::throwIfStopped(stop);
      collector.collectNextResult();
    }
    lists = collector.takeLists();
  }

  const std::shared_ptr<const Vocabulary> vocabulary = manager.vocabulary();
  const Vocabulary noVocabulary;
  const Vocabulary& pieces = vocabulary ? *vocabulary : noVocabulary;
  std::vector<ChunkToken> tokens;
  if (lists.size() == 1) {
    tokens = enforceMonotonicTimestamps(std::move(lists.front()));
  } else if (lists.size() > 1) {
    const std::optional<WordBoundarySet> wordBoundaries = wordBoundaryTokenIds(pieces);
    const std::optional<CaseVariantMap> caseVariants = tokenIdsByLowercasedPiece(pieces);
    tokens = std::move(lists.front());
    for (std::size_t i = 1; i < lists.size(); ++i) {
      tokens = mergeChunkTokens(tokens, lists[i], wordBoundaries, caseVariants);
    }
    tokens = removeDuplicateWords(enforceMonotonicTimestamps(std::move(tokens)), pieces);
    if (tokens.size() > 1 && manager.config().seamGapRepair) {
      tokens = repairSeamGaps(std::move(tokens), *workers.front(), layers, paddedChunkSamples,
                              wordBoundaries, pieces, manager.config().seamGapRepairMinGapSeconds,
                              estimateSpeechThreshold(), language, stop);
    }
  }

  std::vector<int> tokenIds;
  std::vector<int> timestamps;
  std::vector<float> confidences;
  std::vector<int> durations;
  for (const ChunkToken& token : tokens) {
    tokenIds.push_back(token.token);
    timestamps.push_back(token.timestamp);
    confidences.push_back(token.confidence);
    durations.push_back(token.duration);
  }
  ASRResult result;
  result.text = manager.convertTokensToText(tokenIds);
  result.tokenTimings = manager.buildTokenTimings(tokenIds, timestamps, confidences, durations);
  result.confidence = manager.calculateConfidence(
      static_cast<int>(tokenIds.size()), platform::text::trimmingWhitespace(result.text).empty(),
      confidences);
  result.duration =
      static_cast<double>(totalSamples_) / static_cast<double>(manager.config().sampleRate);
  result.processingTime =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime).count();
  return result;
}

}  // namespace corvane
