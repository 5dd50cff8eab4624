#include "engine/diarization/diarizer_timeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane {
namespace diarizer_timeline_test {

using Values = std::vector<float>;

DiarizerTimelineConfig slots(std::int64_t count) {
  return DiarizerTimelineConfig::defaultConfig(count, 0.5f);
}

// What a refused update must leave as it was.
struct Observed {
  std::int64_t finalizedFrames, tentativeFrames;
  Values finalized, tentative;
  std::size_t speakers;
  std::int64_t segments;
  friend bool operator==(const Observed&, const Observed&) = default;
};

Observed observe(const DiarizerTimeline& timeline) {
  std::int64_t segments = 0;
  for (const auto& [slot, speaker] : timeline.speakers()) segments += speaker->segmentCount();
  return {timeline.numFinalizedFrames(),   timeline.numTentativeFrames(),
          timeline.finalizedPredictions(), timeline.tentativePredictions(),
          timeline.speakers().size(),      segments};
}

TEST(DiarizerTimelineTest, RefusesConfigurationsItCannotWorkWith) {
  struct Case {
    std::string name;
    void (*spoil)(DiarizerTimelineConfig&);
  };
  const std::vector<Case> cases{
      {"no slots", [](DiarizerTimelineConfig& c) { c.numSpeakers = 0; }},
      {"negative slots", [](DiarizerTimelineConfig& c) { c.numSpeakers = -2; }},
      {"zero frame length", [](DiarizerTimelineConfig& c) { c.frameDurationSeconds = 0.0f; }},
      {"negative frame length", [](DiarizerTimelineConfig& c) { c.frameDurationSeconds = -0.08f; }},
      {"frame length not a number",
       [](DiarizerTimelineConfig& c) {
         c.frameDurationSeconds = std::numeric_limits<float>::quiet_NaN();
       }},
      {"infinite frame length",
       [](DiarizerTimelineConfig& c) {
         c.frameDurationSeconds = std::numeric_limits<float>::infinity();
       }},
      {"negative onset pad", [](DiarizerTimelineConfig& c) { c.onsetPadFrames = -1; }},
      {"negative offset pad", [](DiarizerTimelineConfig& c) { c.offsetPadFrames = -1; }},
      {"negative minimum on", [](DiarizerTimelineConfig& c) { c.minFramesOn = -1; }},
      {"negative minimum off", [](DiarizerTimelineConfig& c) { c.minFramesOff = -1; }},
      {"negative stored frames", [](DiarizerTimelineConfig& c) { c.maxStoredFrames = -1; }},
  };
  for (const Case& c : cases) {
    DiarizerTimelineConfig config = slots(2);
    c.spoil(config);
    EXPECT_THROW(DiarizerTimeline{config}, std::invalid_argument) << c.name;
  }
  DiarizerTimelineConfig keepsNothing = slots(1);
  keepsNothing.maxStoredFrames = 0;
  EXPECT_NO_THROW(DiarizerTimeline{keepsNothing});
}

TEST(DiarizerTimelineTest, AStepAdvancesTheCursorByItsFinalizedFrames) {
  DiarizerTimeline timeline(slots(2));
  EXPECT_EQ(timeline.numFrames(), 0);
  timeline.addPredictions(Values{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f},
                          Values{0.7f, 0.8f, 0.9f, 1.0f});
  EXPECT_EQ(timeline.numFinalizedFrames(), 3);
  EXPECT_EQ(timeline.numTentativeFrames(), 2);
  EXPECT_EQ(timeline.numFrames(), 5);
  EXPECT_FLOAT_EQ(timeline.finalizedDuration(), 1.5f);
  EXPECT_FLOAT_EQ(timeline.tentativeDuration(), 1.0f);
  EXPECT_FLOAT_EQ(timeline.duration(), 2.5f);
  EXPECT_EQ(timeline.numSpeakers(), 2);

  const DiarizerTimelineUpdate update = timeline.addPredictions(Values{0.1f, 0.1f}, Values{});
  EXPECT_EQ(update.chunkResult.startFrame, 3);
  EXPECT_EQ(update.chunkResult.finalizedFrameCount, 1);
  EXPECT_EQ(update.chunkResult.tentativeFrameCount, 0);
  EXPECT_EQ(timeline.numFrames(), 4);
}

TEST(DiarizerTimelineTest, MisalignedListsAreRefusedWithoutAChange) {
  struct Case {
    std::string name;
    Values finalized, tentative;
    DiarizerTimelineErrorKind kind;
    std::int64_t count;
  };
  const std::vector<Case> cases{
      {"finalized", Values(7, 0.9f), Values(2, 0.9f),
       DiarizerTimelineErrorKind::misalignedFinalizedPredictions, 7},
      {"tentative", Values(6, 0.9f), Values(3, 0.9f),
       DiarizerTimelineErrorKind::misalignedTentativePredictions, 3},
      {"both, finalized first", Values(1, 0.9f), Values(3, 0.9f),
       DiarizerTimelineErrorKind::misalignedFinalizedPredictions, 1},
  };
  for (const Case& c : cases) {
    DiarizerTimeline timeline(slots(2));
    timeline.addPredictions(Values{0.9f, 0.1f, 0.9f, 0.1f}, Values{0.9f, 0.9f});
    const Observed before = observe(timeline);
    for (int form = 0; form < 3; ++form) {
      try {
        if (form == 0) timeline.addPredictions(c.finalized, c.tentative);
        if (form == 1) timeline.rebuild(c.finalized, c.tentative, true, true);
        if (form == 2) DiarizerTimeline(slots(2), c.finalized, c.tentative, false);
        ADD_FAILURE() << c.name << " was taken by form " << form;
      } catch (const DiarizerTimelineError& error) {
        EXPECT_EQ(error.kind(), c.kind) << c.name;
        EXPECT_EQ(error.valueCount(), c.count) << c.name;
        EXPECT_EQ(error.speakerCount(), 2) << c.name;
      }
      EXPECT_EQ(observe(timeline), before) << c.name << " form " << form;
    }
  }
}

// A chunk whose counts disagree with its lists would number every later frame wrongly.
TEST(DiarizerTimelineTest, AChunkWhoseFrameCountsDisagreeWithItsListsIsRefused) {
  struct Case {
    std::string name;
    DiarizerChunkResult chunk;
    DiarizerTimelineErrorKind kind;
    std::int64_t count;
  };
  const std::vector<Case> cases{
      {"finalized count too large", DiarizerChunkResult(0, Values(4, 0.9f), 3, {}, 0),
       DiarizerTimelineErrorKind::misalignedFinalizedPredictions, 4},
      {"finalized count too small", DiarizerChunkResult(0, Values(4, 0.9f), 1, {}, 0),
       DiarizerTimelineErrorKind::misalignedFinalizedPredictions, 4},
      {"tentative count", DiarizerChunkResult(0, Values(4, 0.9f), 2, Values(2, 0.9f), 0),
       DiarizerTimelineErrorKind::misalignedTentativePredictions, 2},
      {"negative count", DiarizerChunkResult(0, {}, -1, {}, 0),
       DiarizerTimelineErrorKind::misalignedFinalizedPredictions, 0},
  };
  for (const Case& c : cases) {
    DiarizerTimeline timeline(slots(2));
    timeline.addPredictions(Values{0.9f, 0.1f}, {});
    const Observed before = observe(timeline);
    try {
      timeline.addChunk(c.chunk);
      ADD_FAILURE() << c.name << " was taken";
    } catch (const DiarizerTimelineError& error) {
      EXPECT_EQ(error.kind(), c.kind) << c.name;
      EXPECT_EQ(error.valueCount(), c.count) << c.name;
    }
    EXPECT_EQ(observe(timeline), before) << c.name;
  }

  // The start frame is carried, never used to number frames.
  DiarizerTimeline timeline(slots(1));
  timeline.addPredictions(Values{0.1f, 0.1f}, {});
  const DiarizerTimelineUpdate update =
      timeline.addChunk(DiarizerChunkResult(500, Values{0.9f, 0.1f}, 2, {}, 0));
  EXPECT_EQ(update.chunkResult.startFrame, 500);
  ASSERT_EQ(update.finalizedSegments.size(), 1u);
  EXPECT_EQ(update.finalizedSegments[0].startFrame, 2);
}

TEST(DiarizerTimelineTest, StoredFramesAreBoundedByMaxStoredFrames) {
  DiarizerTimelineConfig keepsNone = slots(1);
  keepsNone.maxStoredFrames = 0;
  DiarizerTimeline none(keepsNone);
  none.addPredictions(Values{0.9f, 0.9f, 0.1f}, Values{0.9f});
  EXPECT_TRUE(none.finalizedPredictions().empty());
  EXPECT_EQ(none.numFinalizedFrames(), 3);
  for (std::int64_t frame = -1; frame < 4; ++frame) {
    EXPECT_TRUE(std::isnan(none.finalizedProbability(0, frame))) << frame;
  }
  none.finalize();
  EXPECT_TRUE(none.finalizedPredictions().empty());

  DiarizerTimelineConfig keepsTen = slots(2);
  keepsTen.maxStoredFrames = 10;
  DiarizerTimeline ten(keepsTen);
  // 25 frames in steps of uneven size; slot 0 holds the frame number, slot 1 its negative.
  std::int64_t frame = 0;
  for (const int size : {3, 7, 1, 9, 5}) {
    Values block;
    for (int k = 0; k < size; ++k, ++frame) {
      block.push_back(static_cast<float>(frame));
      block.push_back(-static_cast<float>(frame));
    }
    ten.addPredictions(block, Values{100.0f, -100.0f});
  }
  Values expected;
  for (int f = 15; f < 25; ++f) {
    expected.push_back(static_cast<float>(f));
    expected.push_back(-static_cast<float>(f));
  }
  EXPECT_EQ(ten.finalizedPredictions(), expected);
  EXPECT_EQ(ten.finalizedProbability(0, 15), 15.0f);
  EXPECT_EQ(ten.finalizedProbability(1, 24), -24.0f);
  EXPECT_TRUE(std::isnan(ten.finalizedProbability(0, 14)));
}

TEST(DiarizerTimelineTest, ProbabilitiesReadStoredFramesByAbsoluteIndex) {
  DiarizerTimeline timeline(slots(2));
  timeline.addPredictions(Values{0.1f, 0.2f, 0.3f, 0.4f}, Values{0.5f, 0.6f});
  EXPECT_EQ(timeline.finalizedProbability(1, 1), 0.4f);
  EXPECT_EQ(timeline.finalizedProbability(0, 0), 0.1f);
  EXPECT_EQ(timeline.tentativeProbability(1, 2), 0.6f);
  const std::int64_t far = std::numeric_limits<std::int64_t>::max();
  for (const auto& [slot, frame] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {0, 2}, {2, 0}, {-1, 0}, {0, -1}, {0, far}, {0, -far - 1}}) {
    EXPECT_TRUE(std::isnan(timeline.finalizedProbability(slot, frame))) << slot << " " << frame;
  }
  for (const auto& [slot, frame] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {0, 1}, {0, 3}, {2, 2}, {-1, 2}, {0, far}, {0, -far - 1}}) {
    EXPECT_TRUE(std::isnan(timeline.tentativeProbability(slot, frame))) << slot << " " << frame;
  }
}

