// The streaming extraction pass of OfflineEmbeddingExtractor: windows batched through the
// filter-bank model, one embedding per kept speaker mask, projections batched through the PLDA.
#include <chrono>
#include <cmath>
#include <limits>
#include <map>

#include "engine/diarization/offline/frame_weights.h"
#include "engine/diarization/offline/offline_diarization_error.h"
#include "engine/diarization/offline/offline_diarization_log.h"
#include "engine/diarization/offline/offline_embedding_extractor.h"
#include "engine/diarization/offline/segmentation_chunk_channel.h"
#include "engine/diarization/offline/speaker_masks.h"
#include "engine/foundation/audio_sample_source.h"
#include "platform/error/error.h"
#include "platform/text/number_text.h"

namespace corvane {
namespace {

using Clock = std::chrono::steady_clock;
using platform::text::fixedPointText;
using platform::text::integerText;

struct OfflineChunkBatchInfo {
  std::int64_t chunkIndex = 0;
  double chunkOffsetSeconds = 0.0;
  double frameDuration = 0.0;
  std::vector<std::vector<float>> speakerWeights;
};

struct CachedSpeakerEmbedding {
  std::vector<float> mask;
  std::vector<float> embedding;
};

double extractionMilliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

double perUnit(double total, std::int64_t count) {
  return count > 0 ? total / static_cast<double>(count) : 0.0;
}

std::int64_t checkedSampleIndex(double value, const char* what) {
  if (!std::isfinite(value) || std::abs(value) >= 9.2e18) {
    throw OfflineDiarizationError::processingFailed(std::string(what) + " out of range");
  }
  return static_cast<std::int64_t>(value);
}

// One extraction call's state.
class EmbeddingExtractionRun {
 public:
  EmbeddingExtractionRun(const OfflineEmbeddingExtractor& extractor,
                         const AudioSampleSource& source, std::stop_token stop)
      : extractor_(extractor),
        source_(source),
        stop_(std::move(stop)),
        config_(extractor.config()),
        embeddingBatch_(std::max<std::int64_t>(
            1, std::min(config_.embedding.batchSize, extractor.modelBatchLimit()))),
        fbankBatch_(std::min<std::int64_t>(extractor.modelBatchLimit(), 32)),
        windowSamples_(checkedSampleIndex(static_cast<double>(config_.segmentation.sampleRate) *
                                              config_.segmentation.windowDurationSeconds,
                                          "window sample count")),
        totalSamples_(source.sampleCount()),
        window_(static_cast<std::size_t>(windowSamples_)),
        rules_{config_.embedding.excludeOverlap, config_.embedding.minSegmentDurationSeconds,
               extractor.weightFrameCount()} {
    results_.reserve(
        static_cast<std::size_t>(8 * std::max<std::int64_t>(config_.embedding.batchSize, 1)));
  }

  std::vector<TimedEmbedding> run(SegmentationChunkChannel& chunks) {
    try {
      extractor_.warmUp();
    } catch (const std::exception& error) {
      offlineEmbeddingLog().debug(std::string("Embedding warmup skipped due to error: ") +
                                  error.what());
    }
    while (auto chunk = chunks.receive(stop_)) {
      if (stop_.stop_requested()) break;
      addChunk(std::move(*chunk));
    }
    if (stop_.stop_requested()) throw platform::CancellationError();
    if (!inputs_.empty()) runFbankBatch();
    if (!pending_.empty()) runPldaBatch();
    logSummary();
    return std::move(results_);
  }

