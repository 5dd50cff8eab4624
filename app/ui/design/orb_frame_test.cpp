#include "app/ui/design/orb_frame.h"

#include <gtest/gtest.h>

namespace sayl {
namespace orb_frame_test {

OrbFrame frameAt(double t, std::optional<double> pulseAt, std::optional<double> touchedAt = {},
                 bool writing = false) {
  return orbFrame(OrbFrameInputs{.time = t,
                                 .diameter = 128,
                                 .pulseAt = pulseAt,
                                 .touchedAt = touchedAt,
                                 .writing = writing,
                                 .dark = true});
}

TEST(OrbFrame, APressRippleStartsSmallAndClearPeaksAfterAQuarterSecondAndEndsAfterTwo) {
  const OrbRingFrame start = frameAt(100, 100).rings[2];
  EXPECT_TRUE(start.visible);
  EXPECT_DOUBLE_EQ(start.scale, 1);
  EXPECT_DOUBLE_EQ(start.opacity, 0);
  EXPECT_NEAR(frameAt(100.24, 100).rings[2].opacity, 1, 1e-9);
  EXPECT_TRUE(frameAt(101.99, 100).rings[2].visible);
  EXPECT_FALSE(frameAt(102.0, 100).rings[2].visible);
}

TEST(OrbFrame, TheOwnersPressWinsOverTheOrbsOwnTouch) {
  const OrbFrame both = frameAt(100.5, 100.0, 100.4);
  const OrbFrame pressOnly = frameAt(100.5, 100.0);
  EXPECT_EQ(both.rings[2], pressOnly.rings[2]);
  EXPECT_EQ(both.line, pressOnly.line);
}

TEST(OrbFrame, ThePressLiftsTheVoiceLineAndTheLiftSnapsOffAfterThreeSeconds) {
  const double side = 128;
  const double calm = frameAt(100, std::nullopt).line.amplitude;
  EXPECT_NEAR(frameAt(100, 100).line.amplitude - calm, 0.12 * side, 1e-9);
  EXPECT_NEAR(frameAt(100, 100).line.brightness, 1.0, 1e-12);
  EXPECT_GT(frameAt(102.99, 100).line.brightness, 0.85);
  EXPECT_DOUBLE_EQ(frameAt(103, 100).line.brightness, 0.85);
}

TEST(OrbFrame, AStampFromBeforeTheHourlyWrapLiesInTheFutureAndShowsNothing) {
  const OrbFrame frame = frameAt(0.3, 3599.9);
  EXPECT_FALSE(frame.rings[2].visible);
  EXPECT_DOUBLE_EQ(frame.line.brightness, 0.85);
  // Just after the wrap the trailing ring has not started yet.
  EXPECT_FALSE(frame.rings[1].visible);
  EXPECT_TRUE(frame.rings[0].visible);
}

TEST(OrbFrame, WritingHidesTheRingsAndStillsTheLineWhileTheSkinMoves) {
  const OrbFrame writing = frameAt(50, 49.9, std::nullopt, true);
  for (const OrbRingFrame& ring : writing.rings) EXPECT_DOUBLE_EQ(ring.opacity, 0);
  EXPECT_EQ(writing.line, (OrbLineFrame{0.6, 0, 0.026 * 128, 1.0}));
  EXPECT_NE(frameAt(51, std::nullopt, std::nullopt, true).meshPoints, writing.meshPoints);
}

TEST(OrbFrame, TheLineIsNeverThinnerThanOneAndAHalfPoints) {
  OrbFrameInputs inputs;
  inputs.diameter = 20;
  const OrbFrame small = orbFrame(inputs);
  EXPECT_DOUBLE_EQ(small.line.lineWidth, 1.5);
}

TEST(OrbFrame, TheSkinStepsThroughThePaletteEveryFourSeconds) {
  // At a whole step the first mesh point shows the palette colour of that step exactly.
  const OrbFrame frame = frameAt(8, std::nullopt);
  EXPECT_NEAR(frame.meshColors[0].red, SrgbColor::fromRgb24(0xEC4899).red, 1e-6);
  EXPECT_NEAR(frame.meshColors[8].blue, SrgbColor::fromRgb24(0xA78BFA).blue, 1e-6);
}

TEST(OrbFrame, TheTiltTurnsAboutTheAxisAcrossThePointer) {
  EXPECT_DOUBLE_EQ(orbTiltRotation(0, 0).angle, 0);
  EXPECT_DOUBLE_EQ(orbTiltRotation(0, 0).axisX, 1);
  EXPECT_NEAR(orbTiltRotation(60, 60).angle, 14.142, 1e-3);
  EXPECT_LT(orbTiltRotation(60, 60).axisX, 0);
}

}  // namespace orb_frame_test
}  // namespace sayl