TEST(DiarizerTimelineTest, EachUpdateReplacesTheTentativeSegments) {
  DiarizerTimeline timeline(slots(1));
  const DiarizerTimelineUpdate first = timeline.addPredictions(Values{0.1f}, Values{0.9f, 0.1f});
  ASSERT_EQ(first.tentativeSegments.size(), 1u);
  const DiarizerTimelineUpdate second =
      timeline.addPredictions(Values{0.1f}, Values{0.1f, 0.1f, 0.9f});
  ASSERT_EQ(second.tentativeSegments.size(), 1u);
  EXPECT_EQ(second.tentativeSegments[0].startFrame, 4);
  EXPECT_EQ(timeline.speakers().at(0)->tentativeSegments(), second.tentativeSegments);
  EXPECT_FALSE(second.tentativeSegments[0].isFinalized);
}

TEST(DiarizerTimelineTest, FinalizingMakesTheTentativePartFinalAndClosesOpenSegments) {
  DiarizerTimeline timeline(slots(1));
  timeline.addPredictions(Values{0.1f, 0.9f}, Values{0.9f, 0.9f});
  timeline.finalize();
  EXPECT_EQ(timeline.numFinalizedFrames(), 4);
  EXPECT_TRUE(timeline.tentativePredictions().empty());
  EXPECT_EQ(timeline.finalizedPredictions(), (Values{0.1f, 0.9f, 0.9f, 0.9f}));
  const auto speaker = timeline.speakers().at(0);
  const std::vector<DiarizerSegment> finalized = speaker->finalizedSegments();
  ASSERT_EQ(finalized.size(), 1u);
  EXPECT_EQ(finalized[0].startFrame, 1);
  EXPECT_EQ(finalized[0].endFrame, 4);
  EXPECT_TRUE(finalized[0].isFinalized);
  EXPECT_TRUE(speaker->tentativeSegments().empty());

  // Audio after the end of a session: the run closed by finalizing is not reported again.
  const DiarizerTimelineUpdate after = timeline.addPredictions(Values{0.1f, 0.1f}, {});
  EXPECT_TRUE(after.finalizedSegments.empty());
  EXPECT_TRUE(after.tentativeSegments.empty());
  EXPECT_EQ(speaker->finalizedSegmentCount(), 1);
  const DiarizerTimelineUpdate next = timeline.addPredictions(Values{0.9f, 0.1f}, {});
  ASSERT_EQ(next.finalizedSegments.size(), 1u);
  EXPECT_EQ(next.finalizedSegments[0].startFrame, 6);
}