 private:
  void addChunk(SegmentationChunk chunk) {
    if (chunk.speakerWeights.empty()) return;
    const double windowSeconds = config_.segmentation.windowDurationSeconds;
    const double offset = std::isfinite(chunk.chunkOffsetSeconds)
                              ? chunk.chunkOffsetSeconds
                              : static_cast<double>(chunk.chunkIndex) * windowSeconds;
    const std::int64_t first = checkedSampleIndex(
        std::round(offset * static_cast<double>(config_.segmentation.sampleRate)), "chunk start");
    const std::int64_t start = std::max<std::int64_t>(0, std::min(totalSamples_, first));
    const std::int64_t end = std::min(totalSamples_, start + windowSamples_);
    if (end - start <= 0) return;
    const double frameDuration =
        chunk.frameDuration > 0.0
            ? chunk.frameDuration
            : windowSeconds / static_cast<double>(chunk.speakerWeights.size());
    std::fill(window_.begin(), window_.end(), 0.0f);
    source_.copySamples(window_, start, windowSamples_);
    inputs_.push_back(extractor_.prepareAudioArray(
        std::span(window_).first(static_cast<std::size_t>(end - start))));
    ++windows_;
    infos_.push_back({chunk.chunkIndex, offset, frameDuration, std::move(chunk.speakerWeights)});
    if (static_cast<std::int64_t>(inputs_.size()) == fbankBatch_) runFbankBatch();
  }

  void runFbankBatch() {
    const auto begin = Clock::now();
    const auto features = extractor_.runFbankBatch(inputs_);
    fbankTime_ += Clock::now() - begin;
    ++fbankBatches_;
    if (features.size() != infos_.size()) {
      throw OfflineDiarizationError::processingFailed(
          "FBANK batch produced mismatched output count (" + integerText(features.size()) + " vs " +
          integerText(infos_.size()) + ")");
    }
    for (std::size_t i = 0; i < infos_.size(); ++i) addWindowOutput(infos_[i], features[i]);
    // Only windows of one batch share embeddings.
    skipCache_.clear();
    inputs_.clear();
    infos_.clear();
  }

  void addWindowOutput(const OfflineChunkBatchInfo& info,
                       const OfflineEmbeddingExtractor::Array& features) {
    const auto& skip = config_.embedding.skipStrategy.maskSimilarityThreshold;
    for (KeptSpeakerMask& kept : keptSpeakerMasks(info.speakerWeights, info.frameDuration, rules_,
                                                  extractor_.memoryOptimizer(), maskCounters_)) {
      std::vector<float> embedding;
      const auto cached = skipCache_.find(kept.speakerIndex);
      if (skip && cached != skipCache_.end() &&
          maskCosineSimilarity(kept.mask, cached->second.mask) >= *skip) {
        embedding = cached->second.embedding;
        ++skippedMasks_;
      } else {
        const auto begin = Clock::now();
        embedding =
            extractor_.runEmbeddingModel(features, extractor_.prepareWeightArray(kept.resampled));
        embeddingTime_ += Clock::now() - begin;
        if (skip) skipCache_[kept.speakerIndex] = {kept.mask, embedding};
      }
      ++validMasks_;
      activeFrames_ += static_cast<double>(kept.activeSum);
      TimedEmbedding pending;
      pending.chunkIndex = info.chunkIndex;
      pending.speakerIndex = kept.speakerIndex;
      pending.startFrame = kept.firstFrame;
      pending.endFrame = kept.lastFrame;
      pending.startTime =
          info.chunkOffsetSeconds + info.frameDuration * static_cast<double>(kept.firstFrame);
      pending.endTime =
          info.chunkOffsetSeconds + info.frameDuration * static_cast<double>(kept.lastFrame + 1);
      pending.frameWeights = std::move(kept.mask);
      pendingEmbeddings_.push_back(embedding);
      pending.embedding256 = std::move(embedding);
      pending_.push_back(std::move(pending));
      if (static_cast<std::int64_t>(pending_.size()) == embeddingBatch_) runPldaBatch();
    }
  }

  void runPldaBatch() {
    const auto begin = Clock::now();
    auto rhos = extractor_.pldaTransform().transform(pendingEmbeddings_, stop_);
    pldaTime_ += Clock::now() - begin;
    rhoVectors_ += static_cast<std::int64_t>(rhos.size());
    ++pldaBatches_;
    if (rhos.size() != pending_.size()) {
      throw OfflineDiarizationError::processingFailed("PldaRho batch size mismatch (expected " +
                                                      integerText(pending_.size()) + ", got " +
                                                      integerText(rhos.size()) + ")");
    }
    for (std::size_t k = 0; k < pending_.size(); ++k) {
      pending_[k].rho128 = std::move(rhos[k]);
      results_.push_back(std::move(pending_[k]));
    }
    pending_.clear();
    pendingEmbeddings_.clear();
  }

