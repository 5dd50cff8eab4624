#include "engine/diarization/segmentation_processor.h"

#include <algorithm>
#include <array>

#include "engine/foundation/diarizer_error.h"
#include "engine/foundation/zero_copy_diarizer_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {
namespace {

using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// The local speakers active in each powerset class.
constexpr std::array<std::array<bool, 3>, 7> powersetSpeakers{{{false, false, false},
                                                               {true, false, false},
                                                               {false, true, false},
                                                               {false, false, true},
                                                               {true, true, false},
                                                               {true, false, true},
                                                               {false, true, true}}};

}  // namespace

SegmentationProcessor::SpeakerActivity SegmentationProcessor::getSegments(
    std::span<const float> samples, const platform::ml::MLModel& model,
    std::int64_t chunkSize) const {
  if (chunkSize < 1) throw DiarizerError::processingFailed("the chunk size must be positive");
  const std::int64_t shape[] = {1, 1, chunkSize};
  const auto audio = memoryOptimizer_.createAlignedArray(shape, MLMultiArrayDataType::float32);
  ANEMemoryOptimizer::optimizedCopy(samples, *audio, 0, true);
  const ZeroCopyDiarizerFeatureProvider input({{"audio", platform::ml::MLFeatureValue(audio)}});
  const auto output = model.prediction(input);
  const auto segments = output->featureValue("segments");
  if (!segments || !segments->multiArrayValue()) {
    throw DiarizerError::processingFailed("Missing segments output from segmentation model");
  }
  return powersetToSpeakers(readSegmentsOutput(*segments->multiArrayValue()));
}

std::vector<SegmentationProcessor::FrameScores> SegmentationProcessor::readSegmentsOutput(
    const MLMultiArray& segments) {
  // Another layout would index past the class table or the array.
  const auto& shape = segments.shape();
  if (shape.size() != 3 || shape[0] < 1 || shape[2] != powersetClasses) {
    throw DiarizerError::processingFailed("The segmentation model's output must be [1, frames, 7]");
  }
  const std::int64_t frames = shape[1];
  FrameScores scores(static_cast<std::size_t>(frames), std::vector<float>(powersetClasses));
  for (std::int64_t f = 0; f < frames; ++f) {
    for (std::int64_t c = 0; c < powersetClasses; ++c) {
      const std::int64_t index[] = {0, f, c};
      scores[static_cast<std::size_t>(f)][static_cast<std::size_t>(c)] =
          static_cast<float>(segments.value(index));
    }
  }
  return {std::move(scores)};
}

SegmentationProcessor::SpeakerActivity SegmentationProcessor::powersetToSpeakers(
    const std::vector<FrameScores>& scores) {
  SpeakerActivity activity;
  activity.reserve(scores.size());
  for (const FrameScores& batch : scores) {
    std::vector<std::vector<float>> frames;
    frames.reserve(batch.size());
    for (const std::vector<float>& frame : batch) {
      // The first of equal maxima decides; NaN scores never win.
      std::size_t best = 0;
      for (std::size_t c = 1; c < frame.size() && c < powersetSpeakers.size(); ++c) {
        if (frame[c] > frame[best]) best = c;
      }
      std::vector<float> speakers(3, 0.0f);
      for (std::size_t s = 0; s < 3; ++s) speakers[s] = powersetSpeakers[best][s] ? 1.0f : 0.0f;
      frames.push_back(std::move(speakers));
    }
    activity.push_back(std::move(frames));
  }
  return activity;
}

}  // namespace corvane
