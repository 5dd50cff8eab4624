#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace corvane {

// The caller's speaker-count options made consistent: 1 ≤ minSpeakers ≤ maxSpeakers ≤ the number
// of embeddings (or 1), and an exact count when the bounds meet.
struct SpeakerCountConstraints {
  std::optional<std::int64_t> numSpeakers;
  std::int64_t minSpeakers = 1;
  std::int64_t maxSpeakers = 1;

  // A minimum above the maximum is lowered to it, with a warning.
  static SpeakerCountConstraints resolve(std::int64_t embeddingCount,
                                         std::optional<std::int64_t> numSpeakers,
                                         std::optional<std::int64_t> minSpeakers,
                                         std::optional<std::int64_t> maxSpeakers);

  bool operator==(const SpeakerCountConstraints&) const = default;
};

// The cluster of each embedding (rows of `scores`, one column per cluster, higher is better) such
// that two embeddings of one chunk never share a cluster, each chunk solved as an optimal
// assignment; −2 for an embedding its chunk had no cluster left for. `chunkIndices` is as long
// as `scores`.
std::vector<std::int64_t> constrainedClusterAssignment(std::span<const std::vector<double>> scores,
                                                       std::span<const std::int64_t> chunkIndices);

}  // namespace corvane