  void logSummary() const {
    const AppLogger& log = offlineEmbeddingLog();
    if (validMasks_ > 0) {
      log.debug("Embedding masks generated: " + integerText(results_.size()) +
                " (meanActiveFrames=" +
                fixedPointText(activeFrames_ / static_cast<double>(validMasks_), 2) +
                ", fallbackMasks=" + integerText(maskCounters_.fallbackMasks) +
                ", emptyMasks=" + integerText(maskCounters_.emptyMasks) + ")");
    } else {
      log.debug("Embedding extractor produced no valid speaker masks");
    }
    if (windows_ == 0 && maskCounters_.evaluations == 0 && rhoVectors_ == 0) return;
    const double fbank = extractionMilliseconds(fbankTime_);
    const double masks = extractionMilliseconds(maskCounters_.preparation);
    const double resampling = extractionMilliseconds(maskCounters_.resampling);
    const double embedding = extractionMilliseconds(embeddingTime_);
    const double plda = extractionMilliseconds(pldaTime_);
    std::string line =
        "Embedding timings: fbankTotal=" + fixedPointText(fbank, 2) +
        "ms (perWindow=" + fixedPointText(perUnit(fbank, windows_), 3) +
        "ms), maskPrepTotal=" + fixedPointText(masks, 2) +
        "ms (perEval=" + fixedPointText(perUnit(masks, maskCounters_.evaluations), 3) +
        "ms), resampleTotal=" + fixedPointText(resampling, 2) +
        "ms (perValid=" + fixedPointText(perUnit(resampling, validMasks_), 3) +
        "ms), embeddingTotal=" + fixedPointText(embedding, 2) +
        "ms (perValid=" + fixedPointText(perUnit(embedding, validMasks_), 3) +
        "ms), pldaTotal=" + fixedPointText(plda, 2) +
        "ms (perValid=" + fixedPointText(perUnit(plda, validMasks_), 3) +
        "ms), batches(fbank=" + integerText(fbankBatches_) + ", plda=" + integerText(pldaBatches_) +
        ")";
    if (skippedMasks_ > 0) {
      line += ", skipped=" + integerText(skippedMasks_) + "/" + integerText(validMasks_);
    }
    log.debug(line);
    writeProfilingLine(line, log);
  }

  const OfflineEmbeddingExtractor& extractor_;
  const AudioSampleSource& source_;
  std::stop_token stop_;
  const OfflineDiarizerConfig& config_;
  std::int64_t embeddingBatch_;
  std::int64_t fbankBatch_;
  std::int64_t windowSamples_;
  std::int64_t totalSamples_;
  std::vector<float> window_;
  SpeakerMaskRules rules_;
  std::vector<TimedEmbedding> results_;
  std::vector<OfflineEmbeddingExtractor::Array> inputs_;
  std::vector<OfflineChunkBatchInfo> infos_;
  std::vector<TimedEmbedding> pending_;
  std::vector<std::vector<float>> pendingEmbeddings_;
  std::map<std::int64_t, CachedSpeakerEmbedding> skipCache_;
  SpeakerMaskCounters maskCounters_;
  std::int64_t windows_ = 0;
  std::int64_t fbankBatches_ = 0;
  std::int64_t pldaBatches_ = 0;
  std::int64_t validMasks_ = 0;
  std::int64_t skippedMasks_ = 0;
  std::int64_t rhoVectors_ = 0;
  double activeFrames_ = 0.0;
  Clock::duration fbankTime_{};
  Clock::duration embeddingTime_{};
  Clock::duration pldaTime_{};
};

}  // namespace

std::vector<TimedEmbedding> OfflineEmbeddingExtractor::extractEmbeddings(
    const AudioSampleSource& audioSource, SegmentationChunkChannel& chunks,
    std::stop_token stop) const {
  return EmbeddingExtractionRun(*this, audioSource, std::move(stop)).run(chunks);
}

}  // namespace corvane
