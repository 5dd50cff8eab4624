#include "engine/diarization/speaker_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace corvane {
namespace speaker_manager_test {

using Embedding = std::vector<float>;

// A unit vector at `angle` radians in the plane of the first two of 256 dimensions, so the
// cosine distance between two of them is 1 − cos(difference).
Embedding voice(float angle, float scale = 1.0f) {
  Embedding v(SpeakerManager::embeddingSize, 0.0f);
  v[0] = scale * std::cos(angle);
  v[1] = scale * std::sin(angle);
  return v;
}

// A voice at distance 1 from every voice in the plane.
Embedding stranger() {
  Embedding v(SpeakerManager::embeddingSize, 0.0f);
  v[2] = 1.0f;
  return v;
}

// The angle whose cosine distance is `distance`.
float angleAt(float distance) { return std::acos(1.0f - distance); }

SpeakerManager database() { return SpeakerManager(0.65f, 0.45f, 1.0f, 2.0f); }

Speaker known(const std::string& id, float angle, bool permanent = false) {
  Speaker speaker(id, "Name " + id, voice(angle), 3.0f);
  speaker.isPermanent = permanent;
  return speaker;
}

TEST(SpeakerManagerTest, EnrolsNumberedSpeakersAndRefinesCloseMatches) {
  SpeakerManager db = database();
  const auto first = db.assignSpeaker(voice(0), 2.0f);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->id, "1");
  EXPECT_EQ(first->name, "Speaker 1");
  EXPECT_EQ(first->rawEmbeddings.size(), 1u);
  const auto again = db.assignSpeaker(voice(0, 3.0f), 1.5f);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->id, "1");
  EXPECT_EQ(again->updateCount, 2);
  EXPECT_EQ(again->rawEmbeddings.size(), 2u);
  EXPECT_FLOAT_EQ(again->duration, 3.5f);
  // Between the two thresholds only the duration grows.
  const auto loose = db.assignSpeaker(voice(angleAt(0.5f)), 1.0f);
  ASSERT_TRUE(loose);
  EXPECT_EQ(loose->id, "1");
  EXPECT_EQ(loose->updateCount, 2);
  EXPECT_EQ(loose->rawEmbeddings.size(), 2u);
  EXPECT_FLOAT_EQ(loose->duration, 4.5f);
  const auto second = db.assignSpeaker(voice(3.0f), 1.0f);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->id, "2");
}

TEST(SpeakerManagerTest, RefusesWhatItCannotMatchWithoutChangingAnything) {
  SpeakerManager db = database();
  EXPECT_FALSE(db.assignSpeaker(Embedding(255, 1.0f), 5.0f));
  EXPECT_FALSE(db.assignSpeaker(voice(0), 0.99f));
  Embedding infinite = voice(0);
  infinite[5] = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(db.assignSpeaker(infinite, 5.0f));
  Embedding notANumber = voice(0);
  notANumber[5] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(db.assignSpeaker(notANumber, 5.0f));
  EXPECT_FALSE(db.assignSpeaker(voice(0), std::numeric_limits<float>::quiet_NaN()));
  EXPECT_EQ(db.speakerCount(), 0u);
  EXPECT_TRUE(db.assignSpeaker(voice(0), 1.0f));  // exactly the minimum enrols
}

TEST(SpeakerManagerTest, AThresholdDistanceMatchesInQueriesButNotInAssignment) {
  SpeakerManager db = database();
  db.upsertSpeaker(known("a", 0));
  const Embedding probe = voice(angleAt(0.3f));
  const float distance = db.findClosestSpeakerInDatabase(probe).distance;
  EXPECT_EQ(db.findSpeaker(probe, distance).id, "a");
  ASSERT_EQ(db.findMatchingSpeakers(probe, distance).size(), 1u);
  const auto assigned = db.assignSpeaker(probe, 2.0f, 1.0f, distance);
  ASSERT_TRUE(assigned);
  EXPECT_NE(assigned->id, "a");
  const SpeakerMatch none = db.findSpeaker(voice(2.0f), 0.1f);
  EXPECT_FALSE(none.id);
  EXPECT_TRUE(std::isinf(none.distance));
}

TEST(SpeakerManagerTest, MatchingSpeakersComeNearestFirst) {
  SpeakerManager db = database();
  db.upsertSpeaker(known("far", angleAt(0.5f)));
  db.upsertSpeaker(known("near", angleAt(0.1f)));
  db.upsertSpeaker(known("out", 3.0f));
  const std::vector<SpeakerMatch> matches = db.findMatchingSpeakers(voice(0));
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0].id, "near");
  EXPECT_EQ(matches[1].id, "far");
  EXPECT_EQ(db.findSpeakers([](const Speaker& s) { return s.id != "out"; }),
            (std::vector<std::string>{"far", "near"}));
}

