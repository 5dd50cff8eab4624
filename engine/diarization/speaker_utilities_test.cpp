#include "engine/diarization/speaker_utilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/diarization/diarization_log.h"

namespace corvane {
namespace speaker_utilities_test {

using namespace std::chrono_literals;
using Embedding = std::vector<float>;

Embedding scaledAxis(std::size_t width, std::size_t at, float squares) {
  Embedding v(width, 0.0f);
  v[at] = std::sqrt(squares);
  return v;
}

std::vector<RawEmbedding> history(int count, SpeakerDate from, std::chrono::seconds apart) {
  std::vector<RawEmbedding> entries;
  for (int k = 0; k < count; ++k) {
    entries.emplace_back(platform::Uuid::random(), Embedding{1, 0}, from + k * apart);
  }
  return entries;
}

TEST(SpeakerUtilitiesTest, CosineDistanceCoversItsRangeAndRefusesUnusablePairs) {
  const float infinity = std::numeric_limits<float>::infinity();
  struct Case {
    std::string name;
    Embedding a, b;
    float expected;
  };
  const std::vector<Case> cases{
      {"itself", {0.6f, 0.8f}, {0.6f, 0.8f}, 0.0f},
      {"opposite", {1, 0}, {-1, 0}, 2.0f},
      {"orthogonal, not unit", {3, 0}, {0, 2}, 1.0f},
      {"lengths differ", Embedding(256, 0.1f), Embedding(192, 0.1f), infinity},
      {"both empty", {}, {}, infinity},
      {"a zero vector", {0, 0}, {1, 0}, infinity},
      {"a NaN magnitude", {std::nanf(""), 0}, {1, 0}, infinity},
  };
  for (const Case& c : cases) {
    const float distance = SpeakerUtilities::cosineDistance(c.a, c.b);
    if (std::isinf(c.expected)) {
      EXPECT_EQ(distance, c.expected) << c.name;
    } else {
      EXPECT_NEAR(distance, c.expected, 1e-6f) << c.name;
    }
  }
  // Within 0.001 of unit length the raw dot product stands; beyond it the norms divide.
  const Embedding nearUnit = scaledAxis(2, 0, 1.0005f);
  const Embedding nearUnitToo = scaledAxis(2, 0, 0.9995f);
  EXPECT_NEAR(SpeakerUtilities::cosineDistance(nearUnit, nearUnitToo),
              1.0f - std::sqrt(1.0005f * 0.9995f), 1e-6f);
  const Embedding farFromUnit = scaledAxis(2, 0, 1.002f);
  EXPECT_NEAR(SpeakerUtilities::cosineDistance(farFromUnit, nearUnitToo), 0.0f, 1e-6f);
}

// A database is matched in batches of several candidates; each distance must be the one the
// pair gives alone, wherever the candidate stands and whatever sits beside it.
TEST(SpeakerUtilitiesTest, BatchedDistancesMatchThePairsAndSkipUnusableCandidates) {
  const float infinity = std::numeric_limits<float>::infinity();
  Embedding query(259);  // not a whole number of vector lanes
  for (std::size_t i = 0; i < query.size(); ++i) query[i] = std::sin(0.37f * static_cast<float>(i));
  std::vector<Embedding> candidates;
  for (int k = 0; k < 11; ++k) {
    Embedding candidate(query.size());
    for (std::size_t i = 0; i < candidate.size(); ++i) {
      candidate[i] = std::cos(0.11f * static_cast<float>(k + 1) * static_cast<float>(i));
    }
    candidates.push_back(candidate);
  }
  candidates[9] = candidates[0];                      // the same voice in another batch
  candidates[5] = Embedding(query.size(), 0.0f);      // a zero vector
  candidates[6] = Embedding(query.size() - 1, 0.5f);  // another length splits the run
  const std::vector<std::span<const float>> views(candidates.begin(), candidates.end());
  std::vector<float> distances(views.size(), -1.0f);
  SpeakerUtilities::cosineDistances(query, views, distances);
  for (std::size_t k = 0; k < views.size(); ++k) {
    EXPECT_EQ(distances[k], SpeakerUtilities::cosineDistance(query, candidates[k])) << k;
  }
  EXPECT_EQ(distances[9], distances[0]);
  EXPECT_EQ(distances[5], infinity);
  EXPECT_EQ(distances[6], infinity);

  std::vector<float> none;
  SpeakerUtilities::cosineDistances(query, {}, none);
  std::vector<float> oneEach(views.size(), -1.0f);
  SpeakerUtilities::cosineDistances(Embedding{}, views, oneEach);
  for (const float distance : oneEach) EXPECT_EQ(distance, infinity);
  std::vector<float> tooFew(views.size() - 1);
  EXPECT_THROW(SpeakerUtilities::cosineDistances(query, views, tooFew), std::invalid_argument);
}

TEST(SpeakerUtilitiesTest, ValidationNeedsANormAboveTheMinimumAndFiniteValues) {
  EXPECT_FALSE(SpeakerUtilities::validateEmbedding(Embedding{}, 0.1f));
  EXPECT_FALSE(SpeakerUtilities::validateEmbedding(Embedding{0.5f}, 0.5f));
  EXPECT_TRUE(SpeakerUtilities::validateEmbedding(Embedding{0.5f}, 0.4f));
  EXPECT_FALSE(SpeakerUtilities::validateEmbedding(Embedding{1, std::nanf("")}, 0.1f));
  EXPECT_FALSE(SpeakerUtilities::validateEmbedding(
      Embedding{1, std::numeric_limits<float>::infinity()}, 0.1f));
}

TEST(SpeakerUtilitiesTest, AssignmentFollowsTheDecisionTable) {
  struct Case {
    float distance, duration;
    const AssignmentConfig& config;
    bool assign, update;
    std::string reason;
  };
  const AssignmentConfig& mac = AssignmentConfig::macOS;
  const std::vector<Case> cases{
      {0.1f, 0.5f, mac, true, false, "Very high confidence match"},
      {0.1f, 5.0f, mac, true, true, "Very high confidence match"},
      {0.4f, 5.0f, mac, true, true, "Sufficient confidence and duration"},
      {0.5f, 5.0f, mac, true, false, "Sufficient confidence and duration"},
      {0.5f, 0.8f, mac, false, false, "Duration too short"},
      {0.65f, 10.0f, mac, false, false, "Distance too far"},
      {0.6f, 5.0f, AssignmentConfig::iOS, false, false, "Distance too far"},
      {std::nanf(""), 5.0f, mac, false, false, "Duration too short"},
  };
  for (const Case& c : cases) {
    const AssignmentDecision decision =
        SpeakerUtilities::shouldAssignSpeaker(c.distance, c.duration, c.config);
    const std::string name =
        diarizationFloatText(c.distance) + " " + diarizationFloatText(c.duration);
    EXPECT_EQ(decision.shouldAssign, c.assign) << name;
    EXPECT_EQ(decision.shouldUpdate, c.update) << name;
    EXPECT_EQ(decision.reason, c.reason) << name;
    if (!std::isnan(c.distance)) {
      EXPECT_FLOAT_EQ(decision.confidence, 1.0f - c.distance) << name;
    }
  }
}

TEST(SpeakerUtilitiesTest, CreationChecksDurationThenEmbedding) {
  const auto shortOne = SpeakerUtilities::validateSpeakerCreation(
      "7", std::nullopt, 3.9f, Embedding{1, 0}, AssignmentConfig::macOS);
  ASSERT_TRUE(std::holds_alternative<SpeakerCreationFailure>(shortOne));
  EXPECT_EQ(std::get<SpeakerCreationFailure>(shortOne).reason, "Duration 3.9 < minimum 4.0");
  const auto quiet = SpeakerUtilities::validateSpeakerCreation(
      "7", std::nullopt, 4.0f, Embedding{0.01f, 0}, AssignmentConfig::macOS);
  ASSERT_TRUE(std::holds_alternative<SpeakerCreationFailure>(quiet));
  EXPECT_EQ(std::get<SpeakerCreationFailure>(quiet).reason,
            "Invalid embedding: failed quality checks");
  const auto made = SpeakerUtilities::createSpeaker("7", std::nullopt, 4.0f, Embedding{3, 4},
                                                    AssignmentConfig::macOS);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->name, "Speaker 7");
  EXPECT_FLOAT_EQ(made->currentEmbedding[1], 0.8f);
  EXPECT_FALSE(SpeakerUtilities::createSpeaker("7", std::nullopt, 1.0f, Embedding{3, 4},
                                               AssignmentConfig::macOS));
}

TEST(SpeakerUtilitiesTest, ClosestSpeakerKeepsTheFirstOfEqualsAndSkipsUnusableOnes) {
  const std::vector<Speaker> candidates{Speaker("a", std::nullopt, Embedding{1, 0, 0}, 0),
                                        Speaker("b", std::nullopt, Embedding{0, 1}, 0),
                                        Speaker("c", std::nullopt, Embedding{0, 1, 0}, 0),
                                        Speaker("d", std::nullopt, Embedding{0, 2, 0}, 0)};
  const ClosestSpeaker closest =
      SpeakerUtilities::findClosestSpeaker(Embedding{0, 1, 0}, candidates);
  ASSERT_TRUE(closest.speaker);
  EXPECT_EQ(closest.speaker->id, "c");
  EXPECT_NEAR(closest.distance, 0.0f, 1e-6f);
  const ClosestSpeaker none = SpeakerUtilities::findClosestSpeaker(Embedding{1, 0}, {});
  EXPECT_FALSE(none.speaker);
  EXPECT_TRUE(std::isinf(none.distance));
}

TEST(SpeakerUtilitiesTest, HistoriesAreBoundedAndRecalculationFollowsTheirSize) {
  const SpeakerDate start{};
  const auto full = SpeakerUtilities::addRawEmbedding(
      history(3, start, 1s), platform::Uuid::random(), Embedding{0, 2}, start + 10s, 3);
  ASSERT_TRUE(full);
  ASSERT_EQ(full->updated.size(), 3u);
  EXPECT_EQ(full->updated.front().timestamp, start + 1s);
  EXPECT_FLOAT_EQ(full->updated.back().embedding[1], 1.0f);
  EXPECT_TRUE(full->shouldRecalculate);
  const auto first =
      SpeakerUtilities::addRawEmbedding({}, platform::Uuid::random(), Embedding{1, 0}, start, 3);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->updated.size(), 1u);
  EXPECT_FALSE(first->shouldRecalculate);
  EXPECT_FALSE(
      SpeakerUtilities::addRawEmbedding({}, platform::Uuid::random(), Embedding{0, 0}, start, 3));
  EXPECT_THROW(
      SpeakerUtilities::addRawEmbedding({}, platform::Uuid::random(), Embedding{1, 0}, start, 0),
      std::invalid_argument);

