#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/diarization/diarizer_timeline.h"

namespace corvane {
namespace diarizer_timeline_snapshots_test {

using Values = std::vector<float>;

DiarizerTimelineConfig slots(std::int64_t count) {
  return DiarizerTimelineConfig::defaultConfig(count, 0.08f);
}

TEST(DiarizerTimelineSpeakersTest, NamingTakesTheGivenOrLowestFreeSlot) {
  DiarizerTimeline timeline(slots(4));
  const auto zero = timeline.nameSpeaker("Zero", 0);
  timeline.nameSpeaker("Two", 2);
  const auto one = timeline.nameSpeaker("One", std::nullopt);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->index(), 1);
  EXPECT_EQ(timeline.nameSpeaker(std::nullopt, std::nullopt)->index(), 3);
  EXPECT_EQ(timeline.nameSpeaker("Fifth", std::nullopt), nullptr);
  EXPECT_EQ(timeline.nameSpeaker("Outside", 4), nullptr);
  EXPECT_EQ(timeline.nameSpeaker("Outside", -1), nullptr);
  EXPECT_EQ(timeline.speakers().size(), 4u);

  const auto renamed = timeline.nameSpeaker("Renamed", 0);
  EXPECT_EQ(renamed, zero);
  EXPECT_EQ(zero->name(), "Renamed");
}

TEST(DiarizerTimelineSpeakersTest, AddingASpeakerCanCarryTheOpenSegmentOver) {
  DiarizerTimeline timeline(slots(2));
  timeline.addPredictions(Values{0.1f, 0.1f, 0.9f, 0.1f, 0.9f, 0.1f}, {});
  const auto old = timeline.speakers().at(0);
  ASSERT_EQ(old->tentativeSegmentCount(), 1);

  const auto enrolled = std::make_shared<DiarizerSpeaker>(platform::Uuid::random(), 7, "New");
  EXPECT_EQ(timeline.addSpeaker(enrolled, 0, true), enrolled);
  EXPECT_EQ(enrolled->index(), 0);
  EXPECT_EQ(timeline.speakers().at(0), enrolled);
  EXPECT_EQ(old->tentativeSegmentCount(), 0);
  EXPECT_EQ(enrolled->tentativeSegmentCount(), 1);
  // The run goes on for the new speaker.
  const DiarizerTimelineUpdate update = timeline.addPredictions(Values{0.9f, 0.1f, 0.1f, 0.1f}, {});
  ASSERT_EQ(update.finalizedSegments.size(), 1u);
  EXPECT_EQ(update.finalizedSegments[0].startFrame, 1);
  EXPECT_EQ(update.finalizedSegments[0].endFrame, 4);
  EXPECT_EQ(enrolled->finalizedSegmentCount(), 1);
}

TEST(DiarizerTimelineSpeakersTest, AddingASpeakerWithoutCarryingStartsTheSlotAfresh) {
  DiarizerTimeline timeline(slots(2));
  timeline.addPredictions(Values{0.1f, 0.1f, 0.9f, 0.1f, 0.9f, 0.1f}, {});
  const auto old = timeline.speakers().at(0);
  const auto enrolled = std::make_shared<DiarizerSpeaker>(platform::Uuid::random(), 0);
  timeline.addSpeaker(enrolled, std::nullopt, false);  // slot 1 is the lowest free one
  EXPECT_EQ(enrolled->index(), 1);
  timeline.addSpeaker(enrolled, 0, false);
  EXPECT_EQ(old->tentativeSegmentCount(), 1);
  EXPECT_EQ(enrolled->segmentCount(), 0);
  EXPECT_EQ(timeline.snapshot().scratches[0], DiarizerTimeline::SegmentScratch{});
  const DiarizerTimelineUpdate update = timeline.addPredictions(Values{0.1f, 0.1f}, {});
  EXPECT_TRUE(update.finalizedSegments.empty());
  EXPECT_EQ(timeline.addSpeaker(nullptr, 0, true), nullptr);
}

TEST(DiarizerTimelineSpeakersTest, RemovingASpeakerOutsideTheSlotsChangesNothing) {
  DiarizerTimeline timeline(slots(2));
  timeline.addPredictions(Values{0.9f, 0.1f}, {});
  const auto before = timeline.snapshot().scratches;
  EXPECT_EQ(timeline.removeSpeaker(-1, true), nullptr);
  EXPECT_EQ(timeline.removeSpeaker(2, true), nullptr);
  EXPECT_EQ(timeline.snapshot().scratches, before);
  EXPECT_EQ(timeline.removeSpeaker(1, false), nullptr);

  const auto speaker = timeline.speakers().at(0);
  EXPECT_EQ(timeline.removeSpeaker(0, true), speaker);
  EXPECT_TRUE(timeline.speakers().empty());
  EXPECT_EQ(timeline.snapshot().scratches[0], DiarizerTimeline::SegmentScratch{});
  EXPECT_EQ(speaker->tentativeSegmentCount(), 1);
}

TEST(DiarizerTimelineSnapshotTest, RestoreBringsTheSessionBackOnTheSameSpeakers) {
  DiarizerTimeline timeline(slots(3));
  timeline.addPredictions(Values{0.9f, 0.1f, 0.1f, 0.9f, 0.1f, 0.1f}, Values{0.9f, 0.1f, 0.1f});
  timeline.nameSpeaker("First", 0);
  const DiarizerTimeline::Snapshot saved = timeline.snapshot();
  const auto first = timeline.speakers().at(0);
  const platform::Uuid firstId = first->id();

  timeline.addPredictions(Values{0.1f, 0.9f, 0.1f, 0.1f, 0.1f, 0.1f}, {});
  first->rename("Changed");
  timeline.nameSpeaker("Extra", 2);

  timeline.restore(saved, true);
  EXPECT_EQ(timeline.numFinalizedFrames(), 2);
  EXPECT_EQ(timeline.tentativePredictions(), saved.tentativePredictions);
  EXPECT_EQ(timeline.snapshot().scratches, saved.scratches);
  EXPECT_EQ(first->name(), "Changed");
  EXPECT_EQ(first->snapshot().finalizedSegments, saved.speakers.at(0).finalizedSegments);
  EXPECT_EQ(first->tentativeSegments(), saved.speakers.at(0).tentativeSegments);
  EXPECT_EQ(timeline.speakers().size(), 3u);  // slot 1 was never taken before the snapshot

  timeline.restore(saved, false);
  EXPECT_EQ(first->name(), "First");
  EXPECT_EQ(first->id(), firstId);
  EXPECT_EQ(timeline.speakers().size(), 1u);
}

TEST(DiarizerTimelineSnapshotTest, TimelinesBuiltFromSnapshotsGetNewSpeakers) {
  DiarizerTimeline timeline(slots(2));
  timeline.addPredictions(Values{0.9f, 0.9f, 0.1f, 0.1f}, Values{0.9f, 0.1f});
  const DiarizerTimeline::Snapshot saved = timeline.snapshot();

  const DiarizerTimeline copy(DiarizerTimeline::ConfiguredSnapshot{slots(2), saved});
  EXPECT_EQ(copy.numFrames(), timeline.numFrames());
  EXPECT_EQ(copy.finalizedPredictions(), timeline.finalizedPredictions());
  ASSERT_EQ(copy.speakers().size(), 2u);
  EXPECT_NE(copy.speakers().at(0)->id(), timeline.speakers().at(0)->id());
  EXPECT_EQ(copy.speakers().at(0)->tentativeSegments(),
            timeline.speakers().at(0)->tentativeSegments());

  DiarizerTimelineConfig bare = slots(2);
  bare.storeSegments = false;
  EXPECT_TRUE(DiarizerTimeline(saved, bare).speakers().empty());
}

// Snapshots are the caller's to keep; one taken elsewhere must not index past the slots.
TEST(DiarizerTimelineSnapshotTest, SnapshotsThatDoNotFitTheSlotsAreRefused) {
  DiarizerTimeline donor(slots(2));
  donor.addPredictions(Values{0.9f, 0.1f}, Values{0.9f, 0.9f});
  const DiarizerTimeline::Snapshot good = donor.snapshot();

  DiarizerTimeline::Snapshot fewScratches = good;
  fewScratches.scratches.pop_back();
  DiarizerTimeline::Snapshot ragged = good;
  ragged.finalizedPredictions.push_back(0.5f);
  DiarizerTimeline::Snapshot raggedTentative = good;
  raggedTentative.tentativePredictions.pop_back();

  DiarizerTimeline timeline(slots(2));
  timeline.addPredictions(Values{0.1f, 0.9f, 0.1f, 0.9f}, {});
  const DiarizerTimeline::Snapshot before = timeline.snapshot();
  EXPECT_THROW(timeline.restore(fewScratches, false), std::invalid_argument);
  EXPECT_THROW(timeline.restore(ragged, false), DiarizerTimelineError);
  EXPECT_THROW(timeline.restore(raggedTentative, false), DiarizerTimelineError);
  EXPECT_THROW(DiarizerTimeline(fewScratches, slots(2)), std::invalid_argument);
  EXPECT_THROW(DiarizerTimeline(ragged, slots(2)), DiarizerTimelineError);
  EXPECT_THROW(DiarizerTimeline(good, slots(3)), std::invalid_argument);
  const DiarizerTimeline::Snapshot after = timeline.snapshot();
  EXPECT_EQ(after.finalizedPredictions, before.finalizedPredictions);
  EXPECT_EQ(after.scratches, before.scratches);
  EXPECT_EQ(after.numFinalizedFrames, before.numFinalizedFrames);
  EXPECT_EQ(after.speakers.size(), before.speakers.size());
}

}  // namespace diarizer_timeline_snapshots_test
}  // namespace corvane
