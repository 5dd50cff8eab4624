#pragma once

#include <cstdint>

namespace corvane {

// The segmentation-and-embedding diarizer's tuning values.
struct DiarizerConfig {
  float clusteringThreshold = 0.7f;         // cosine distance for matching a known speaker
  float minSpeechDuration = 1.0f;           // seconds: the shortest segment and new speaker
  float minEmbeddingUpdateDuration = 2.0f;  // seconds to update a known speaker's embedding
  float minSilenceGap = 0.5f;               // carried for callers
  std::int64_t numClusters = -1;            // carried for callers
  float minActiveFramesCount = 10.0f;       // least mask activity that gets an embedding
  bool debugMode = false;                   // results also carry embeddings and stage timings
  float chunkDuration = 10.0f;              // seconds
  float chunkOverlap = 0.0f;                // seconds

  static const DiarizerConfig& defaultConfig() {
    static const DiarizerConfig config;
    return config;
  }
};

}  // namespace corvane
