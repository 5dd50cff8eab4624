#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// Every tunable of the whole-recording diarization, one section per stage. A default-made value
// holds the defaults.
struct OfflineDiarizerConfig {
  struct Segmentation {
    double windowDurationSeconds = 10.0;
    std::int64_t sampleRate = 16000;  // Hz; the audio is read at this rate without resampling
    double minDurationOn = 0.0;       // seconds
    double minDurationOff = 0.0;      // seconds
    double stepRatio = 0.2;           // of the window
    float speechOnsetThreshold = 0.5f;
    float speechOffsetThreshold = 0.5f;

    // Precondition (kept by validate()): the products are finite and fit 64 bits.
    std::int64_t windowSamples() const;
    std::int64_t stepSamples() const;  // never below 1
  };

  // Whether the embedding stage may reuse the embedding of an earlier, similar speaker mask.
  struct EmbeddingSkipStrategy {
    std::optional<float> maskSimilarityThreshold;  // none: every mask is embedded

    static EmbeddingSkipStrategy none() { return {}; }
    static EmbeddingSkipStrategy maskSimilarity(float threshold) { return {threshold}; }
    bool operator==(const EmbeddingSkipStrategy&) const = default;
  };

  struct Embedding {
    std::int64_t batchSize = 32;  // 1 … 32, the PLDA projection's largest batch
    bool excludeOverlap = true;
    double minSegmentDurationSeconds = 1.0;
    EmbeddingSkipStrategy skipStrategy;
  };

  struct Clustering {
    double threshold = 0.6;
    double warmStartFa = 0.07;
    double warmStartFb = 0.8;
    std::optional<std::int64_t> minSpeakers;
    std::optional<std::int64_t> maxSpeakers;
    std::optional<std::int64_t> numSpeakers;
    bool constrainedAssignment = true;

    static Clustering community() { return {}; }
  };

  struct VBx {
    std::int64_t maxIterations = 20;
    double convergenceTolerance = 1e-4;

    static VBx community() { return {}; }
  };

  struct PostProcessing {
    double minGapDurationSeconds = 0.1;
    bool exclusiveSegments = true;
  };

  struct ZeroVoteReembed {
    bool enabled = false;
    double minDurationSeconds = 0.4;
  };

  struct Export {
    std::optional<std::string> embeddingsPath;
  };

  Segmentation segmentation;
  Embedding embedding;
  Clustering clustering;
  VBx vbx;
  PostProcessing postProcessing;
  ZeroVoteReembed zeroVoteReembed;
  Export export_;
  bool exposeChunkEmbeddings = false;

  static OfflineDiarizerConfig defaultConfig() { return {}; }

  // The flat form: no speaker bounds, constrained assignment on, zero-vote re-embedding off.
  static OfflineDiarizerConfig flat(
      double windowDurationSeconds, std::int64_t sampleRate, double minDurationOn,
      double minDurationOff, double stepRatio, float speechOnsetThreshold,
      float speechOffsetThreshold, std::int64_t embeddingBatchSize, bool embeddingExcludeOverlap,
      double minSegmentDuration, EmbeddingSkipStrategy embeddingSkipStrategy,
      double clusteringThreshold, double warmStartFa, double warmStartFb,
      std::int64_t maxVBxIterations, double convergenceTolerance, double minGapDuration,
      bool exclusiveSegments, std::optional<std::string> embeddingsPath);

  // A copy with the bounds set and the exact count cleared.
  OfflineDiarizerConfig withSpeakers(std::optional<std::int64_t> min,
                                     std::optional<std::int64_t> max) const;
  // A copy with the exact count set and both bounds cleared.
  OfflineDiarizerConfig withSpeakers(std::int64_t exactly) const;

  // Throws OfflineDiarizationError (invalidConfiguration, or invalidBatchSize for the batch
  // size) naming the first rule broken; a NaN breaks every rule it takes part in.
  void validate() const;

  // Flat access to the nested fields.
  double& windowDurationSeconds() { return segmentation.windowDurationSeconds; }
  std::int64_t& sampleRate() { return segmentation.sampleRate; }
  double& minDurationOn() { return segmentation.minDurationOn; }
  double& minDurationOff() { return segmentation.minDurationOff; }
  double& stepRatio() { return segmentation.stepRatio; }
  float& speechOnsetThreshold() { return segmentation.speechOnsetThreshold; }
  float& speechOffsetThreshold() { return segmentation.speechOffsetThreshold; }
  std::int64_t& embeddingBatchSize() { return embedding.batchSize; }
  bool& embeddingExcludeOverlap() { return embedding.excludeOverlap; }
  double& minSegmentDuration() { return embedding.minSegmentDurationSeconds; }
  EmbeddingSkipStrategy& embeddingSkipStrategy() { return embedding.skipStrategy; }
  double& clusteringThreshold() { return clustering.threshold; }
  double& warmStartFa() { return clustering.warmStartFa; }
  double& warmStartFb() { return clustering.warmStartFb; }
  std::int64_t& maxVBxIterations() { return vbx.maxIterations; }
  double& convergenceTolerance() { return vbx.convergenceTolerance; }
  double& minGapDuration() { return postProcessing.minGapDurationSeconds; }
  bool& exclusiveSegments() { return postProcessing.exclusiveSegments; }
  std::optional<std::string>& embeddingsPath() { return export_.embeddingsPath; }
  std::int64_t samplesPerWindow() const { return segmentation.windowSamples(); }
  std::int64_t samplesPerStep() const { return segmentation.stepSamples(); }
};

}  // namespace corvane
