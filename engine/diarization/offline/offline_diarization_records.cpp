#include "engine/diarization/offline/offline_diarization_records.h"

#include <algorithm>
#include <set>

namespace corvane {

std::int64_t VBxOutput::effectiveClusterCount() const {
  std::set<std::int64_t> named;
  for (const std::vector<double>& row : gamma) {
    if (row.empty()) continue;
    const auto best = std::max_element(row.begin(), row.end());
    named.insert(best - row.begin());
  }
  if (named.empty()) return activeWeightCount();
  return static_cast<std::int64_t>(named.size());
}

std::int64_t VBxOutput::activeWeightCount() const {
  if (pi.empty()) return numClusters;
  return std::count_if(pi.begin(), pi.end(),
                       [](double weight) { return weight > activeWeightThreshold; });
}

TimedEmbedding TimedEmbedding::locate(std::int64_t chunkIndex, std::int64_t speakerIndex,
                                      std::vector<float> frameWeights, double chunkOffset,
                                      double frameDuration) {
  constexpr float activeWeight = 0.001f;
  std::int64_t first = -1;
  std::int64_t last = -1;
  for (std::size_t f = 0; f < frameWeights.size(); ++f) {
    if (frameWeights[f] <= activeWeight) continue;
    if (first < 0) first = static_cast<std::int64_t>(f);
    last = static_cast<std::int64_t>(f);
  }
  if (first < 0) first = last = 0;
  TimedEmbedding embedding;
  embedding.chunkIndex = chunkIndex;
  embedding.speakerIndex = speakerIndex;
  embedding.startFrame = first;
  embedding.endFrame = last;
  embedding.frameWeights = std::move(frameWeights);
  embedding.startTime = chunkOffset + static_cast<double>(first) * frameDuration;
  embedding.endTime = chunkOffset + static_cast<double>(last + 1) * frameDuration;
  return embedding;
}

}  // namespace corvane