  const std::vector<RawEmbedding> only = history(1, start, 1s);
  const RawEmbeddingRemoval removal =
      SpeakerUtilities::removeRawEmbedding(only, only.front().segmentId);
  EXPECT_TRUE(removal.updated.empty());
  EXPECT_TRUE(removal.removed);
  EXPECT_FALSE(removal.shouldRecalculate);
  const RawEmbeddingRemoval missing =
      SpeakerUtilities::removeRawEmbedding(only, platform::Uuid::random());
  EXPECT_EQ(missing.updated.size(), 1u);
  EXPECT_FALSE(missing.removed);
}

TEST(SpeakerUtilitiesTest, ASegmentUpdatesOnlyWhenLongEnoughAndKeepsItsHistoryWithoutAMain) {
  const auto tooShort = SpeakerUtilities::updateSpeakerWithSegment(
      Embedding{1, 0}, {}, 2.0f, 0.9f, Embedding{0, 1}, platform::Uuid::random(), 0.9f, 1.0f);
  EXPECT_FALSE(tooShort);
  const auto noMain = SpeakerUtilities::updateSpeakerWithSegment(
      Embedding{}, history(50, SpeakerDate{}, 1s), 2.0f, 1.5f, Embedding{0, 3},
      platform::Uuid::random(), 0.9f, 1.0f);
  ASSERT_TRUE(noMain);
  EXPECT_FALSE(noMain->updatedMainEmbedding);
  EXPECT_EQ(noMain->updatedRawEmbeddings.size(), 50u);
  EXPECT_FLOAT_EQ(noMain->updatedRawEmbeddings.back().embedding[1], 1.0f);
  EXPECT_FLOAT_EQ(noMain->updatedDuration, 3.5f);
  EXPECT_TRUE(noMain->shouldRecalculate);
}

