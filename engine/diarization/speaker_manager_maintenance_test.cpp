#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "engine/diarization/speaker_manager.h"
#include "engine/diarization/speaker_utilities.h"

namespace corvane {
namespace speaker_manager_maintenance_test {

using Embedding = std::vector<float>;
using namespace std::chrono_literals;

Embedding voiceAtDistance(float distance) {
  Embedding v(SpeakerManager::embeddingSize, 0.0f);
  const float angle = std::acos(1.0f - distance);
  v[0] = std::cos(angle);
  v[1] = std::sin(angle);
  return v;
}

SpeakerManager twoSpeakers(float distance, bool firstPermanent, bool secondPermanent) {
  SpeakerManager db(0.65f, 0.45f, 1.0f, 2.0f);
  Speaker a("a", "A", voiceAtDistance(0), 10.0f);
  a.isPermanent = firstPermanent;
  Speaker b("b", "B", voiceAtDistance(distance), 5.3f);
  b.isPermanent = secondPermanent;
  db.upsertSpeaker(a);
  db.upsertSpeaker(b);
  return db;
}

TEST(SpeakerMaintenanceTest, PermanenceIsSetRevokedAndListed) {
  SpeakerManager db = twoSpeakers(0.5f, false, false);
  db.makeSpeakerPermanent("nobody");
  EXPECT_TRUE(db.permanentSpeakerIds().empty());
  db.makeSpeakerPermanent("b");
  db.makeSpeakerPermanent("a");
  EXPECT_EQ(db.permanentSpeakerIds(), (std::vector<std::string>{"a", "b"}));
  db.revokePermanence("a");
  EXPECT_EQ(db.permanentSpeakerIds(), (std::vector<std::string>{"b"}));
  db.resetPermanentFlags();
  EXPECT_TRUE(db.permanentSpeakerIds().empty());
}

TEST(SpeakerMaintenanceTest, MergeablePairsPointAtThePermanentOrTheFirstSpeaker) {
  struct Case {
    std::string name;
    bool thresholdIsTheDistance;  // else 0.3, above the pair's 0.2
    bool aPermanent, bPermanent, excludeBoth;
    std::vector<MergeablePair> expected;
  };
  const std::vector<Case> cases{
      {"closer than the threshold", false, false, false, true, {{"b", "a"}}},
      {"exactly the threshold", true, false, false, true, {}},
      {"both permanent, excluded", false, true, true, true, {}},
      {"both permanent, allowed", false, true, true, false, {{"a", "b"}}},
      {"the second permanent", false, false, true, true, {{"a", "b"}}},
      {"the first permanent", false, true, false, true, {{"b", "a"}}},
  };
  for (const Case& c : cases) {
    const SpeakerManager db = twoSpeakers(0.2f, c.aPermanent, c.bPermanent);
    const float distance = SpeakerUtilities::cosineDistance(db.getSpeaker("a")->currentEmbedding,
                                                            db.getSpeaker("b")->currentEmbedding);
    const float threshold = c.thresholdIsTheDistance ? distance : 0.3f;
    EXPECT_EQ(db.findMergeablePairs(threshold, c.excludeBoth), c.expected) << c.name;
  }
  EXPECT_TRUE(SpeakerManager(0.5f, 0.5f, 1, 1).findMergeablePairs(std::nullopt, true).empty());
}

TEST(SpeakerMaintenanceTest, MergingMovesTheSourceIntoTheDestination) {
  SpeakerManager guarded = twoSpeakers(0.2f, false, false);
  guarded.makeSpeakerPermanent("b");
  guarded.mergeSpeaker("b", "a", std::nullopt, true);
  EXPECT_EQ(guarded.speakerCount(), 2u);
  guarded.mergeSpeaker("b", "a", std::nullopt, false);
  ASSERT_EQ(guarded.speakerIds(), (std::vector<std::string>{"a"}));
  const Speaker a = *guarded.getSpeaker("a");
  EXPECT_EQ(a.name, "A");
  EXPECT_FALSE(a.isPermanent);
  EXPECT_FLOAT_EQ(a.duration, 15.3f);

  SpeakerManager renamed = twoSpeakers(0.2f, false, false);
  renamed.mergeSpeaker("a", "b", "Both", false);
  EXPECT_EQ(renamed.getSpeaker("b")->name, "Both");
  renamed.mergeSpeaker("b", "b", std::nullopt, false);
  renamed.mergeSpeaker("gone", "b", std::nullopt, false);
  EXPECT_EQ(renamed.speakerCount(), 1u);
}

TEST(SpeakerMaintenanceTest, RemovalsSparePermanentSpeakersWhenAsked) {
  SpeakerManager db = twoSpeakers(0.5f, true, false);
  db.removeSpeaker("a", true);
  EXPECT_TRUE(db.hasSpeaker("a"));
  db.removeSpeaker("nobody", true);
  db.removeSpeakers([](const Speaker&) { return true; });
  EXPECT_EQ(db.speakerIds(), (std::vector<std::string>{"a"}));
  db.removeSpeaker("a", false);
  EXPECT_EQ(db.speakerCount(), 0u);

  SpeakerManager aging(0.65f, 0.45f, 1.0f, 2.0f);
  const SpeakerDate now = std::chrono::system_clock::now();
  for (const auto& [id, age, permanent] :
       std::vector<std::tuple<std::string, std::chrono::seconds, bool>>{
           {"old", 7200s, false}, {"oldKept", 7200s, true}, {"fresh", 60s, false}}) {
    Speaker speaker(id, id, voiceAtDistance(0), 1.0f, now - age, now - age);
    speaker.isPermanent = permanent;
    aging.upsertSpeaker(speaker);
  }
  aging.removeSpeakersInactive(3600.0, true);
  EXPECT_EQ(aging.speakerIds(), (std::vector<std::string>{"fresh", "oldKept"}));
  aging.removeSpeakersInactive(now, false);
  EXPECT_EQ(aging.speakerCount(), 0u);
}

// A span the clock cannot hold is answered, not converted: beyond the clock's reach back nobody
// has been idle that long, past its reach forward everybody has.
TEST(SpeakerMaintenanceTest, AnInactivitySpanBeyondTheClockIsAnsweredNotConverted) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  const struct {
    double seconds;
    std::size_t left;
  } cases[] = {{nan, 2},       {infinity, 2}, {1e300, 2}, {9e9, 2},
               {-infinity, 0}, {-1e300, 0},   {-9e9, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    SpeakerManager db = twoSpeakers(0.5f, false, false);
    db.removeSpeakersInactive(c.seconds, false);
    EXPECT_EQ(db.speakerCount(), c.left);
  }
}

TEST(SpeakerMaintenanceTest, ASegmentMovesWithoutRecomputingEitherSpeaker) {
  SpeakerManager db = twoSpeakers(0.5f, false, false);
  const RawEmbedding entry(platform::Uuid::random(), voiceAtDistance(0.1f), SpeakerDate{});
  Speaker a = *db.getSpeaker("a");
  a.rawEmbeddings = {entry, RawEmbedding(platform::Uuid::random(), voiceAtDistance(0), {})};
  db.upsertSpeaker(a);
  const Embedding aBefore = db.getSpeaker("a")->currentEmbedding;
  const Embedding bBefore = db.getSpeaker("b")->currentEmbedding;
  EXPECT_FALSE(db.reassignSegment(platform::Uuid::random(), "a", "b"));
  EXPECT_FALSE(db.reassignSegment(entry.segmentId, "a", "nobody"));
  EXPECT_TRUE(db.reassignSegment(entry.segmentId, "a", "a"));
  EXPECT_EQ(db.getSpeaker("a")->rawEmbeddings.size(), 2u);
  EXPECT_TRUE(db.reassignSegment(entry.segmentId, "a", "b"));
  EXPECT_EQ(db.getSpeaker("a")->rawEmbeddings.size(), 1u);
  ASSERT_EQ(db.getSpeaker("b")->rawEmbeddings.size(), 1u);
  EXPECT_EQ(db.getSpeaker("b")->rawEmbeddings.back().segmentId, entry.segmentId);
  EXPECT_EQ(db.getSpeaker("a")->currentEmbedding, aBefore);
  EXPECT_EQ(db.getSpeaker("b")->currentEmbedding, bBefore);
}

TEST(SpeakerMaintenanceTest, GlobalStatsCapTheConfidenceAtOne) {
  SpeakerManager db = twoSpeakers(0.5f, false, false);
  Speaker a = *db.getSpeaker("a");
  a.updateCount = 3;
  a.rawEmbeddings = {RawEmbedding(platform::Uuid::random(), voiceAtDistance(0), {})};
  db.upsertSpeaker(a);
  Speaker b = *db.getSpeaker("b");
  b.updateCount = 7;
  db.upsertSpeaker(b);
  const GlobalSpeakerStats stats = db.getGlobalSpeakerStats();
  EXPECT_EQ(stats.totalSpeakers, 2);
  EXPECT_FLOAT_EQ(stats.totalDuration, 15.3f);
  EXPECT_FLOAT_EQ(stats.averageConfidence, 0.5f);
  EXPECT_EQ(stats.speakersWithHistory, 1);

  SpeakerManager busy(0.65f, 0.45f, 1.0f, 2.0f);
  Speaker many("1", "m", voiceAtDistance(0), 1.0f);
  many.updateCount = 25;
  busy.upsertSpeaker(many);
  EXPECT_FLOAT_EQ(busy.getGlobalSpeakerStats().averageConfidence, 1.0f);
  EXPECT_EQ(SpeakerManager(0.5f, 0.5f, 1, 1).getGlobalSpeakerStats().totalSpeakers, 0);
}

}  // namespace speaker_manager_maintenance_test
}  // namespace corvane
