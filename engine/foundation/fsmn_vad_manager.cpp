#include "engine/foundation/fsmn_vad_manager.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/foundation/asr_error.h"
#include "engine/foundation/audio_converter.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"

namespace corvane {

namespace {

using platform::ml::MLFeatureType;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// The scorer takes one of these frame counts.
constexpr std::array<std::int64_t, 4> kScorerLengths{512, 1024, 2048, 3072};
constexpr std::int64_t kOverlapFrames = 2;

std::shared_ptr<MLMultiArray> arrayOutput(const platform::ml::MLFeatureProvider& outputs,
                                          std::string_view name) {
  const auto value = outputs.featureValue(name);
  return value && value->type() == MLFeatureType::multiArray ? value->multiArrayValue() : nullptr;
}

bool isPackedFloat(const MLMultiArray& array) {
  return array.isPacked() && array.dataType() == MLMultiArrayDataType::float32;
}

}  // namespace

FsmnVadManager::FsmnVadManager(FsmnVadModels models) : models_(std::move(models)) {}

std::vector<FsmnVadSegment> FsmnVadManager::process(std::span<const float> samples) {
  std::lock_guard lock(mutex_);
  return fsmnSegmentsFromScores(computeScoresLocked(samples));
}

std::vector<FsmnVadSegment> FsmnVadManager::process(const std::filesystem::path& audioFile) {
  const std::vector<float> samples = AudioConverter().resampleAudioFile(audioFile);
  return process(samples);
}

std::vector<float> FsmnVadManager::computeScores(std::span<const float> samples) {
  std::lock_guard lock(mutex_);
  return computeScoresLocked(samples);
}

std::vector<float> FsmnVadManager::scoreWindow(std::span<const float> samples) {
  std::lock_guard lock(mutex_);
  return scoreWindowLocked(samples);
}

std::vector<float> FsmnVadManager::computeScoresLocked(std::span<const float> samples) {
  const auto length = static_cast<std::int64_t>(samples.size());
  std::vector<float> scores;
  std::int64_t begin = 0;
  while (begin < length) {
    const std::int64_t end = std::min(begin + windowSamples, length);
    // Each window's arrays are gone before the next window starts.
    const std::vector<float> window = scoreWindowLocked(
        samples.subspan(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
    // Later windows start two frames early; those two frames were scored already.
    const std::size_t drop = begin == 0 ? 0 : kOverlapFrames;
    if (window.size() <= drop) {
      break;
    }
    scores.insert(scores.end(), window.begin() + static_cast<std::ptrdiff_t>(drop), window.end());
    if (begin + windowSamples >= length) {
      break;
    }
    const std::int64_t next =
        (static_cast<std::int64_t>(scores.size()) - kOverlapFrames) * frameSamples;
    if (next <= begin) {
      // A preprocessor this far from 100 frames a second would score the same window forever.
      throw ASRError::processingFailed("FSMN-VAD preprocessor gave " +
                                       std::to_string(window.size()) + " frames for " +
                                       std::to_string(end - begin) + " samples");
    }
    begin = next;
  }
  return scores;
}

std::vector<float> FsmnVadManager::scoreWindowLocked(std::span<const float> samples) {
  if (samples.empty()) {
    return {};
  }
  const auto count = static_cast<std::int64_t>(samples.size());
  const auto waveform = MLMultiArray::create({1, count}, MLMultiArrayDataType::float32);
  float* wave = waveform->data<float>();
  for (std::size_t i = 0; i < samples.size(); ++i) {
    wave[i] = samples[i] * sampleScale;
  }
  const auto preprocessed = models_.preprocessor->prediction(
      platform::ml::MLDictionaryFeatureProvider({{"waveform", waveform}}));
  const auto features = arrayOutput(*preprocessed, "features");
  if (!features) {
    throw ASRError::processingFailed("FSMN-VAD preprocessor produced no `features`");
  }
  const auto& shape = features->shape();
  if (shape.size() != 3 || shape[0] != 1 || shape[2] != featureWidth) {
    throw ASRError::processingFailed("FSMN-VAD preprocessor `features` are not [1, frames, 400]");
  }
  const std::int64_t frames = shape[1];
  if (frames == 0) {
    return {};
  }
  const auto length = std::ranges::find_if(kScorerLengths, [&](auto d) { return d >= frames; });
  if (length == kScorerLengths.end()) {
    throw ASRError::processingFailed("FSMN-VAD preprocessor produced " + std::to_string(frames) +
                                     " frames, more than the scorer's 3072");
  }
  const auto feats =
      MLMultiArray::create({1, *length, featureWidth}, MLMultiArrayDataType::float32);
  const std::int64_t values = frames * featureWidth;
  if (isPackedFloat(*features)) {
    std::copy_n(features->data<float>(), values, feats->data<float>());
  } else {
    for (std::int64_t i = 0; i < values; ++i) {
      feats->data<float>()[i] = static_cast<float>(features->value(i));
    }
  }
  const auto scored =
      models_.scorer->prediction(platform::ml::MLDictionaryFeatureProvider({{"feats", feats}}));
  const auto scores = arrayOutput(*scored, "scores");
  if (!scores) {
    throw ASRError::processingFailed("FSMN-VAD scorer produced no `scores`");
  }
  const auto& scoreShape = scores->shape();
  if (scoreShape.size() != 3 || scoreShape[1] < frames || scoreShape[2] < 1) {
    throw ASRError::processingFailed("FSMN-VAD scorer `scores` do not cover every frame");
  }
  std::vector<float> frameScores(static_cast<std::size_t>(frames));
  for (std::int64_t i = 0; i < frames; ++i) {
    const std::array<std::int64_t, 3> index{0, i, 0};
    frameScores[static_cast<std::size_t>(i)] = static_cast<float>(scores->value(index));
  }
  return frameScores;
}

}  // namespace corvane
