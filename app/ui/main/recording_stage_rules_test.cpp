#include "app/ui/main/recording_stage_rules.h"

#include <gtest/gtest.h>

namespace sayl {
namespace recording_stage_rules_test {

struct GlowCase {
  float rms;
  double opacity;
  double emberOpacity;
};

TEST(RecordingStageRules, TheGlowGrowsWithLoudnessBetweenMinusFortyAndMinusTwelveDecibels) {
  const GlowCase cases[] = {
      {0.0f, 0.12, 0.12},   {0.01f, 0.12, 0.12}, {0.005f, 0.12, 0.12},
      {0.1f, 0.345, 0.165}, {0.5f, 0.42, 0.18},  {1.0f, 0.42, 0.18},
  };
  for (const GlowCase& c : cases) {
    SCOPED_TRACE(c.rms);
    EXPECT_NEAR(stageGlowOpacity(c.rms, false), c.opacity, 1e-6);
    EXPECT_NEAR(stageGlowOpacity(c.rms, true), c.emberOpacity, 1e-6);
  }
}

TEST(RecordingStageRules, AChildSitsWithItsHeroAtTheCentreLineButInsideTheArea) {
  // Room to spare: the hero's centre at 46 % of the height.
  EXPECT_DOUBLE_EQ(stageChildTop(600, 200, 48, 0.46, 76), 228);
  // Little room: the floor is the room below, so the child sits flush with the bottom.
  EXPECT_DOUBLE_EQ(stageChildTop(150, 120, 48, 0.46, 76), 30);
  // Never nearer the top than the inset when there is room for it.
  EXPECT_DOUBLE_EQ(stageChildTop(300, 100, 120, 0.46, 76), 76);
  // Taller than the area: top-aligned.
  EXPECT_DOUBLE_EQ(stageChildTop(100, 300, 48, 0.46, 76), 0);
}

TEST(RecordingStageRules, TheDurationReadsMinutesSecondsAndTruncatedTenths) {
  const struct {
    double seconds;
    const char* main;
    const char* tenths;
  } cases[] = {{0, "00:00", ".0"},  {75.96, "01:15", ".9"},   {59.99, "00:59", ".9"},
               {60, "01:00", ".0"}, {3725.25, "62:05", ".2"}, {7500, "125:00", ".0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    const auto [main, tenths] = durationDisplayTexts(c.seconds);
    EXPECT_EQ(main, QString::fromLatin1(c.main));
    EXPECT_EQ(tenths, QString::fromLatin1(c.tenths));
  }
}

}  // namespace recording_stage_rules_test
}  // namespace sayl