TEST(SpeakerManagerTest, BulkLoadingFollowsItsModeAndMovesTheNextId) {
  struct Case {
    std::string name;
    SpeakerInitializationMode mode;
    bool storedPermanent;
    std::string expectedName;
  };
  using Mode = SpeakerInitializationMode;
  const std::vector<Case> cases{
      {"skip keeps the stored one", Mode::skip, false, "Name 2"},
      {"overwrite replaces it", Mode::overwrite, false, "Incoming"},
      {"merge takes the incoming name", Mode::merge, false, "Incoming"},
      {"a permanent one is not overwritten", Mode::overwrite, true, "Name 2"},
      {"a permanent one is not merged into", Mode::merge, true, "Name 2"},
  };
  for (const Case& c : cases) {
    SpeakerManager db = database();
    for (const char* id : {"1", "2", "3", "4", "5"}) db.upsertSpeaker(known(id, 0.1f));
    if (c.storedPermanent) db.upsertSpeaker(known("2", 0.1f, true));
    Speaker incoming("2", "Incoming", voice(1.0f), 1.0f);
    incoming.currentEmbedding = voice(1.0f, 2.0f);  // not unit length
    db.initializeKnownSpeakers({incoming}, c.mode, true);
    EXPECT_EQ(db.getSpeaker("2")->name, c.expectedName) << c.name;
    if (c.mode == Mode::overwrite && !c.storedPermanent) {
      EXPECT_FLOAT_EQ(db.getSpeaker("2")->currentEmbedding[0], 2.0f * std::cos(1.0f)) << c.name;
    }
    EXPECT_EQ(db.assignSpeaker(stranger(), 2.0f)->id, "6") << c.name;
  }

  SpeakerManager db = database();
  db.initializeKnownSpeakers({known("3", 0), known("x", 1), known("12", 2),
                              Speaker("short", "s", Embedding(255, 1.0f), 1.0f)},
                             Mode::merge, true);
  EXPECT_EQ(db.speakerIds(), (std::vector<std::string>{"12", "3", "x"}));
  EXPECT_EQ(db.assignSpeaker(stranger(), 2.0f)->id, "13");
}

TEST(SpeakerManagerTest, ResetKeepsPermanentSpeakersAndCountsOnFromThem) {
  SpeakerManager db = database();
  db.upsertSpeaker(known("7", 0, true));
  db.upsertSpeaker(known("9", 1));
  db.reset(true);
  EXPECT_EQ(db.speakerIds(), (std::vector<std::string>{"7"}));
  EXPECT_EQ(db.assignSpeaker(stranger(), 2.0f)->id, "8");
  db.reset(false);
  EXPECT_EQ(db.speakerCount(), 0u);
  EXPECT_EQ(db.assignSpeaker(stranger(), 2.0f)->id, "1");
}

TEST(SpeakerManagerTest, UpsertMovesTheNextIdAndNeverClearsPermanence) {
  SpeakerManager db = database();
  db.upsertSpeaker(known("42", 0));
  db.upsertSpeaker(known("bob", 1));
  EXPECT_EQ(db.assignSpeaker(stranger(), 2.0f)->id, "43");
  db.upsertSpeaker(known("bob", 1, true));
  db.upsertSpeaker("bob", std::nullopt, voice(1.0f, 5.0f), 9.0f, {}, 4, std::nullopt, std::nullopt,
                   false);
  const Speaker bob = *db.getSpeaker("bob");
  EXPECT_TRUE(bob.isPermanent);
  EXPECT_EQ(bob.name, "Name bob");
  EXPECT_FLOAT_EQ(bob.currentEmbedding[0], 5.0f * std::cos(1.0f));
  EXPECT_EQ(bob.updateCount, 4);
  db.upsertSpeaker(known("1", 2));
  db.upsertSpeaker(known("10", 2.5f));
  EXPECT_EQ(db.getCurrentSpeakerNames().front(), "1");
  EXPECT_EQ(db.speakerIds()[1], "10");
}

TEST(SpeakerManagerTest, TheLargestIdLeavesNoIdToEnrolInsteadOfOverflowing) {
  SpeakerManager db = database();
  db.upsertSpeaker(known(std::to_string(std::numeric_limits<std::int64_t>::max()), 0));
  EXPECT_FALSE(db.assignSpeaker(stranger(), 2.0f));
  EXPECT_EQ(db.speakerCount(), 1u);
  db.initializeKnownSpeakers({}, SpeakerInitializationMode::skip, true);
  EXPECT_FALSE(db.assignSpeaker(stranger(), 2.0f));
  // A match still works at the limit.
  EXPECT_TRUE(db.assignSpeaker(voice(0), 2.0f));
}

}  // namespace speaker_manager_test
}  // namespace corvane
