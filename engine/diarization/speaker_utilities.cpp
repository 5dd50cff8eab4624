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

// A candidate's dot product with the query, and its own sum of squares.
struct CandidateProducts {
  float dot = 0.0f;
  float squares = 0.0f;
};

using EmbeddingLanes = float __attribute__((vector_size(32)));
constexpr std::size_t embeddingLanes = sizeof(EmbeddingLanes) / sizeof(float);

// The lanes summed in halves (eight, four, two, one): three additions in a chain, not eight.
[[gnu::always_inline]] inline float sumOfLanes(EmbeddingLanes sums) {
  using HalfLanes = float __attribute__((vector_size(16)));
  using QuarterLanes = float __attribute__((vector_size(8)));
  const HalfLanes half = __builtin_shufflevector(sums, sums, 0, 1, 2, 3) +
                         __builtin_shufflevector(sums, sums, 4, 5, 6, 7);
  const QuarterLanes quarter =
      __builtin_shufflevector(half, half, 0, 1) + __builtin_shufflevector(half, half, 2, 3);
  return quarter[0] + quarter[1];
}

// The products of `Rows` candidates with the query in one pass, in vector lanes: each chunk of
// the query is loaded once for all of them, and their sums are independent, so additions in
// flight do not wait on each other. Each candidate's sums run in the same order whatever its
// company, so its distance does not depend on where it stands in a batch.
template <std::size_t Rows>
[[gnu::always_inline]] inline void candidateProductsInLanes(const float* query,
                                                            const std::span<const float>* rows,
                                                            std::size_t size,
                                                            CandidateProducts* out) {
  EmbeddingLanes dot[Rows] = {}, squares[Rows] = {};
  const std::size_t whole = size / embeddingLanes * embeddingLanes;
  for (std::size_t i = 0; i < whole; i += embeddingLanes) {
    EmbeddingLanes q;
    std::memcpy(&q, query + i, sizeof q);
#pragma GCC unroll 4
    for (std::size_t r = 0; r < Rows; ++r) {
      EmbeddingLanes x;
      std::memcpy(&x, rows[r].data() + i, sizeof x);
      dot[r] += x * q;
      squares[r] += x * x;
    }
  }
#pragma GCC unroll 4
  for (std::size_t r = 0; r < Rows; ++r) {
    CandidateProducts products{sumOfLanes(dot[r]), sumOfLanes(squares[r])};
    const float* row = rows[r].data();
    for (std::size_t i = whole; i < size; ++i) {
      products.dot += row[i] * query[i];
      products.squares += row[i] * row[i];
    }
    out[r] = products;
  }
}

// Four candidates at a time (the sixteen registers hold their eight sums beside the chunks), then
// the rest one by one. Every row is `size` long.
[[gnu::always_inline]] inline void allCandidateProductsInLanes(
    const float* query, std::span<const std::span<const float>> rows, CandidateProducts* out) {
  const std::size_t size = rows.front().size();
  std::size_t r = 0;
  for (; r + 4 <= rows.size(); r += 4) candidateProductsInLanes<4>(query, &rows[r], size, out + r);
  for (; r < rows.size(); ++r) candidateProductsInLanes<1>(query, &rows[r], size, out + r);
}

void candidateProductsPortable(const float* query, std::span<const std::span<const float>> rows,
                               CandidateProducts* out) {
  allCandidateProductsInLanes(query, rows, out);
}

[[gnu::target("avx2,fma")]] void candidateProductsAvx2(const float* query,
                                                       std::span<const std::span<const float>> rows,
                                                       CandidateProducts* out) {
  allCandidateProductsInLanes(query, rows, out);
}

// AVX registers and fused multiply-adds where the processor has them, chosen once. Every row is
// as long as the query.
void candidateProducts(std::span<const float> query, std::span<const std::span<const float>> rows,
                       CandidateProducts* out) {
  using Kernel =
      void (*)(const float*, std::span<const std::span<const float>>, CandidateProducts*);
  static const Kernel kernel = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")
                                   ? candidateProductsAvx2
                                   : candidateProductsPortable;
  if (!rows.empty()) kernel(query.data(), rows, out);
}

float invalidPairDistance(std::span<const float> a, std::span<const float> b) {
  speakerUtilitiesLog().error(
      "Invalid embeddings: a.count=" + platform::text::integerText(a.size()) +
      ", b.count=" + platform::text::integerText(b.size()));
  return infiniteDistance;
}

float distanceFromProducts(float dot, float squaresA, float squaresB) {
  if (!(squaresA > 0.0f) || !(squaresB > 0.0f)) {
    speakerUtilitiesLog().warning("Zero magnitude embedding detected");
    return infiniteDistance;
  }
  const bool bothUnit = std::abs(squaresA - 1.0f) <= 0.001f && std::abs(squaresB - 1.0f) <= 0.001f;
  const float similarity = bothUnit ? dot : dot / (std::sqrt(squaresA) * std::sqrt(squaresB));
  if (similarity <= -1.0f) return 2.0f;
  return 1.0f - std::min(similarity, 1.0f);
}

}  // namespace

float SpeakerUtilities::cosineDistance(std::span<const float> a, std::span<const float> b) {
  float distance = 0.0f;
  cosineDistances(a, std::span<const std::span<const float>>(&b, 1),
                  std::span<float>(&distance, 1));
  return distance;
}

void SpeakerUtilities::cosineDistances(std::span<const float> query,
                                       std::span<const std::span<const float>> candidates,
                                       std::span<float> distances) {
  if (distances.size() != candidates.size()) {
    throw std::invalid_argument("cosineDistances: one distance for each candidate");
  }
  if (candidates.empty()) return;
  const std::span<const float> self[] = {query};
  CandidateProducts queryProducts;
  if (!query.empty()) candidateProducts(query, self, &queryProducts);
  std::vector<CandidateProducts> products(candidates.size());
  // Runs of candidates as long as the query share one pass; any other length is an error.
  std::size_t start = 0;
  while (start < candidates.size()) {
    if (query.empty() || candidates[start].size() != query.size()) {
      distances[start] = invalidPairDistance(query, candidates[start]);
      ++start;
      continue;
    }
    std::size_t end = start + 1;
    while (end < candidates.size() && candidates[end].size() == query.size()) ++end;
    candidateProducts(query, candidates.subspan(start, end - start), products.data() + start);
    for (std::size_t i = start; i < end; ++i) {
      distances[i] =
          distanceFromProducts(products[i].dot, queryProducts.squares, products[i].squares);
    }
    start = end;
  }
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
