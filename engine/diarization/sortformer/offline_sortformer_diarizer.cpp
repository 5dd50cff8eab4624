#include "engine/diarization/sortformer/offline_sortformer_diarizer.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/diarization/sortformer/offline_sortformer_alignment.h"
#include "engine/diarization/sortformer/sortformer_error.h"
#include "engine/diarization/sortformer/sortformer_feature_stream.h"
#include "engine/foundation/audio_converter.h"
#include "engine/foundation/audio_mel_spectrogram.h"
#include "platform/text/number_text.h"

namespace corvane {
namespace {

DiarizerTimelineConfig offlineSortformerTimeline(const OfflineSortformerConfig& config) {
  DiarizerTimelineConfig timeline;
  timeline.numSpeakers = config.numSpeakers;
  timeline.frameDurationSeconds = config.frameDurationSeconds();
  return timeline;
}

// The window plan cuts 128-bin frames and searches every permutation of the model's four slots;
// a timeline of another width would read the merged frames with the wrong stride.
void checkOfflineSortformerGeometry(const OfflineSortformerConfig& config,
                                    const DiarizerTimelineConfig& timeline) {
  std::string problem;
  if (config.melFeatures != 128) problem = "melFeatures must be 128";
  if (config.numSpeakers != 4) problem = "numSpeakers must be 4";
  if (config.windowOutputFrames < 1 || config.subsamplingFactor < 1) {
    problem = "windowOutputFrames and subsamplingFactor must be at least 1";
  }
  if (problem.empty() && timeline.numSpeakers != config.numSpeakers) {
    problem = "the timeline must have " + platform::text::integerText(config.numSpeakers) +
              " speakers, not " + platform::text::integerText(timeline.numSpeakers);
  }
  if (!problem.empty()) throw SortformerError(SortformerErrorKind::configurationError, problem);
}

}  // namespace

OfflineSortformerDiarizer::OfflineSortformerDiarizer(
    OfflineSortformerConfig config, std::optional<DiarizerTimelineConfig> timelineConfig)
    : logger_("OfflineSortformerDiarizer"),
      config_(std::move(config)),
      timelineConfig_(timelineConfig.value_or(offlineSortformerTimeline(config_))),
      melSpectrogram_(makeSortformerMelSpectrogram()) {
  checkOfflineSortformerGeometry(config_, timelineConfig_);
}

OfflineSortformerDiarizer::~OfflineSortformerDiarizer() = default;

bool OfflineSortformerDiarizer::isAvailable() const {
  std::lock_guard guard(lock_);
  return models_.has_value();
}

void OfflineSortformerDiarizer::initialize(const std::filesystem::path& modelPath,
                                           platform::ml::MLComputeUnits computeUnits) {
  OfflineSortformerModels models = OfflineSortformerModels::load(config_, modelPath, computeUnits);
  std::lock_guard guard(lock_);
  models_.emplace(std::move(models));
}

void OfflineSortformerDiarizer::initializeFromHuggingFace(platform::ml::MLComputeUnits computeUnits,
                                                          const ProgressHandler& progressHandler,
                                                          std::stop_token stop) {
  OfflineSortformerModels models = OfflineSortformerModels::loadFromHuggingFace(
      config_, std::nullopt, computeUnits, progressHandler, std::move(stop));
  std::lock_guard guard(lock_);
  models_.emplace(std::move(models));
}

void OfflineSortformerDiarizer::initialize(OfflineSortformerModels models) {
  std::lock_guard guard(lock_);
  models_.emplace(std::move(models));
}

std::unique_ptr<DiarizerTimeline> OfflineSortformerDiarizer::processComplete(
    const std::filesystem::path& audioFileUrl) {
  const AudioConverter converter(static_cast<double>(config_.sampleRate));
  const std::vector<float> samples = converter.resampleAudioFile(audioFileUrl);
  return processComplete(samples, std::nullopt);
}

std::unique_ptr<DiarizerTimeline> OfflineSortformerDiarizer::processComplete(
    std::span<const float> samples, std::optional<double> sourceSampleRate) {
  std::lock_guard guard(lock_);
  if (!models_) throw SortformerError(SortformerErrorKind::notInitialized);
  std::vector<float> converted;
  if (sourceSampleRate && *sourceSampleRate != static_cast<double>(config_.sampleRate) &&
      !samples.empty()) {
    const AudioConverter converter(static_cast<double>(config_.sampleRate));
    converted =
        converter.resample(samples, *sourceSampleRate, static_cast<double>(config_.sampleRate));
    samples = converted;
  }
  if (samples.empty()) return std::make_unique<DiarizerTimeline>(timelineConfig_);
  const auto features =
      melSpectrogram_->computeFlat(samples, 0.0f, AudioMelSpectrogram::PaddingMode::center);
  const std::int64_t melFrames = features.frameCount;
  if (melFrames < 1) return std::make_unique<DiarizerTimeline>(timelineConfig_);

  const std::int64_t window = config_.windowOutputFrames;
  const std::int64_t factor = config_.subsamplingFactor;
  const std::int64_t speakers = config_.numSpeakers;
  const std::int64_t windowMel = config_.windowMelFrames();
  const std::int64_t bins = config_.melFeatures;
  const std::int64_t overlap = std::min(config_.overlapOutputFrames, window - 1);
  const std::int64_t shared = std::max<std::int64_t>(overlap, 0);
  const std::int64_t hop = (window - shared) * factor;
  const std::int64_t outputFrames = (melFrames + factor - 1) / factor;
  std::vector<float> merged(static_cast<std::size_t>(outputFrames * speakers), 0.0f);
  std::vector<bool> filled(static_cast<std::size_t>(outputFrames), false);

  std::int64_t windows = 0;
  for (std::int64_t start = 0;;) {
    const std::int64_t count = std::min(windowMel, melFrames - start);
    const std::span<const float> windowFeatures =
        std::span<const float>(features.features)
            .subspan(static_cast<std::size_t>(start * bins),
                     static_cast<std::size_t>(count * bins));
    const std::vector<float> preds = models_->runOffline(windowFeatures, count);
    const std::int64_t valid = std::min((count + factor - 1) / factor, window);
    if (static_cast<std::int64_t>(preds.size()) < valid * speakers) {
      throw SortformerError(SortformerErrorKind::inferenceFailed,
                            "speaker_preds holds " + platform::text::integerText(preds.size()) +
                                " values, fewer than the " +
                                platform::text::integerText(valid * speakers) +
                                " of the window's frames");
    }
    const std::int64_t first = start / factor;
    std::vector<std::int64_t> slotOf(static_cast<std::size_t>(speakers));
    for (std::int64_t s = 0; s < speakers; ++s) slotOf[static_cast<std::size_t>(s)] = s;
    if (windows > 0 && overlap > 0) {
      const std::int64_t common = std::min({outputFrames - first, shared, valid});
      if (common > 0) {
        slotOf = alignSortformerSpeakers(
            std::span<const float>(merged).subspan(static_cast<std::size_t>(first * speakers),
                                                   static_cast<std::size_t>(common * speakers)),
            std::span<const float>(preds).first(static_cast<std::size_t>(common * speakers)),
            common, speakers);
      }
    }
    for (std::int64_t k = 0; k < valid && first + k < outputFrames; ++k) {
      const std::int64_t frame = first + k;
      const bool again = filled[static_cast<std::size_t>(frame)];
      for (std::int64_t s = 0; s < speakers; ++s) {
        float& target = merged[static_cast<std::size_t>(frame * speakers +
                                                        slotOf[static_cast<std::size_t>(s)])];
        const float value = preds[static_cast<std::size_t>(k * speakers + s)];
        target = again ? (target + value) * 0.5f : value;
      }
      filled[static_cast<std::size_t>(frame)] = true;
    }
    ++windows;
    if (melFrames - start < windowMel) break;
    start += hop;
    if (start >= melFrames) break;
  }
  logger_.info("Offline diarization: " + platform::text::integerText(windows) + " window(s), " +
               platform::text::integerText(outputFrames) + " frames");
  return std::make_unique<DiarizerTimeline>(timelineConfig_, std::span<const float>(merged),
                                            std::span<const float>(), true);
}

}  // namespace corvane