TEST(SpeakerUtilitiesTest, MergingKeepsTheNewestWhenOverCapacityAndAveragesEqualWidths) {
  const SpeakerDate start{};
  const SpeakerMerge over = SpeakerUtilities::mergeSpeakers(history(30, start, 2s), 1.0f,
                                                            history(30, start + 1s, 2s), 2.0f, 50);
  ASSERT_EQ(over.mergedRaw.size(), 50u);
  EXPECT_EQ(over.mergedRaw.front().timestamp, start + 59s);
  EXPECT_FLOAT_EQ(over.mergedDuration, 3.0f);
  const std::vector<RawEmbedding> first = history(20, start, 1s);
  const SpeakerMerge under =
      SpeakerUtilities::mergeSpeakers(first, 0, history(20, start, 1s), 0, 50);
  ASSERT_EQ(under.mergedRaw.size(), 40u);
  EXPECT_EQ(under.mergedRaw.front().segmentId, first.front().segmentId);
  EXPECT_THROW(SpeakerUtilities::mergeSpeakers({}, 0, {}, 0, -1), std::invalid_argument);

  const auto mean =
      SpeakerUtilities::averageEmbeddings(std::vector<Embedding>{{1, 0}, {0, 1}, {1, 1, 1}});
  ASSERT_TRUE(mean);
  EXPECT_NEAR((*mean)[0], 0.70710678f, 1e-6f);
  EXPECT_NEAR((*mean)[1], 0.70710678f, 1e-6f);
  EXPECT_FALSE(SpeakerUtilities::averageEmbeddings(std::vector<Embedding>{}));
}

}  // namespace speaker_utilities_test
}  // namespace corvane
