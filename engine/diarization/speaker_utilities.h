#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/diarization/speaker.h"

namespace corvane {

struct AssignmentConfig {
  float maxDistanceForAssignment = 0.65f;  // below this a segment may join the closest speaker
  float maxDistanceForUpdate = 0.45f;      // at most this, a joined segment may update it too
  float minSpeakerDuration = 4.0f;         // seconds to update or create a speaker
  float minSegmentDuration = 1.0f;         // seconds to be assigned at all (unless very close)

  static const AssignmentConfig macOS;
  static const AssignmentConfig iOS;
  static const AssignmentConfig current;
};

struct AssignmentDecision {
  bool shouldAssign = false;
  bool shouldUpdate = false;
  float confidence = 0.0f;
  std::string reason;
};

struct SpeakerCreationParams {
  std::string id;
  std::string name;  // "Speaker <id>" when none was given
  float duration = 0.0f;
  std::vector<float> embedding;
  SpeakerDate createdAt;
  SpeakerDate updatedAt;
};

struct SpeakerCreationFailure {
  std::string reason;
};

using SpeakerCreationResult = std::variant<SpeakerCreationParams, SpeakerCreationFailure>;

struct SpeakerUpdateResult {
  std::optional<std::vector<float>> updatedMainEmbedding;
  std::vector<RawEmbedding> updatedRawEmbeddings;
  float updatedDuration = 0.0f;
  bool shouldRecalculate = false;
};

struct ClosestSpeaker {
  std::optional<Speaker> speaker;
  float distance = 0.0f;
};

struct RawEmbeddingAddition {
  std::vector<RawEmbedding> updated;
  bool shouldRecalculate = false;
};

struct RawEmbeddingRemoval {
  std::vector<RawEmbedding> updated;
  std::optional<RawEmbedding> removed;
  bool shouldRecalculate = false;
};

struct SpeakerMerge {
  std::vector<RawEmbedding> mergedRaw;
  float mergedDuration = 0.0f;
  std::optional<std::vector<float>> newMainEmbedding;
};

// Stateless building blocks over speaker embeddings and records; nothing here changes its
// inputs, and failures come back as absent results with a log line.
namespace SpeakerUtilities {

// 1 − cosine similarity, in [0, 2]; +∞ for embeddings of different or zero length or a zero
// (or non-finite) magnitude.
float cosineDistance(std::span<const float> a, std::span<const float> b);
// cosineDistance of `query` to each candidate, into `distances` (one for each candidate, else
// std::invalid_argument): the query is read once for all, several candidates at a time, as
// matching a voice against a whole database wants.
void cosineDistances(std::span<const float> query,
                     std::span<const std::span<const float>> candidates,
                     std::span<float> distances);
// Not empty, norm above `minMagnitude`, every value finite.
bool validateEmbedding(std::span<const float> embedding, float minMagnitude);
std::optional<std::vector<float>> updateEmbedding(std::span<const float> current,
                                                  std::span<const float> newEmbedding, float alpha);
std::optional<std::vector<float>> averageEmbeddings(std::span<const std::vector<float>> embeddings);
ClosestSpeaker findClosestSpeaker(std::span<const float> embedding,
                                  std::span<const Speaker> candidates);
AssignmentDecision shouldAssignSpeaker(float distance, float duration,
                                       const AssignmentConfig& config);
SpeakerCreationResult validateSpeakerCreation(const std::string& id,
                                              const std::optional<std::string>& name,
                                              float duration, std::span<const float> embedding,
                                              const AssignmentConfig& config);
std::optional<Speaker> createSpeaker(const std::string& id, const std::optional<std::string>& name,
                                     float duration, std::span<const float> embedding,
                                     const AssignmentConfig& config);
// Throws std::invalid_argument for a `maxCapacity` under 1.
std::optional<RawEmbeddingAddition> addRawEmbedding(std::vector<RawEmbedding> to,
                                                    const platform::Uuid& segmentId,
                                                    std::span<const float> embedding,
                                                    SpeakerDate timestamp,
                                                    std::ptrdiff_t maxCapacity);
RawEmbeddingRemoval removeRawEmbedding(std::vector<RawEmbedding> from,
                                       const platform::Uuid& segmentId);
std::optional<SpeakerUpdateResult> updateSpeakerWithSegment(
    std::span<const float> currentMainEmbedding, std::vector<RawEmbedding> currentRawEmbeddings,
    float currentDuration, float segmentDuration, std::span<const float> segmentEmbedding,
    const platform::Uuid& segmentId, float alpha, float minSegmentDuration);
// Throws std::invalid_argument for a negative `maxCapacity`.
SpeakerMerge mergeSpeakers(std::vector<RawEmbedding> speaker1Raw, float speaker1Duration,
                           const std::vector<RawEmbedding>& speaker2Raw, float speaker2Duration,
                           std::ptrdiff_t maxCapacity);

}  // namespace SpeakerUtilities

}  // namespace corvane