TEST(DiarizerTimelineTest, ResetsClearTheSessionAndKeepTheSpeakersAsked) {
  DiarizerTimeline timeline(slots(3));
  timeline.addPredictions(Values{0.9f, 0.9f, 0.9f, 0.1f, 0.1f, 0.1f}, Values{0.9f, 0.9f, 0.9f});
  timeline.nameSpeaker("Named", 1);
  const auto kept = timeline.speakers();
  ASSERT_EQ(kept.size(), 3u);

  timeline.reset(true);
  EXPECT_EQ(timeline.numFrames(), 0);
  EXPECT_TRUE(timeline.finalizedPredictions().empty());
  EXPECT_FALSE(timeline.hasSegments());
  EXPECT_EQ(timeline.speakers(), kept);
  EXPECT_EQ(kept.at(1)->name(), "Named");
  for (const auto& scratch : timeline.snapshot().scratches) {
    EXPECT_EQ(scratch, DiarizerTimeline::SegmentScratch{});
  }

  timeline.addPredictions(Values{0.9f, 0.9f, 0.1f}, {});
  timeline.resetKeepingSpeakers(
      [](const DiarizerSpeaker& speaker) { return speaker.name().has_value(); });
  EXPECT_EQ(timeline.speakers(), (DiarizerTimeline::SpeakerMap{{1, kept.at(1)}}));
  EXPECT_FALSE(kept.at(1)->hasSegments());
  EXPECT_EQ(timeline.numFrames(), 0);

  timeline.reset(false);
  EXPECT_TRUE(timeline.speakers().empty());
}

