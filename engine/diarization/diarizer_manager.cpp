#include "engine/diarization/diarizer_manager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "engine/diarization/diarization_log.h"
#include "engine/foundation/app_logger.h"
#include "engine/foundation/diarizer_error.h"
#include "platform/dsp/vector_ops.h"
#include "platform/ml/ml_model.h"

namespace corvane {
namespace {

const AppLogger& diarizerLog() {
  static const AppLogger logger("Diarizer");
  return logger;
}

using Clock = std::chrono::steady_clock;

// Whole seconds, halves away from zero, as a count of samples at `sampleRate`; none when the
// product is not a finite 64-bit count.
std::optional<std::int64_t> wholeSecondsInSamples(float seconds, std::int64_t sampleRate) {
  const double samples = std::round(static_cast<double>(seconds)) * static_cast<double>(sampleRate);
  if (!std::isfinite(samples) || std::abs(samples) > 9.0e18) return std::nullopt;
  return static_cast<std::int64_t>(samples);
}

}  // namespace

DiarizerManager::DiarizerManager(DiarizerConfig config)
    : config_(config),
      speakerManager_(config.clusteringThreshold * 1.2f, config.clusteringThreshold * 0.8f,
                      config.minSpeechDuration, config.minEmbeddingUpdateDuration) {}

void DiarizerManager::initialize(DiarizerModels models) {
  diarizerLog().info("Initializing diarization system");
  embeddingExtractor_ = std::make_shared<const EmbeddingExtractor>(models.embeddingModel);
  diarizerLog().info("EmbeddingExtractor initialized with embedding model");
  models_ = std::move(models);
}

void DiarizerManager::cleanup() {
  models_.reset();
  diarizerLog().info("Diarization resources cleaned up");
}

void DiarizerManager::initializeKnownSpeakers(const std::vector<Speaker>& speakers) {
  speakerManager_.initializeKnownSpeakers(speakers, SpeakerInitializationMode::skip, true);
}

std::shared_ptr<const platform::ml::MLModel> DiarizerManager::segmentationModel() const {
  return models_ ? models_->segmentationModel : nullptr;
}

std::vector<float> DiarizerManager::extractSpeakerEmbedding(std::span<const float> samples) const {
  if (!embeddingExtractor_ || !models_) throw DiarizerError(DiarizerErrorKind::notInitialized);
  std::optional<std::int64_t> frames;
  for (const auto& output : models_->segmentationModel->modelDescription().outputDescriptions) {
    if (output.name != "segments" || !output.multiArrayConstraint) continue;
    const auto& shape = output.multiArrayConstraint->shape;
    if (shape.size() >= 2 && shape[1] >= 0) frames = shape[1];
  }
  if (!frames) {
    throw DiarizerError::processingFailed(
        "Cannot determine segmentation frame count from model output shape");
  }
  const std::vector<std::vector<float>> masks{
      std::vector<float>(static_cast<std::size_t>(*frames), 1.0f)};
  const auto embeddings = embeddingExtractor_->getEmbeddings(samples, masks, 10.0f);
  if (embeddings.empty()) throw DiarizerError(DiarizerErrorKind::embeddingExtractionFailed);
  return embeddings.front();
}

DiarizationResult DiarizerManager::performCompleteDiarization(
    std::span<const float> samples, std::int64_t sampleRate, double atTime,
    const ProgressHandler& progressHandler) {
  if (!models_) throw DiarizerError(DiarizerErrorKind::notInitialized);
  // Settings that would loop forever, divide by zero or leave audio past the window unseen are
  // refused before any chunk runs.
  if (sampleRate <= 0) throw DiarizerError::processingFailed("the sample rate must be positive");
  const auto chunkSize = wholeSecondsInSamples(config_.chunkDuration, sampleRate);
  const auto overlapSize = wholeSecondsInSamples(config_.chunkOverlap, sampleRate);
  if (!chunkSize || !overlapSize || *chunkSize < 1 || *chunkSize > segmentationWindow ||
      *overlapSize < 0 || *overlapSize >= *chunkSize) {
    throw DiarizerError::processingFailed(
        "The chunk must hold between one sample and ten seconds, with a shorter overlap");
  }
  const std::int64_t step = *chunkSize - *overlapSize;

  std::vector<float> buffer(static_cast<std::size_t>(*chunkSize), 0.0f);
  DiarizationResult result;
  double segmentationSeconds = 0.0, embeddingSeconds = 0.0, assignmentSeconds = 0.0;
  const auto total = static_cast<std::int64_t>(samples.size());
  for (std::int64_t chunkStart = 0; chunkStart < total; chunkStart += step) {
    const std::int64_t length = std::min(total - chunkStart, *chunkSize);
    const double chunkOffset =
        static_cast<double>(chunkStart) / static_cast<double>(sampleRate) + atTime;
    ChunkResult chunk = diarizeChunk(
        samples.subspan(static_cast<std::size_t>(chunkStart), static_cast<std::size_t>(length)),
        buffer, chunkOffset);
    for (TimedSpeakerSegment& segment : chunk.segments)
      result.segments.push_back(std::move(segment));
    if (progressHandler) {
      progressHandler(static_cast<double>(std::min(total, chunkStart + step)) /
                      static_cast<double>(total));
    }
    segmentationSeconds += chunk.segmentationSeconds;
    embeddingSeconds += chunk.embeddingSeconds;
    assignmentSeconds += chunk.assignmentSeconds;
  }
  if (progressHandler) progressHandler(1.0);
  // There is no post-processing: its time is that of two clock readings.
  const auto postStart = Clock::now();
  const double postProcessingSeconds = secondsSince(postStart);

  if (config_.debugMode) {
    std::map<std::string, std::vector<float>> database;
    for (const auto& [id, speaker] : speakerManager_.getAllSpeakers()) {
      database[id] = speaker.currentEmbedding;
    }
    result.speakerDatabase = std::move(database);
    result.timings = PipelineTimings(models_->compilationDuration, 0.0, segmentationSeconds,
                                     embeddingSeconds, assignmentSeconds, postProcessingSeconds);
  }
  return result;
}

DiarizerManager::ChunkResult DiarizerManager::diarizeChunk(std::span<const float> chunk,
                                                           std::vector<float>& buffer,
                                                           double chunkOffset) {
  ChunkResult result;
  const auto segmentationStart = Clock::now();
  std::fill(buffer.begin(), buffer.end(), 0.0f);
  std::copy_n(chunk.begin(), std::min(chunk.size(), buffer.size()), buffer.begin());
  const auto segments =
      segmentationProcessor_.getSegments(buffer, *models_->segmentationModel, segmentationWindow);
  result.segmentationSeconds = secondsSince(segmentationStart);

  const auto embeddingStart = Clock::now();
  if (!embeddingExtractor_) throw DiarizerError(DiarizerErrorKind::notInitialized);
  const std::vector<std::vector<float>>& activity = segments.front();
  const std::size_t speakers = activity.empty() ? 0 : activity.front().size();
  std::vector<std::vector<float>> masks(speakers, std::vector<float>(activity.size(), 0.0f));
  for (std::size_t f = 0; f < activity.size(); ++f) {
    float active = 0.0f;
    for (const float value : activity[f]) active += value;
    // Frames where two or more speak count for nobody's embedding.
    if (active >= 2.0f) continue;
    for (std::size_t s = 0; s < speakers && s < activity[f].size(); ++s)
      masks[s][f] = activity[f][s];
  }
  const auto embeddings =
      embeddingExtractor_->getEmbeddings(buffer, masks, config_.minActiveFramesCount);
  result.embeddingSeconds = secondsSince(embeddingStart);

  const auto assignmentStart = Clock::now();
  std::vector<float> speakerActivity(speakers, 0.0f);
  for (const auto& frame : activity) {
    for (std::size_t s = 0; s < speakers && s < frame.size(); ++s) speakerActivity[s] += frame[s];
  }
  std::vector<std::string> labels(speakers);
  for (std::size_t s = 0; s < speakers; ++s) {
    if (s < embeddings.size()) labels[s] = assignLocalSpeaker(embeddings[s], speakerActivity[s]);
  }
  result.assignmentSeconds = secondsSince(assignmentStart);
  result.segments = buildTimedSegments(activity, embeddings, labels, speakerActivity, chunkOffset);
  return result;
}

std::string DiarizerManager::assignLocalSpeaker(const std::vector<float>& embedding,
                                                float activity) {
  if (!(activity > config_.minActiveFramesCount)) return {};
  if (!AudioValidation::validateEmbedding(embedding)) return {};
  const auto speechSeconds = static_cast<float>(activity * frameStepSeconds);
  const auto speaker = speakerManager_.assignSpeaker(embedding, speechSeconds);
  return speaker ? speaker->id : std::string();
}

std::vector<TimedSpeakerSegment> DiarizerManager::buildTimedSegments(
    const std::vector<std::vector<float>>& activity,
    const std::vector<std::vector<float>>& embeddings, const std::vector<std::string>& labels,
    const std::vector<float>& speakerActivity, double chunkOffset) const {
  std::vector<TimedSpeakerSegment> segments;
  const std::size_t frames = activity.size();
  for (std::size_t s = 0; s < speakerActivity.size(); ++s) {
    if (speakerActivity[s] < config_.minActiveFramesCount) continue;
    const auto closeRun = [&](std::size_t first, std::size_t end) {
      const double start = static_cast<double>(first) * frameStepSeconds + chunkOffset;
      const double stop = static_cast<double>(end) * frameStepSeconds + chunkOffset;
      if (labels[s].empty() || s >= embeddings.size()) return;
      if (static_cast<float>(stop - start) < config_.minSpeechDuration) return;
      const std::vector<float>& embedding = embeddings[s];
      const float norm = std::sqrt(platform::dsp::sumOfSquares(embedding));
      const float quality =
          std::min(norm / 10.0f, 1.0f) * speakerActivity[s] / static_cast<float>(end - first);
      segments.emplace_back(labels[s], embedding, static_cast<float>(start),
                            static_cast<float>(stop), quality);
    };
    std::optional<std::size_t> runStart;
    for (std::size_t f = 0; f < frames; ++f) {
      bool othersActive = false;
      for (std::size_t o = 0; o < activity[f].size(); ++o) {
        if (o != s && activity[f][o] > 0.3f) othersActive = true;
      }
      const float threshold = othersActive ? 0.15f : 0.3f;
      const bool active = s < activity[f].size() && activity[f][s] > threshold;
      if (active && !runStart) runStart = f;
      if (!active && runStart) {
        closeRun(*runStart, f);
        runStart.reset();
      }
    }
    if (runStart) closeRun(*runStart, frames);
  }
  std::stable_sort(segments.begin(), segments.end(),
                   [](const TimedSpeakerSegment& a, const TimedSpeakerSegment& b) {
                     return a.startTimeSeconds < b.startTimeSeconds;
                   });
  return segments;
}

}  // namespace corvane
