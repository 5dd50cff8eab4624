#include "engine/diarization/offline/speaker_count_constraints.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>

#include "engine/diarization/offline/offline_diarization_log.h"
#include "engine/diarization/optimal_assignment.h"
#include "platform/text/number_text.h"

namespace corvane {

SpeakerCountConstraints SpeakerCountConstraints::resolve(std::int64_t embeddingCount,
                                                         std::optional<std::int64_t> numSpeakers,
                                                         std::optional<std::int64_t> minSpeakers,
                                                         std::optional<std::int64_t> maxSpeakers) {
  using platform::text::integerText;
  std::int64_t max = numSpeakers.value_or(maxSpeakers.value_or(embeddingCount));
  max = std::min(max, embeddingCount);
  if (max < 2) max = 1;
  std::int64_t min = numSpeakers.value_or(minSpeakers.value_or(1));
  min = std::min(min, embeddingCount);
  if (min < 2) min = 1;
  if (max < min) {
    speakerCountLog().warning("minSpeakers (" + integerText(min) + ") > maxSpeakers (" +
                              integerText(max) + "); clamping minSpeakers to " + integerText(max));
    min = max;
  }
  const std::optional<std::int64_t> count = min == max ? std::optional(min) : numSpeakers;
  speakerCountLog().debug(
      "Resolved constraints: numSpeakers=" + (count ? integerText(*count) : std::string("nil")) +
      ", min=" + integerText(min) + ", max=" + integerText(max));
  return {count, min, max};
}

std::vector<std::int64_t> constrainedClusterAssignment(std::span<const std::vector<double>> scores,
                                                       std::span<const std::int64_t> chunkIndices) {
  std::vector<std::int64_t> assignment(scores.size(), -2);
  std::map<std::int64_t, std::vector<std::size_t>> chunks;
  for (std::size_t i = 0; i < scores.size() && i < chunkIndices.size(); ++i) {
    chunks[chunkIndices[i]].push_back(i);
  }
  std::vector<std::vector<double>> block;
  for (const auto& [chunk, rows] : chunks) {
    block.clear();
    for (const std::size_t row : rows) block.push_back(scores[row]);
    std::vector<int> columns;
    try {
      columns = optimalAssignment(block);
    } catch (const std::invalid_argument& error) {
      // Scores beyond exact integer costs: the chunk stays without clusters rather than guessing.
      offlineDiarizerLog().warning(std::string("Constrained assignment skipped a chunk: ") +
                                   error.what());
      continue;
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (columns[r] >= 0) assignment[rows[r]] = columns[r];
    }
  }
  return assignment;
}

}  // namespace corvane
