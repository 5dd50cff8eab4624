#include "engine/diarization/diarizer_speaker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace corvane {
namespace diarizer_speaker_test {

DiarizerSegment segment(std::int64_t start, std::int64_t end, bool finalized) {
  return DiarizerSegment(0, start, end, finalized, 0.5f, 0.6f);
}

TEST(DiarizerSpeakerTest, DisplayNameFallsBackToTheSlot) {
  DiarizerSpeaker speaker(platform::Uuid::random(), 2);
  EXPECT_EQ(speaker.displayName(), "Speaker 2");
  speaker.rename("Ada");
  EXPECT_EQ(speaker.displayName(), "Ada");
  EXPECT_EQ(speaker.name(), "Ada");
  speaker.rename(std::nullopt);
  speaker.setIndex(5);
  EXPECT_EQ(speaker.displayName(), "Speaker 5");
}

TEST(DiarizerSpeakerTest, CountsAndDurationsCoverBothLists) {
  DiarizerSpeaker speaker(platform::Uuid::random(), 0);
  EXPECT_FALSE(speaker.hasSegments());
  EXPECT_EQ(speaker.lastSegment(), std::nullopt);
  speaker.appendSegment(segment(0, 4, true));
  speaker.appendSegment(segment(6, 7, true));
  speaker.appendSegment(segment(10, 12, false));
  EXPECT_TRUE(speaker.hasSegments());
  EXPECT_EQ(speaker.finalizedSegmentCount(), 2);
  EXPECT_EQ(speaker.tentativeSegmentCount(), 1);
  EXPECT_EQ(speaker.segmentCount(), 3);
  EXPECT_EQ(speaker.finalizedSpeechFrameCount(), 5);
  EXPECT_EQ(speaker.tentativeSpeechFrameCount(), 2);
  EXPECT_EQ(speaker.speechFrameCount(), 7);
  EXPECT_FLOAT_EQ(speaker.finalizedSpeechDuration(), 2.5f);
  EXPECT_FLOAT_EQ(speaker.tentativeSpeechDuration(), 1.0f);
  EXPECT_FLOAT_EQ(speaker.speechDuration(), 3.5f);
  EXPECT_EQ(speaker.lastSegment(), segment(10, 12, false));
}

TEST(DiarizerSpeakerTest, FinalizingMovesTentativeSegmentsAndMarksThemFinal) {
  DiarizerSpeaker speaker(platform::Uuid::random(), 0);
  speaker.appendFinalizedSegment(segment(0, 2, true));
  speaker.appendTentativeSegment(segment(3, 5, false));
  speaker.finalizeSegments();
  const std::vector<DiarizerSegment> finalized = speaker.finalizedSegments();
  ASSERT_EQ(finalized.size(), 2u);
  EXPECT_EQ(finalized[1], segment(3, 5, false));
  EXPECT_TRUE(finalized[1].isFinalized);
  EXPECT_TRUE(speaker.tentativeSegments().empty());
}

TEST(DiarizerSpeakerTest, PopsTakeFromTheNamedListOrTheNewestOne) {
  DiarizerSpeaker speaker(platform::Uuid::random(), 0);
  speaker.appendFinalizedSegment(segment(0, 2, true));
  speaker.appendFinalizedSegment(segment(3, 4, true));
  speaker.appendTentativeSegment(segment(5, 9, false));
  speaker.appendTentativeSegment(segment(10, 11, false));

  EXPECT_EQ(speaker.popLastSegmentStartingAtOrAfter(11), std::nullopt);
  EXPECT_EQ(speaker.popLastSegmentStartingAtOrAfter(10), segment(10, 11, false));
  EXPECT_EQ(speaker.popLastSegment(true), segment(3, 4, true));
  EXPECT_EQ(speaker.popLastSegment(), segment(5, 9, false));
  EXPECT_EQ(speaker.popLastTentativeSegment(), std::nullopt);
  EXPECT_EQ(speaker.popLastSegmentWhere([](const DiarizerSegment& s) { return s.startFrame == 0; }),
            segment(0, 2, true));
  EXPECT_EQ(speaker.popLastSegment(), std::nullopt);
  EXPECT_EQ(speaker.popLastFinalizedSegment(), std::nullopt);
}

TEST(DiarizerSpeakerTest, AFailingPredicateRemovesNothing) {
  DiarizerSpeaker speaker(platform::Uuid::random(), 0);
  speaker.appendTentativeSegment(segment(5, 9, false));
  EXPECT_THROW(speaker.popLastSegmentWhere(
                   [](const DiarizerSegment&) -> bool { throw std::runtime_error("judge"); }),
               std::runtime_error);
  EXPECT_EQ(speaker.tentativeSegmentCount(), 1);
}

TEST(DiarizerSpeakerTest, SnapshotsRestoreEverythingButTheIdentity) {
  DiarizerSpeaker speaker(platform::Uuid::random(), 1, "Grace");
  speaker.appendSegment(segment(0, 2, true));
  speaker.appendSegment(segment(4, 6, false));
  const DiarizerSpeaker::Snapshot snapshot = speaker.snapshot();

  speaker.clearSegments();
  speaker.rename("Other");
  speaker.setIndex(3);
  speaker.restore(snapshot, true);
  EXPECT_EQ(speaker.name(), "Other");
  EXPECT_EQ(speaker.index(), 1);
  EXPECT_EQ(speaker.finalizedSegments(), snapshot.finalizedSegments);
  EXPECT_EQ(speaker.tentativeSegments(), snapshot.tentativeSegments);
  speaker.restore(snapshot, false);
  EXPECT_EQ(speaker.name(), "Grace");

  const DiarizerSpeaker copy(snapshot);
  EXPECT_NE(copy.id(), speaker.id());
  EXPECT_EQ(copy.name(), "Grace");
  EXPECT_EQ(copy.index(), 1);
  EXPECT_EQ(copy.segmentCount(), 2);
}

// The timeline renames and moves speakers while readers ask for their names; under the tsan
// preset an unguarded name or slot shows up here as a data race.
TEST(DiarizerSpeakerTest, NameAndSlotCanBeReadWhileAnotherThreadChangesThem) {
  DiarizerSpeaker speaker(platform::Uuid::random(), 0);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int k = 0; k < 2000; ++k) {
      speaker.rename("Speaker name long enough to live on the heap " + std::to_string(k));
      speaker.setIndex(k % 4);
    }
    done = true;
  });
  std::size_t seen = 0;
  while (!done) {
    seen += speaker.name().value_or("").size();
    seen += static_cast<std::size_t>(speaker.index());
    seen += speaker.displayName().size();
  }
  writer.join();
  (void)seen;
  EXPECT_EQ(speaker.index(), 1999 % 4);
}

}  // namespace diarizer_speaker_test
}  // namespace corvane
