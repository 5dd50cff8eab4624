#include "engine/diarization/offline/speaker_masks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

#include "engine/diarization/offline/frame_weights.h"
#include "engine/foundation/ane_memory_optimizer.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/text/number_text.h"

namespace corvane {
namespace {

constexpr float activeFrameWeight = 0.001f;

float minimumActiveFrames(double minSegmentDurationSeconds, double frameDuration) {
  if (!(frameDuration > 0.0)) return 1.0f;
  const double frames = std::ceil(minSegmentDurationSeconds / frameDuration);
  if (!std::isfinite(frames) ||
      frames > static_cast<double>(std::numeric_limits<std::int64_t>::max())) {
    throw std::invalid_argument("minimum segment frames out of range");
  }
  return static_cast<float>(std::max<std::int64_t>(1, static_cast<std::int64_t>(frames)));
}

}  // namespace

std::vector<KeptSpeakerMask> keptSpeakerMasks(const std::vector<std::vector<float>>& speakerWeights,
                                              double frameDuration, const SpeakerMaskRules& rules,
                                              ANEMemoryOptimizer& memoryOptimizer,
                                              SpeakerMaskCounters& counters) {
  using platform::text::integerText;
  using Clock = std::chrono::steady_clock;
  const std::size_t n = speakerWeights.size();
  const std::size_t k = n == 0 ? 0 : speakerWeights.front().size();
  if (n == 0 || k == 0) return {};
  const float minActive = minimumActiveFrames(rules.minSegmentDurationSeconds, frameDuration);

  std::vector<bool> overlapped;
  if (rules.excludeOverlap) {
    overlapped.resize(n);
    for (std::size_t f = 0; f < n; ++f) {
      const auto& row = speakerWeights[f];
      overlapped[f] =
          std::count_if(row.begin(),
                        row.begin() + static_cast<std::ptrdiff_t>(std::min(k, row.size())),
                        [](float w) { return w > activeFrameWeight; }) >= 2;
    }
  }

  const auto frames = static_cast<std::int64_t>(n);
  const auto speakers = static_cast<std::int64_t>(k);
  const std::int64_t transposedShape[] = {speakers, frames};
  const auto transposed = memoryOptimizer.getPooledBuffer(
      "offline_embedding_transposed_" + integerText(speakers) + "_" + integerText(frames),
      transposedShape, platform::ml::MLMultiArrayDataType::float32);
  // Each speaker's weights side by side; a frame holding fewer weights than the first reads
  // zeros for the speakers it lacks, never past its end.
  for (std::int64_t s = 0; s < speakers; ++s) {
    const std::int64_t rowIndex[] = {s, 0};
    float* row = transposed->data<float>() + transposed->memoryOffset(rowIndex);
    for (std::size_t f = 0; f < n; ++f) {
      const auto& weights = speakerWeights[f];
      row[f] = static_cast<std::size_t>(s) < weights.size() ? weights[static_cast<std::size_t>(s)]
                                                            : 0.0f;
    }
  }

  std::vector<KeptSpeakerMask> kept;
  std::vector<float> mask(n);
  std::vector<float> clean(n);
  for (std::int64_t s = 0; s < speakers; ++s) {
    const auto preparationStart = Clock::now();
    ++counters.evaluations;
    const std::int64_t rowIndex[] = {s, 0};
    const float* row = transposed->data<float>() + transposed->memoryOffset(rowIndex);
    std::copy_n(row, n, mask.begin());
    const float sum = std::accumulate(mask.begin(), mask.end(), 0.0f);
    if (sum <= 0.0f) {
      ++counters.emptyMasks;
      counters.preparation += Clock::now() - preparationStart;
      continue;
    }
    clean = mask;
    if (rules.excludeOverlap) {
      for (std::size_t f = 0; f < n; ++f) {
        if (overlapped[f]) clean[f] = 0.0f;
      }
    }
    const float cleanSum = std::accumulate(clean.begin(), clean.end(), 0.0f);
    if (cleanSum < 0.2f * static_cast<float>(n)) {
      ++counters.emptyMasks;
      counters.preparation += Clock::now() - preparationStart;
      continue;
    }
    KeptSpeakerMask chosen;
    chosen.speakerIndex = s;
    if (cleanSum < minActive) {
      ++counters.fallbackMasks;
      chosen.mask = mask;
      chosen.activeSum = sum;
    } else {
      chosen.mask = clean;
      chosen.activeSum = cleanSum;
    }
    const auto resamplingStart = Clock::now();
    counters.preparation += resamplingStart - preparationStart;
    if (chosen.activeSum <= 0.0f) {
      ++counters.emptyMasks;
      continue;
    }
    if (rules.weightFrameCount > 0) {
      chosen.resampled = frames == rules.weightFrameCount
                             ? chosen.mask
                             : resampleFrameWeights(chosen.mask, rules.weightFrameCount);
    }
    const float resampledSum =
        std::accumulate(chosen.resampled.begin(), chosen.resampled.end(), 0.0f);
    counters.resampling += Clock::now() - resamplingStart;
    if (chosen.resampled.empty() || resampledSum <= 0.0f) {
      ++counters.emptyMasks;
      continue;
    }
    const auto first = std::find_if(chosen.mask.begin(), chosen.mask.end(),
                                    [](float w) { return w > activeFrameWeight; });
    if (first != chosen.mask.end()) {
      chosen.firstFrame = first - chosen.mask.begin();
      const auto last = std::find_if(chosen.mask.rbegin(), chosen.mask.rend(),
                                     [](float w) { return w > activeFrameWeight; });
      chosen.lastFrame = static_cast<std::int64_t>(chosen.mask.rend() - last) - 1;
    }
    kept.push_back(std::move(chosen));
  }
  return kept;
}

}  // namespace corvane
