#include "engine/diarization/diarizer_segment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace corvane {
namespace diarizer_segment_test {

DiarizerSegment segment(std::int64_t slot, std::int64_t start, std::int64_t end,
                        float activity = 0.5f) {
  return DiarizerSegment(slot, start, end, false, 0.08f, activity);
}

TEST(DiarizerSegmentTest, EqualityAndOrderLookOnlyAtFramesAndSlot) {
  const DiarizerSegment a(1, 5, 9, false, 0.08f, 0.2f);
  const DiarizerSegment b(1, 5, 9, true, 0.5f, 0.9f);
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a < b);
  EXPECT_TRUE(a <= b);
  EXPECT_LT(segment(0, 5, 9), segment(1, 5, 9));
  EXPECT_LT(segment(3, 4, 20), segment(0, 5, 9));
  EXPECT_LT(segment(3, 5, 8), segment(0, 5, 9));
  EXPECT_GE(segment(1, 5, 9), segment(0, 5, 9));
}

TEST(DiarizerSegmentTest, TouchingSegmentsOverlap) {
  EXPECT_TRUE(segment(0, 0, 10).overlaps(segment(0, 10, 20)));
  EXPECT_TRUE(segment(0, 10, 20).overlaps(segment(0, 0, 10)));
  EXPECT_FALSE(segment(0, 0, 10).overlaps(segment(0, 11, 20)));
}

TEST(DiarizerSegmentTest, MergeWeighsActivityByFramesAndCoversBoth) {
  DiarizerSegment merged = segment(2, 0, 10, 0.5f);
  const platform::Uuid id = merged.id;
  merged.merge(segment(2, 20, 30, 1.0f));
  EXPECT_EQ(merged.startFrame, 0);
  EXPECT_EQ(merged.endFrame, 30);
  EXPECT_FLOAT_EQ(merged.activity, 0.75f);
  EXPECT_EQ(merged.id, id);

  DiarizerSegment empty = segment(0, 4, 4, 0.9f);
  empty.merge(segment(0, 6, 6, 0.7f));
  EXPECT_EQ(empty.activity, 0.0f);
  EXPECT_EQ(empty.startFrame, 4);
  EXPECT_EQ(empty.endFrame, 6);

  DiarizerSegment extended = segment(0, 4, 8);
  extended.extendEnd(6);
  extended.extendStart(5);
  EXPECT_EQ(extended, segment(0, 4, 8));
  extended.extendEnd(12);
  extended.extendStart(-2);
  EXPECT_EQ(extended, segment(0, -2, 12));
}

TEST(DiarizerSegmentTest, TimesAndLabelComeFromFrames) {
  const DiarizerSegment s(0, 2, 7, true, 0.5f, 0.0f);
  EXPECT_EQ(s.frameCount(), 5);
  EXPECT_FLOAT_EQ(s.duration(), 2.5f);
  EXPECT_FLOAT_EQ(s.startTime(), 1.0f);
  EXPECT_FLOAT_EQ(s.endTime(), 3.5f);
  EXPECT_EQ(s.speakerLabel(), "Speaker 0");
  EXPECT_EQ(segment(12, 0, 1).speakerLabel(), "Speaker 12");
}

TEST(DiarizerSegmentTest, TimesRoundHalfAwayFromZero) {
  const DiarizerSegment s = DiarizerSegment::fromSeconds(1, -1.25f, 1.25f, true, 0.5f, 0.3f);
  EXPECT_EQ(s.startFrame, -3);
  EXPECT_EQ(s.endFrame, 3);
  EXPECT_TRUE(s.isFinalized);
  EXPECT_EQ(framesFromSeconds(0.12f, 0.08f), 2);
  EXPECT_EQ(framesFromSeconds(0.1f, 0.08f), 1);
}

TEST(DiarizerSegmentTest, TimesWithoutAFrameIndexAreRefused) {
  const float infinity = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float seconds;
    float frameDuration;
  };
  for (const Case& c : std::vector<Case>{{1.0f, 0.0f},
                                         {nan, 0.08f},
                                         {infinity, 0.08f},
                                         {1.0f, nan},
                                         {1e30f, 1e-10f},
                                         {-1e30f, 1e-10f}}) {
    EXPECT_THROW(framesFromSeconds(c.seconds, c.frameDuration), std::invalid_argument)
        << c.seconds << " s at " << c.frameDuration;
    EXPECT_THROW(DiarizerSegment::fromSeconds(0, 0.0f, c.seconds, false, c.frameDuration, 0.0f),
                 std::invalid_argument);
  }
}

}  // namespace diarizer_segment_test
}  // namespace corvane
