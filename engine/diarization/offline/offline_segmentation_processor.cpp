#include "engine/diarization/offline/offline_segmentation_processor.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <deque>

#include "engine/diarization/diarization_vector_math.h"
#include "engine/diarization/offline/frame_weights.h"
#include "engine/diarization/offline/offline_diarization_error.h"
#include "engine/diarization/offline/offline_diarization_log.h"
#include "engine/foundation/ane_memory_optimizer.h"
#include "engine/foundation/audio_sample_source.h"
#include "engine/foundation/zero_copy_diarizer_feature_provider.h"
#include "platform/error/error.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/shape_text.h"
#include "platform/text/number_text.h"

namespace corvane {
namespace {

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::text::fixedPointText;
using platform::text::integerText;

constexpr std::array<float, 9> winningThresholds{0.5f,  0.7f,  0.8f,   0.9f,  0.95f,
                                                 0.98f, 0.99f, 0.995f, 0.999f};

void throwIfStopped(const std::stop_token& stop) {
  if (stop.stop_requested()) throw platform::CancellationError();
}

double millisecondsOf(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// Marks one model prediction in the log, at debug level, on every way out of its scope.
class PredictionInterval {
 public:
  explicit PredictionInterval(const AppLogger& log) : log_(log) {
    log_.debug("Segmentation Model Prediction begins");
  }
  ~PredictionInterval() { log_.debug("Segmentation Model Prediction ends"); }
  PredictionInterval(const PredictionInterval&) = delete;
  PredictionInterval& operator=(const PredictionInterval&) = delete;

 private:
  const AppLogger& log_;
};

// What the decoding saw, for the run's debug summary.
struct SegmentationStatistics {
  std::vector<std::int64_t> classFrames;
  std::vector<float> classProbabilitySums;
  std::int64_t speechFrames = 0;
  double winningSum = 0.0;
  float winningMin = 1.0f;
  float winningMax = 0.0f;
  std::array<std::int64_t, winningThresholds.size()> thresholdCounts{};
  double emptyClassOnSpeech = 0.0;
  std::int64_t maskSpeechFrames = 0;
  std::int64_t windowsSent = 0;
  std::chrono::steady_clock::duration preparation{};
  std::chrono::steady_clock::duration prediction{};

  void log(std::int64_t decodedWindows, std::int64_t frames, double frameDuration) const {
    const AppLogger& log = offlineSegmentationLog();
    std::int64_t total = 0;
    for (const std::int64_t count : classFrames) total += count;
    if (total > 0) {
      const double speech = static_cast<double>(total - classFrames[0]);
      log.debug("Segmentation histogram: speechFrames=" + integerText(total - classFrames[0]) +
                " totalFrames=" + integerText(total) + " speechRatio=" +
                fixedPointText(speech / static_cast<double>(total), 3) + " avgNonSpeechProb=" +
                fixedPointText(classProbabilitySums[0] / static_cast<double>(total), 3));
    }
    const std::int64_t scored = frames * decodedWindows;
    if (scored > 0) {
      log.debug(
          "Segmentation mask speech frames = " + integerText(maskSpeechFrames) + " / " +
          integerText(scored) + " (ratio=" +
          fixedPointText(static_cast<double>(maskSpeechFrames) / static_cast<double>(scored), 3) +
          ", speechSeconds\u2248" +
          fixedPointText(static_cast<double>(maskSpeechFrames) * frameDuration, 1) + "s)");
    }
    if (speechFrames > 0) {
      const auto n = static_cast<double>(speechFrames);
      log.debug("Winning speaker probability stats: count=" + integerText(speechFrames) + ", avg=" +
                fixedPointText(winningSum / n, 3) + ", min=" + fixedPointText(winningMin, 3) +
                ", max=" + fixedPointText(winningMax, 3));
      std::string distribution = "Winning probability distribution ";
      for (std::size_t i = 0; i < winningThresholds.size(); ++i) {
        if (i > 0) distribution += ", ";
        distribution += "\u2265" + fixedPointText(winningThresholds[i], 3) + ":" +
                        integerText(thresholdCounts[i]);
      }
      log.debug(distribution);
      log.debug("Empty-class probability on speech frames: avg=" +
                fixedPointText(emptyClassOnSpeech / n, 3));
    }
    if (windowsSent > 0) {
      const double prepare = millisecondsOf(preparation);
      const double predict = millisecondsOf(prediction);
      const auto windows = static_cast<double>(windowsSent);
      const std::string line = "Segmentation timings: windows=" + integerText(windowsSent) +
                               " prepareTotal=" + fixedPointText(prepare, 2) +
                               "ms (perWindow=" + fixedPointText(prepare / windows, 4) +
                               "ms) predictionTotal=" + fixedPointText(predict, 2) +
                               "ms (perWindow=" + fixedPointText(predict / windows, 4) + "ms)";
      log.debug(line);
      writeProfilingLine(line, log);
    }
  }
};

// The window of samples [start, start + chunk), kept between windows so that a window one step
// after the last reads only the step's new samples.
class SegmentationWindow {
 public:
  SegmentationWindow(const AudioSampleSource& source, std::int64_t chunk, std::int64_t step)
      : source_(source),
        total_(source.sampleCount()),
        chunk_(chunk),
        step_(step),
        buffer_(static_cast<std::size_t>(chunk), 0.0f) {}

  const std::vector<float>& fill(std::int64_t start) {
    const bool slides = previous_ && step_ < chunk_ && start == *previous_ + step_;
    previous_ = start;
    if (!slides) {
      const std::int64_t n = std::clamp<std::int64_t>(total_ - start, 0, chunk_);
      std::fill(buffer_.begin(), buffer_.end(), 0.0f);
      source_.copySamples(std::span(buffer_).first(static_cast<std::size_t>(n)), start, n);
      return buffer_;
    }
    const std::int64_t overlap = chunk_ - step_;
    std::copy(buffer_.begin() + step_, buffer_.end(), buffer_.begin());
    const std::span<float> fresh = std::span(buffer_).subspan(static_cast<std::size_t>(overlap));
    std::fill(fresh.begin(), fresh.end(), 0.0f);
    const std::int64_t from = start + overlap;
    const std::int64_t read = std::clamp<std::int64_t>(total_ - from, 0, step_);
    if (read > 0) source_.copySamples(fresh.first(static_cast<std::size_t>(read)), from, read);
    return buffer_;
  }

 private:
  const AudioSampleSource& source_;
  std::int64_t total_;
  std::int64_t chunk_;
  std::int64_t step_;
  std::vector<float> buffer_;
  std::optional<std::int64_t> previous_;
};

std::shared_ptr<MLMultiArray> segmentationOutputArray(
    const platform::ml::MLFeatureProvider& output) {
  for (const char* name : {"segments", "log_probs"}) {
    const auto value = output.featureValue(name);
    if (value && value->multiArrayValue()) return value->multiArrayValue();
  }
  const auto names = output.featureNames();
  for (const std::string& name : names) {
    const auto value = output.featureValue(name);
    if (value && value->multiArrayValue()) return value->multiArrayValue();
  }
  std::string available = "[";
  for (const std::string& name : names) {
    if (available.size() > 1) available += ", ";
    available += "\"" + name + "\"";
  }
  throw OfflineDiarizationError::processingFailed(
      "Segmentation model missing expected multiarray output. Available: " + available + "]");
}

}  // namespace

OfflineSegmentationProcessor::OfflineSegmentationProcessor()
    : memoryOptimizer_(std::make_unique<ANEMemoryOptimizer>()) {}

OfflineSegmentationProcessor::~OfflineSegmentationProcessor() = default;

const std::vector<std::vector<std::int64_t>>& OfflineSegmentationProcessor::powerset() {
  static const std::vector<std::vector<std::int64_t>> table{{},     {0},    {1},    {2},
                                                            {0, 1}, {0, 2}, {1, 2}, {0, 1, 2}};
  return table;
}

SegmentationOutput OfflineSegmentationProcessor::process(
    const AudioSampleSource& audioSource, const platform::ml::MLModel& segmentationModel,
    const OfflineDiarizerConfig::Segmentation& config, const ChunkHandler& onChunk,
    std::stop_token stop) {
  const std::int64_t total = audioSource.sampleCount();
  if (total <= 0) throw OfflineDiarizationError::noSpeechDetected();
  const std::int64_t chunkSize = config.windowSamples();
  const std::int64_t stepSize = config.stepSamples();
  const AppLogger& log = offlineSegmentationLog();
  log.debug("Offline segmentation: chunkSize=" + integerText(chunkSize) +
            ", stepSize=" + integerText(stepSize) + ", totalSamples=" + integerText(total));

  const auto& table = powerset();
  const auto powersetSize = static_cast<std::int64_t>(table.size());
  SegmentationStatistics statistics;
  statistics.classFrames.assign(table.size(), 0);
  statistics.classProbabilitySums.assign(table.size(), 0.0f);
  SegmentationWindow window(audioSource, chunkSize, stepSize);

  try {
    const std::int64_t shape[] = {1, 1, chunkSize};
    const auto warmUp =
        memoryOptimizer_->getPooledBuffer("offline_segmentation_warmup_" + integerText(chunkSize),
                                          shape, MLMultiArrayDataType::float32);
    std::fill_n(warmUp->data<float>(), warmUp->storageByteCount() / sizeof(float), 0.0f);
    segmentationModel.prediction(
        ZeroCopyDiarizerFeatureProvider({{"audio", MLFeatureValue(warmUp)}}));
  } catch (const std::exception& error) {
    log.debug(std::string("Segmentation warmup skipped due to error: ") + error.what());
  }
  throwIfStopped(stop);

  std::deque<std::int64_t> starts;
  for (std::int64_t start = 0; start < total; start += stepSize) starts.push_back(start);
  if (starts.empty()) {
    throw OfflineDiarizationError::processingFailed("Segmentation produced no analysis windows");
  }

  SegmentationOutput output;
  output.numSpeakers = localSpeakers;
  bool handlerActive = static_cast<bool>(onChunk);
  std::int64_t batchLimit = maxBatch;
  std::vector<float> logProbabilities;
  std::vector<float> probabilities;
  while (!starts.empty()) {
    const auto batch = std::min<std::int64_t>(batchLimit, static_cast<std::int64_t>(starts.size()));
    const std::int64_t inputShape[] = {batch, 1, chunkSize};
    const auto input = memoryOptimizer_->getPooledBuffer(
        "offline_segmentation_audio_" + integerText(batch) + "_" + integerText(chunkSize),
        inputShape, MLMultiArrayDataType::float32);
    const auto prepareStart = std::chrono::steady_clock::now();
    for (std::int64_t i = 0; i < batch; ++i) {
      const std::int64_t index[] = {i, 0, 0};
      const std::vector<float>& samples = window.fill(starts[static_cast<std::size_t>(i)]);
      std::copy(samples.begin(), samples.end(), input->data<float>() + input->memoryOffset(index));
    }
    statistics.preparation += std::chrono::steady_clock::now() - prepareStart;
    statistics.windowsSent += batch;

    std::shared_ptr<platform::ml::MLFeatureProvider> prediction;
    {
      const PredictionInterval interval(log);
      throwIfStopped(stop);
      const auto predictStart = std::chrono::steady_clock::now();
      prediction = segmentationModel.prediction(
          ZeroCopyDiarizerFeatureProvider({{"audio", MLFeatureValue(input)}}));
      statistics.prediction += std::chrono::steady_clock::now() - predictStart;
    }

    const auto scores = segmentationOutputArray(*prediction);
    const std::vector<std::int64_t>& dims = scores->shape();
    if (dims.size() != 2 && dims.size() != 3) {
      throw OfflineDiarizationError::processingFailed("Unexpected segmentation output shape " +
                                                      platform::ml::shapeText(dims));
    }
    const std::int64_t answered = dims.size() == 2 ? 1 : dims[0];
    const std::int64_t frames = dims[dims.size() - 2];
    const std::int64_t classes = dims.back();
    if (answered < 1 || frames < 1 || classes < 1) {
      throw OfflineDiarizationError::processingFailed("Segmentation model answered no window of " +
                                                      integerText(batch) + " (output shape " +
                                                      platform::ml::shapeText(dims) + ")");
    }
    if (classes > powersetSize) {
      log.error("Segmentation model returned " + integerText(classes) + " classes but only " +
                integerText(powersetSize) + " powerset entries available");
    }
    const double frameDuration = config.windowDurationSeconds / static_cast<double>(frames);
    const std::int64_t decoded = std::min(batch, answered);
    logProbabilities.resize(static_cast<std::size_t>(classes));
    probabilities.resize(static_cast<std::size_t>(classes));
    for (std::int64_t u = 0; u < decoded; ++u) {
      const std::int64_t start = starts.front();
      starts.pop_front();
      SegmentationChunk chunk;
      chunk.chunkIndex = output.numChunks;
      chunk.chunkOffsetSeconds =
          static_cast<double>(start) / static_cast<double>(config.sampleRate);
      chunk.frameDuration = frameDuration;
      chunk.logProbs.reserve(static_cast<std::size_t>(frames));
      chunk.speakerWeights.reserve(static_cast<std::size_t>(frames));
      for (std::int64_t f = 0; f < frames; ++f) {
        const std::int64_t base = (u * frames + f) * classes;
        for (std::int64_t k = 0; k < classes; ++k) {
          logProbabilities[static_cast<std::size_t>(k)] =
              static_cast<float>(scores->value(base + k));
        }
        const auto winner = static_cast<std::int64_t>(
            std::max_element(logProbabilities.begin(), logProbabilities.end()) -
            logProbabilities.begin());
        const float normaliser = logSumExp(std::span<const float>(logProbabilities));
        for (std::size_t k = 0; k < logProbabilities.size(); ++k) {
          logProbabilities[k] -= normaliser;
          probabilities[k] = std::exp(logProbabilities[k]);
        }
        for (std::int64_t k = 0; k < std::min(classes, powersetSize); ++k) {
          statistics.classProbabilitySums[static_cast<std::size_t>(k)] +=
              probabilities[static_cast<std::size_t>(k)];
        }
        if (winner < powersetSize) ++statistics.classFrames[static_cast<std::size_t>(winner)];
        const std::int64_t entry = std::min(winner, powersetSize - 1);
        const float empty = probabilities[0];
        std::vector<float> weights(localSpeakers, 0.0f);
        bool speech = false;
        for (const std::int64_t speaker : table[static_cast<std::size_t>(entry)]) {
          if (speaker < localSpeakers) {
            weights[static_cast<std::size_t>(speaker)] = 1.0f;
            speech = true;
          }
        }
        if (speech) {
          const float winning = probabilities[static_cast<std::size_t>(entry)];
          ++statistics.speechFrames;
          statistics.winningSum += winning;
          statistics.winningMin = std::min(statistics.winningMin, winning);
          statistics.winningMax = std::max(statistics.winningMax, winning);
          for (std::size_t t = 0; t < winningThresholds.size(); ++t) {
            if (winning >= winningThresholds[t]) ++statistics.thresholdCounts[t];
          }
          statistics.emptyClassOnSpeech += empty;
        }
        if (std::clamp(1.0f - empty, 0.0f, 1.0f) >= config.speechOnsetThreshold) {
          ++statistics.maskSpeechFrames;
        }
        chunk.logProbs.push_back(logProbabilities);
        chunk.speakerWeights.push_back(std::move(weights));
      }
      if (handlerActive && onChunk(chunk)) handlerActive = false;
      if (output.numChunks == 0) {
        std::array<std::int64_t, localSpeakers> active{};
        for (const auto& row : chunk.speakerWeights) {
          for (std::size_t s = 0; s < active.size(); ++s) {
            if (row[s] >= config.speechOnsetThreshold) ++active[s];
          }
        }
        log.debug("Chunk 0 speaker frame counts: [" + integerText(active[0]) + ", " +
                  integerText(active[1]) + ", " + integerText(active[2]) + "]");
      }
      output.chunkOffsets.push_back(chunk.chunkOffsetSeconds);
      output.logProbs.push_back(std::move(chunk.logProbs));
      output.speakerWeights.push_back(std::move(chunk.speakerWeights));
      ++output.numChunks;
      output.numFrames = frames;
      output.frameDuration = frameDuration;
    }
    // A model that answers fewer windows than it was sent is asked for the rest in batches of
    // the size it answered, so that no window silently goes missing.
    if (answered < batch) batchLimit = answered;
    throwIfStopped(stop);
  }
  statistics.log(output.numChunks, output.numFrames, output.frameDuration);
  return output;
}

}  // namespace corvane