TEST(DiarizerTimelineTest, RebuildRecomputesTheWholeSessionFromFrameZero) {
  DiarizerTimeline timeline(slots(1));
  timeline.addPredictions(Values{0.9f, 0.1f, 0.1f}, {});
  timeline.nameSpeaker("Kept", 0);
  const auto speaker = timeline.speakers().at(0);

  const DiarizerTimelineUpdate update =
      timeline.rebuild(Values{0.1f, 0.9f, 0.9f, 0.1f}, Values{0.9f}, true, true);
  EXPECT_EQ(update.chunkResult.startFrame, 0);
  EXPECT_EQ(update.chunkResult.finalizedFrameCount, 4);
  EXPECT_EQ(update.chunkResult.tentativeFrameCount, 1);
  EXPECT_TRUE(timeline.tentativePredictions().empty());
  EXPECT_EQ(timeline.numFinalizedFrames(), 5);
  ASSERT_EQ(update.finalizedSegments.size(), 1u);
  EXPECT_EQ(update.finalizedSegments[0].startFrame, 1);
  ASSERT_EQ(update.tentativeSegments.size(), 1u);
  EXPECT_EQ(update.tentativeSegments[0].startFrame, 4);
  EXPECT_EQ(timeline.speakers().at(0), speaker);
  EXPECT_EQ(speaker->name(), "Kept");
  EXPECT_EQ(speaker->finalizedSegmentCount(), 2);

  const DiarizerTimeline built(slots(1), Values{0.1f, 0.9f, 0.9f, 0.1f}, false);
  EXPECT_EQ(built.numFinalizedFrames(), 4);
  EXPECT_NE(built.speakers().at(0), speaker);
  EXPECT_EQ(built.speakers().at(0)->finalizedSegments(), update.finalizedSegments);
}

// A diarizer that holds the lock reads the speakers and counters through the locked view: the
// lock is not recursive, so going through the timeline's own members there would deadlock.
TEST(DiarizerTimelineTest, TheLockedViewDoesSeveralStepsAsOneAndReadsTheSpeakers) {
  DiarizerTimeline timeline(slots(2));
  const auto [frames, names] = timeline.withLock([](DiarizerTimeline::Locked& locked) {
    locked.applyChunk(DiarizerChunkResult(0, Values{0.9f, 0.1f, 0.9f, 0.9f}, 2, {}, 0));
    locked.finalizeUnlocked();
    std::vector<std::string> names;
    for (const auto& [slot, speaker] : locked.speakers()) names.push_back(speaker->displayName());
    EXPECT_TRUE(locked.hasSegments());
    EXPECT_EQ(locked.finalizedPredictions().size(), 4u);
    return std::pair(locked.numFinalizedFrames(), names);
  });
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(names, (std::vector<std::string>{"Speaker 0", "Speaker 1"}));
  timeline.withLock([](DiarizerTimeline::Locked& locked) { locked.resetUnlocked(false); });
  EXPECT_TRUE(timeline.speakers().empty());
}

}  // namespace diarizer_timeline_test
}  // namespace corvane
