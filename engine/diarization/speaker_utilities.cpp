#include "engine/diarization/speaker_utilities.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "engine/diarization/diarization_log.h"
#include "engine/diarization/diarization_vector_math.h"
#include "engine/foundation/app_logger.h"
#include "platform/dsp/vector_ops.h"
#include "platform/text/number_text.h"

namespace corvane {

const AssignmentConfig AssignmentConfig::macOS{0.65f, 0.45f, 4.0f, 1.0f};
const AssignmentConfig AssignmentConfig::iOS{0.55f, 0.45f, 4.0f, 1.0f};
const AssignmentConfig AssignmentConfig::current = AssignmentConfig::macOS;

namespace {

constexpr float embeddingMinMagnitude = 0.1f;
constexpr std::size_t speakerHistoryBound = 50;
constexpr float infiniteDistance = std::numeric_limits<float>::infinity();

const AppLogger& speakerUtilitiesLog() {
  static const AppLogger logger("SpeakerUtilities");
  return logger;
}

struct EmbeddingProducts {
  float dot = 0.0f;
  float squaresA = 0.0f;
  float squaresB = 0.0f;
};

using EmbeddingLanes = float __attribute__((vector_size(32)));

// The three sums of a cosine distance in one pass over both embeddings, in vector lanes:
// matching a voice against every known speaker is a pass over the whole database, and
// single running sums would wait on each addition's result.
[[gnu::always_inline]] inline EmbeddingProducts embeddingProductsInLanes(const float* a,
                                                                         const float* b,
                                                                         std::size_t size) {
  constexpr std::size_t lanes = sizeof(EmbeddingLanes) / sizeof(float);
  // Two independent sums of each kind, so that additions in flight do not wait on each other.
  EmbeddingLanes dot0{}, dot1{}, squaresA0{}, squaresA1{}, squaresB0{}, squaresB1{};
  const std::size_t whole = size / (2 * lanes) * (2 * lanes);
  for (std::size_t i = 0; i < whole; i += 2 * lanes) {
    EmbeddingLanes x0, y0, x1, y1;
    std::memcpy(&x0, a + i, sizeof x0);
    std::memcpy(&y0, b + i, sizeof y0);
    std::memcpy(&x1, a + i + lanes, sizeof x1);
    std::memcpy(&y1, b + i + lanes, sizeof y1);
    dot0 += x0 * y0;
    dot1 += x1 * y1;
    squaresA0 += x0 * x0;
    squaresA1 += x1 * x1;
    squaresB0 += y0 * y0;
    squaresB1 += y1 * y1;
  }
  const EmbeddingLanes dot = dot0 + dot1, squaresA = squaresA0 + squaresA1;
  const EmbeddingLanes squaresB = squaresB0 + squaresB1;
  EmbeddingProducts products;
  for (std::size_t lane = 0; lane < lanes; ++lane) {
    products.dot += dot[lane];
    products.squaresA += squaresA[lane];
    products.squaresB += squaresB[lane];
  }
  for (std::size_t i = whole; i < size; ++i) {
    products.dot += a[i] * b[i];
    products.squaresA += a[i] * a[i];
    products.squaresB += b[i] * b[i];
  }
  return products;
}

EmbeddingProducts embeddingProductsPortable(const float* a, const float* b, std::size_t size) {
  return embeddingProductsInLanes(a, b, size);
}

[[gnu::target("avx2,fma")]] EmbeddingProducts embeddingProductsWide(const float* a, const float* b,
                                                                    std::size_t size) {
  return embeddingProductsInLanes(a, b, size);
}

// AVX registers and fused multiply-adds where the processor has them, chosen once.
EmbeddingProducts embeddingProducts(std::span<const float> a, std::span<const float> b) {
  using Kernel = EmbeddingProducts (*)(const float*, const float*, std::size_t);
  static const Kernel kernel = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")
                                   ? embeddingProductsWide
                                   : embeddingProductsPortable;
  return kernel(a.data(), b.data(), a.size());
}

}  // namespace

float SpeakerUtilities::cosineDistance(std::span<const float> a, std::span<const float> b) {
  if (a.size() != b.size() || a.empty()) {
    speakerUtilitiesLog().error(
        "Invalid embeddings: a.count=" + platform::text::integerText(a.size()) +
        ", b.count=" + platform::text::integerText(b.size()));
    return infiniteDistance;
  }
  const auto [dot, squaresA, squaresB] = embeddingProducts(a, b);
  if (!(squaresA > 0.0f) || !(squaresB > 0.0f)) {
    speakerUtilitiesLog().warning("Zero magnitude embedding detected");
    return infiniteDistance;
  }
  const bool bothUnit = std::abs(squaresA - 1.0f) <= 0.001f && std::abs(squaresB - 1.0f) <= 0.001f;
  const float similarity = bothUnit ? dot : dot / (std::sqrt(squaresA) * std::sqrt(squaresB));
  if (similarity <= -1.0f) return 2.0f;
  return 1.0f - std::min(similarity, 1.0f);
}

bool SpeakerUtilities::validateEmbedding(std::span<const float> embedding, float minMagnitude) {
  if (embedding.empty()) {
    speakerUtilitiesLog().error("Empty embedding");
    return false;
  }
  const float norm = std::sqrt(platform::dsp::sumOfSquares(embedding));
  if (!(norm > minMagnitude)) {
    speakerUtilitiesLog().warning("Low magnitude embedding: " + diarizationFloatText(norm));
    return false;
  }
  if (!std::all_of(embedding.begin(), embedding.end(), [](float v) { return std::isfinite(v); })) {
    speakerUtilitiesLog().error("Embedding contains NaN or Inf");
    return false;
  }
  return true;
}

std::optional<std::vector<float>> SpeakerUtilities::updateEmbedding(
    std::span<const float> current, std::span<const float> newEmbedding, float alpha) {
  if (current.empty() || current.size() != newEmbedding.size() ||
      !validateEmbedding(newEmbedding, embeddingMinMagnitude)) {
    speakerUtilitiesLog().error("Invalid embeddings for update");
    return std::nullopt;
  }
  const std::vector<float> old = l2Normalize(current);
  const std::vector<float> fresh = l2Normalize(newEmbedding);
  std::vector<float> blended(old.size());
  for (std::size_t i = 0; i < old.size(); ++i) {
    blended[i] = alpha * old[i] + (1.0f - alpha) * fresh[i];
  }
  return l2Normalize(blended);
}

std::optional<std::vector<float>> SpeakerUtilities::averageEmbeddings(
    std::span<const std::vector<float>> embeddings) {
  return unitMeanOfFirstWidth(
      embeddings,
      [](const std::vector<float>& embedding) -> const std::vector<float>& { return embedding; });
}

ClosestSpeaker SpeakerUtilities::findClosestSpeaker(std::span<const float> embedding,
                                                    std::span<const Speaker> candidates) {
  ClosestSpeaker closest{std::nullopt, infiniteDistance};
  for (const Speaker& candidate : candidates) {
    const float distance = cosineDistance(embedding, candidate.currentEmbedding);
    if (distance < closest.distance) {
      closest.speaker = candidate;
      closest.distance = distance;
    }
  }
  return closest;
}

AssignmentDecision SpeakerUtilities::shouldAssignSpeaker(float distance, float duration,
                                                         const AssignmentConfig& config) {
  const float confidence = 1.0f - distance;
  if (distance < 0.2f) {
    return {true, duration >= config.minSpeakerDuration, confidence, "Very high confidence match"};
  }
  if (distance < config.maxDistanceForAssignment && duration >= config.minSegmentDuration) {
    return {true, duration >= config.minSpeakerDuration && distance <= config.maxDistanceForUpdate,
            confidence, "Sufficient confidence and duration"};
  }
  if (distance >= config.maxDistanceForAssignment) {
    return {false, false, confidence, "Distance too far"};
  }
  return {false, false, confidence, "Duration too short"};
}

SpeakerCreationResult SpeakerUtilities::validateSpeakerCreation(
    const std::string& id, const std::optional<std::string>& name, float duration,
    std::span<const float> embedding, const AssignmentConfig& config) {
  if (!(duration >= config.minSpeakerDuration)) {
    return SpeakerCreationFailure{"Duration " + diarizationFloatText(duration) + " < minimum " +
                                  diarizationFloatText(config.minSpeakerDuration)};
  }
  if (!validateEmbedding(embedding, embeddingMinMagnitude)) {
    return SpeakerCreationFailure{"Invalid embedding: failed quality checks"};
  }
  const SpeakerDate now = std::chrono::system_clock::now();
  return SpeakerCreationParams{
      id, name.value_or("Speaker " + id), duration, l2Normalize(embedding), now, now};
}

std::optional<Speaker> SpeakerUtilities::createSpeaker(const std::string& id,
                                                       const std::optional<std::string>& name,
                                                       float duration,
                                                       std::span<const float> embedding,
                                                       const AssignmentConfig& config) {
  const SpeakerCreationResult result =
      validateSpeakerCreation(id, name, duration, embedding, config);
  if (const auto* failure = std::get_if<SpeakerCreationFailure>(&result)) {
    speakerUtilitiesLog().error("Failed to create speaker: " + failure->reason);
    return std::nullopt;
  }
  const auto& params = std::get<SpeakerCreationParams>(result);
  return Speaker(params.id, params.name, params.embedding, params.duration, params.createdAt,
                 params.updatedAt);
}

std::optional<RawEmbeddingAddition> SpeakerUtilities::addRawEmbedding(
    std::vector<RawEmbedding> to, const platform::Uuid& segmentId, std::span<const float> embedding,
    SpeakerDate timestamp, std::ptrdiff_t maxCapacity) {
  if (maxCapacity < 1) throw std::invalid_argument("a history holds at least one embedding");
  if (!validateEmbedding(embedding, embeddingMinMagnitude)) {
    speakerUtilitiesLog().warning("Invalid embedding for segment " + segmentId.uuidString());
    return std::nullopt;
  }
  RawEmbedding entry(segmentId, embedding, timestamp);
  if (to.size() >= static_cast<std::size_t>(maxCapacity)) to.erase(to.begin());
  to.push_back(std::move(entry));
  const bool recalculate = to.size() >= 3;
  return RawEmbeddingAddition{std::move(to), recalculate};
}

RawEmbeddingRemoval SpeakerUtilities::removeRawEmbedding(std::vector<RawEmbedding> from,
                                                         const platform::Uuid& segmentId) {
  const auto found = std::find_if(from.begin(), from.end(), [&](const RawEmbedding& entry) {
    return entry.segmentId == segmentId;
  });
  if (found == from.end()) return {std::move(from), std::nullopt, false};
  RawEmbedding removed = *found;
  from.erase(found);
  const bool recalculate = !from.empty();
  return {std::move(from), std::move(removed), recalculate};
}

std::optional<SpeakerUpdateResult> SpeakerUtilities::updateSpeakerWithSegment(
    std::span<const float> currentMainEmbedding, std::vector<RawEmbedding> currentRawEmbeddings,
    float currentDuration, float segmentDuration, std::span<const float> segmentEmbedding,
    const platform::Uuid& segmentId, float alpha, float minSegmentDuration) {
  if (!(segmentDuration >= minSegmentDuration)) return std::nullopt;
  if (!validateEmbedding(segmentEmbedding, embeddingMinMagnitude)) return std::nullopt;
  const std::vector<float> normalized = l2Normalize(segmentEmbedding);
  const SpeakerDate now = std::chrono::system_clock::now();
  if (!validateEmbedding(normalized, embeddingMinMagnitude)) {
    speakerUtilitiesLog().warning("Invalid embedding for segment " + segmentId.uuidString());
    return std::nullopt;
  }
  if (currentRawEmbeddings.size() >= speakerHistoryBound) {
    currentRawEmbeddings.erase(currentRawEmbeddings.begin());
  }
  currentRawEmbeddings.push_back(RawEmbedding::stored(segmentId, normalized, now));
  SpeakerUpdateResult result;
  result.updatedMainEmbedding = updateEmbedding(currentMainEmbedding, normalized, alpha);
  result.shouldRecalculate = currentRawEmbeddings.size() >= 3;
  result.updatedRawEmbeddings = std::move(currentRawEmbeddings);
  result.updatedDuration = currentDuration + segmentDuration;
  return result;
}

SpeakerMerge SpeakerUtilities::mergeSpeakers(std::vector<RawEmbedding> speaker1Raw,
                                             float speaker1Duration,
                                             const std::vector<RawEmbedding>& speaker2Raw,
                                             float speaker2Duration, std::ptrdiff_t maxCapacity) {
  if (maxCapacity < 0) throw std::invalid_argument("a history cannot hold fewer than none");
  speaker1Raw.insert(speaker1Raw.end(), speaker2Raw.begin(), speaker2Raw.end());
  keepNewestRawEmbeddings(speaker1Raw, static_cast<std::size_t>(maxCapacity));
  SpeakerMerge merge;
  merge.newMainEmbedding = unitMeanOfFirstWidth(speaker1Raw, rawEmbeddingValues);
  merge.mergedDuration = speaker1Duration + speaker2Duration;
  merge.mergedRaw = std::move(speaker1Raw);
  return merge;
}

}  // namespace corvane
