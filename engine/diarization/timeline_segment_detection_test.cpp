#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/diarization/diarizer_timeline.h"

namespace corvane {
namespace timeline_segment_detection_test {

using Values = std::vector<float>;

struct Span {
  std::int64_t start, end;
  friend bool operator==(const Span&, const Span&) = default;
};

std::vector<Span> spans(const std::vector<DiarizerSegment>& segments) {
  std::vector<Span> result;
  for (const DiarizerSegment& s : segments) result.push_back({s.startFrame, s.endFrame});
  return result;
}

std::ostream& operator<<(std::ostream& out, const Span& span) {
  return out << "[" << span.start << ", " << span.end << ")";
}

struct Tuning {
  float onset = 0.5f, offset = 0.5f;
  std::int64_t onsetPad = 0, offsetPad = 0, minOn = 0, minOff = 0;
};

DiarizerTimelineConfig oneSpeaker(const Tuning& t) {
  return DiarizerTimelineConfig::inFrames(1, 0.08f, t.onset, t.offset, t.onsetPad, t.offsetPad,
                                          t.minOn, t.minOff, DiarizerActivityType::sigmoids,
                                          std::nullopt, true);
}

// Steps of (finalized, tentative) blocks on a one-slot timeline; the finalized segments of all
// steps and the tentative segments of the last.
struct Outcome {
  std::vector<Span> finalized;
  std::vector<Span> lastTentative;
};

Outcome run(const Tuning& tuning, const std::vector<std::pair<Values, Values>>& steps) {
  DiarizerTimeline timeline(oneSpeaker(tuning));
  Outcome outcome;
  for (const auto& [finalized, tentative] : steps) {
    const DiarizerTimelineUpdate update = timeline.addPredictions(finalized, tentative);
    for (const Span& s : spans(update.finalizedSegments)) outcome.finalized.push_back(s);
    outcome.lastTentative = spans(update.tentativeSegments);
  }
  return outcome;
}

TEST(TimelineSegmentDetectionTest, RunsBecomeSegmentsByThresholdsPadsAndMinimums) {
  struct Case {
    std::string name;
    Tuning tuning;
    std::vector<std::pair<Values, Values>> steps;
    Outcome expected;
  };
  const std::vector<Case> cases{
      {"a closed run is final once no run can bridge to it",
       {},
       {{{0.2f, 0.8f, 0.9f, 0.1f}, {}}},
       {{{1, 3}}, {}}},
      {"a run that may still be bridged stays pending and shows as tentative",
       {.minOff = 2},
       {{{0.2f, 0.8f, 0.9f, 0.1f}, {}}},
       {{}, {{1, 3}}}},
      {"the pending run becomes final once the block end passes the bridge",
       {.minOff = 2},
       {{{0.2f, 0.8f, 0.9f, 0.1f}, {}}, {{0.1f}, {}}, {{0.1f}, {}}},
       {{{1, 3}}, {}}},
      {"an open run is closed at the block end as tentative",
       {},
       {{{0.2f, 0.8f, 0.9f}, {}}},
       {{}, {{1, 3}}}},
      {"an open run continues in the next step",
       {},
       {{{0.2f, 0.8f, 0.9f}, {}}, {{0.7f, 0.1f}, {}}},
       {{{1, 4}}, {}}},
      {"a tentative block extends the open run without keeping it",
       {},
       {{{0.2f, 0.8f}, {0.9f, 0.9f, 0.2f, 0.9f}}},
       {{}, {{1, 4}, {5, 6}}}},
      {"onset is strict and offset inclusive",
       {},
       {{{0.5f, 0.6f, 0.5f, 0.4f}, {}}},
       {{{1, 3}}, {}}},
      {"a value between the thresholds ends a run and starts none",
       {.onset = 0.3f, .offset = 0.6f},
       {{{0.7f, 0.5f, 0.1f, 0.1f}, {}}},
       {{{0, 1}}, {}}},
      {"a run may restart the frame after it ended",
       {.onset = 0.3f, .offset = 0.6f},
       {{{0.7f, 0.5f, 0.7f, 0.1f}, {}}},
       {{{0, 1}, {2, 3}}, {}}},
      {"a gap within minFramesOff is bridged",
       {.minOff = 1},
       {{{0.9f, 0.9f, 0.9f, 0.1f, 0.9f, 0.1f, 0.1f, 0.1f}, {}}},
       {{{0, 5}}, {}}},
      {"without minFramesOff the gap splits the segment",
       {},
       {{{0.9f, 0.9f, 0.9f, 0.1f, 0.9f, 0.1f, 0.1f, 0.1f}, {}}},
       {{{0, 3}, {4, 5}}, {}}},
      {"a run shorter than minFramesOn is dropped",
       {.minOn = 3},
       {{{0.9f, 0.9f, 0.1f, 0.9f, 0.9f, 0.9f, 0.1f, 0.1f}, {}}},
       {{{3, 6}}, {}}},
      {"a dropped run leaves the segment it reopened pending and unchanged",
       {.minOn = 3, .minOff = 2},
       {{{0.9f, 0.9f, 0.9f, 0.1f, 0.9f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f}, {}}},
       {{{0, 3}}, {}}},
      {"pads widen the segment on both sides",
       {.onsetPad = 2, .offsetPad = 2},
       {{{0.9f, 0.9f, 0.9f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f}, {}}},
       {{{-2, 5}}, {}}},
      {"an empty tentative pass still reports the open run at the cursor",
       {},
       {{{0.9f, 0.9f}, {}}, {{}, {}}},
       {{}, {{0, 2}}}},
      {"values that are not numbers end runs and never start them",
       {},
       {{{0.9f, NAN, NAN, 0.9f, 0.1f}, {}}},
       {{{0, 1}, {3, 4}}, {}}},
  };
  for (const Case& c : cases) {
    const Outcome outcome = run(c.tuning, c.steps);
    EXPECT_EQ(outcome.finalized, c.expected.finalized) << c.name;
    EXPECT_EQ(outcome.lastTentative, c.expected.lastTentative) << c.name;
  }
}

TEST(TimelineSegmentDetectionTest, ActivityIsTheMeanOverAcceptedRunFrames) {
  DiarizerTimeline timeline(oneSpeaker({.minOff = 2}));
  const DiarizerTimelineUpdate update =
      timeline.addPredictions(Values{0.8f, 0.9f, 0.1f, 0.6f, 0.1f, 0.1f, 0.1f, 0.1f}, {});
  ASSERT_EQ(update.finalizedSegments.size(), 1u);
  EXPECT_EQ(update.finalizedSegments[0].startFrame, 0);
  EXPECT_EQ(update.finalizedSegments[0].endFrame, 4);
  EXPECT_NEAR(update.finalizedSegments[0].activity, (0.8f + 0.9f + 0.6f) / 3, 1e-6);
  EXPECT_TRUE(update.finalizedSegments[0].isFinalized);
  EXPECT_EQ(update.finalizedSegments[0].frameDurationSeconds, 0.08f);
}

TEST(TimelineSegmentDetectionTest, LogitsAverageTheClampedLogOdds) {
  DiarizerTimelineConfig config = oneSpeaker({.onset = -5.0f, .offset = -5.0f});
  config.activityType = DiarizerActivityType::logits;
  struct Case {
    float value;
    float expected;
  };
  for (const Case& c : std::vector<Case>{{0.75f, std::log(3.0f)},
                                         {1.0f, std::log(0.999999f / (1.0f - 0.999999f))},
                                         {0.0f, std::log(1e-6f / (1.0f - 1e-6f))},
                                         {-3.0f, std::log(1e-6f / (1.0f - 1e-6f))}}) {
    DiarizerTimeline timeline(config);
    const DiarizerTimelineUpdate update = timeline.addPredictions(Values{c.value}, {});
    ASSERT_EQ(update.tentativeSegments.size(), 1u) << c.value;
    EXPECT_FLOAT_EQ(update.tentativeSegments[0].activity, c.expected) << c.value;
    EXPECT_TRUE(std::isfinite(update.tentativeSegments[0].activity));
  }
}

TEST(TimelineSegmentDetectionTest, WithoutStoringSegmentsOnlyTheUpdateCarriesThem) {
  DiarizerTimelineConfig config = DiarizerTimelineConfig::defaultConfig(2, 0.08f);
  config.storeSegments = false;
  DiarizerTimeline timeline(config);
  const DiarizerTimelineUpdate update =
      timeline.addPredictions(Values{0.9f, 0.1f, 0.1f, 0.9f, 0.1f, 0.1f}, Values{0.9f, 0.9f});
  EXPECT_EQ(update.finalizedSegments.size(), 2u);
  EXPECT_EQ(update.tentativeSegments.size(), 2u);
  EXPECT_TRUE(timeline.speakers().empty());
  EXPECT_FALSE(timeline.hasSegments());
}

TEST(TimelineSegmentDetectionTest, SegmentsAreGroupedBySlotAndStoredWithTheirSpeaker) {
  DiarizerTimeline timeline(DiarizerTimelineConfig::defaultConfig(3, 0.08f));
  // Frames of three slots: slot 2 speaks first, slot 0 later, slot 1 never.
  const DiarizerTimelineUpdate update =
      timeline.addPredictions(Values{0.1f, 0.1f, 0.9f, 0.9f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f}, {});
  ASSERT_EQ(update.finalizedSegments.size(), 2u);
  EXPECT_EQ(update.finalizedSegments[0].speakerIndex, 0);
  EXPECT_EQ(update.finalizedSegments[1].speakerIndex, 2);
  const DiarizerTimeline::SpeakerMap speakers = timeline.speakers();
  ASSERT_EQ(speakers.size(), 2u);
  EXPECT_EQ(speakers.at(0)->index(), 0);
  EXPECT_EQ(speakers.at(2)->finalizedSegments(),
            std::vector<DiarizerSegment>{update.finalizedSegments[1]});
  EXPECT_EQ(speakers.at(2)->name(), std::nullopt);
}

}  // namespace timeline_segment_detection_test
}  // namespace corvane
