#include "app/ui/visualizer/visualizer_engine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sayl {
namespace visualizer_engine_test {

float linear(double db) { return static_cast<float>(std::pow(10.0, db / 20)); }

// Drives an engine the way a display does: redraws every 25 ms, a new meter frame on each.
struct Feed {
  VisualizerEngine engine{7};
  double date = 1000;
  std::uint64_t sequence = 0;

  void frame(double db, float share) {
    engine.advance(date, linear(db), linear(db), share, 0, ++sequence);
    date += 0.025;
  }
  void silence() {
    engine.advance(date, 0, 0, 0, 0, ++sequence);
    date += 0.025;
  }
  // Redraws without a new frame.
  void idle(double seconds) {
    for (double passed = 0; passed < seconds; passed += 0.025) {
      engine.advance(date, 0, 0, 0, 0, sequence);
      date += 0.025;
    }
  }
};

TEST(VisualizerEngine, TheFirstLoudSampleOpensTheGateAndSetsTheReference) {
  Feed feed;
  feed.frame(-40, 0.8f);
  const VisualizerEngine& engine = feed.engine;
  EXPECT_NEAR(engine.floorDB(), -53.9, 1e-4);
  EXPECT_TRUE(engine.gateIsOpen());
  EXPECT_NEAR(engine.reference(), -31.9, 1e-4);
  EXPECT_NEAR(engine.target(), 0.606, 0.0005);
  EXPECT_FLOAT_EQ(engine.instantDrive(), engine.target());
}

TEST(VisualizerEngine, ASteadyNoiseBedClosesTheGateAndLiftsTheFloor) {
  Feed feed;
  const VisualizerEngine& engine = feed.engine;
  feed.frame(-30, 0.2f);
  EXPECT_TRUE(engine.gateIsOpen());
  EXPECT_NEAR(engine.target(), 0.34, 0.015) << "focus gain 0.6 on a voiceless sound";
  for (int sample = 2; sample < 48; ++sample) {
    feed.frame(-30 + 2 * std::sin(sample), 0.2f);
    ASSERT_FALSE(engine.isBed()) << sample;
  }
  feed.frame(-30 + 2 * std::sin(48), 0.2f);
  EXPECT_TRUE(engine.isBed()) << "the bed shows once the ring of 48 is full";
  EXPECT_FALSE(engine.gateIsOpen());
  EXPECT_FLOAT_EQ(engine.target(), 0);
  for (int sample = 49; sample < 400; ++sample) {
    feed.frame(-30 + 2 * std::sin(sample), 0.2f);
    ASSERT_LE(engine.floorDB(), -30);
    ASSERT_FALSE(engine.gateIsOpen()) << sample;
  }
  EXPECT_GT(engine.floorDB(), -34.5) << "close to 2 dB below the quietest recent level";
  // The reference is held up by the floor: at least 22 dB above it, and only as far above as
  // the floor's highest point.
  EXPECT_GE(engine.reference(), engine.floorDB() + 22 - 1e-4);
  EXPECT_NEAR(engine.reference(), engine.floorDB() + 22, 0.5);
}

TEST(VisualizerEngine, AFastFallCapsTheDriveFromItsSecondSample) {
  Feed feed;
  for (int sample = 0; sample < 10; ++sample) feed.frame(-22, 0.8f);
  float previous = feed.engine.target();
  ASSERT_GT(previous, 0.5f);
  // 2 dB per 25 ms is 80 dB per second, well past the 28 dB per second of a release.
  for (int step = 1; step <= 5; ++step) {
    feed.frame(-22 - 2 * step, 0.8f);
    if (step >= 2) {
      EXPECT_LE(feed.engine.target(), 0.55f * previous + 1e-6f) << step;
    }
    previous = feed.engine.target();
  }
}

TEST(VisualizerEngine, OnsetsKeepACooldownAnEightLimitAndExpire) {
  Feed feed;
  const VisualizerEngine& engine = feed.engine;
  // A syllable every 0.2 s: a loud frame after silence.
  for (int syllable = 0; syllable < 9; ++syllable) {
    feed.frame(-25, 0.8f);
    feed.silence();
    feed.idle(0.15);
  }
  ASSERT_EQ(engine.onsets().size(), 8u);
  EXPECT_EQ(engine.onsets().front().index, 1) << "the ninth onset removed the oldest";
  EXPECT_EQ(engine.onsets().back().index, 8);

  // 0.1 s after the last onset another rise is refused.
  VisualizerEngine::Fields none;
  Feed quick;
  quick.frame(-25, 0.8f);
  quick.silence();
  quick.idle(0.05);
  quick.frame(-25, 0.8f);
  EXPECT_EQ(quick.engine.onsets().size(), 1u);

  feed.idle(1.9);
  EXPECT_TRUE(engine.onsets().empty());
}

TEST(VisualizerEngine, FramesWithoutSequenceAreFreshOnlyWhenTheyChange) {
  VisualizerEngine engine(3);
  for (int redraw = 0; redraw < 20; ++redraw) {
    engine.advance(redraw * 0.02, 0.05f, 0.06f, 0.7f, 0, 0);
  }
  EXPECT_EQ(engine.levelStats().samples, 1);
  engine.advance(0.5, 0.05f, 0.07f, 0.7f, 0, 0);
  EXPECT_EQ(engine.levelStats().samples, 2);
}

TEST(VisualizerEngine, StatisticsAreEmittedOnceAfterAQuietSpellOfFortySamples) {
  for (const int counted : {39, 40}) {
    Feed feed;
    for (int sample = 0; sample < counted; ++sample) feed.frame(-28, 0.8f);
    feed.idle(1.15);
    EXPECT_FALSE(feed.engine.takeLevelStatisticsIfQuiet(VisualizerStyle::bars)) << counted;
    feed.idle(0.1);
    const auto fields = feed.engine.takeLevelStatisticsIfQuiet(VisualizerStyle::bars);
    EXPECT_EQ(fields.has_value(), counted == 40) << counted;
    if (fields) {
      EXPECT_EQ(fields->at("samples"), "40");
      EXPECT_EQ(fields->at("style"), "bars");
      EXPECT_EQ(fields->at("db_p50"), "-28");
      EXPECT_EQ(fields->at("open_fraction"), "1.00");
      EXPECT_EQ(fields->size(), 14u);
      EXPECT_EQ(feed.engine.levelStats().samples, 0);
      feed.idle(0.1);
      EXPECT_FALSE(feed.engine.takeLevelStatisticsIfQuiet(VisualizerStyle::bars));
    }
  }
}

TEST(VisualizerEngine, AClosedGateReportsNoDrivePercentiles) {
  Feed feed;
  for (int sample = 0; sample < 45; ++sample) feed.frame(-60, 0.8f);
  const auto fields = feed.engine.levelStatisticsLine(VisualizerStyle::tide);
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->at("open_fraction"), "0.00");
  EXPECT_EQ(fields->at("level_p50"), "-");
  EXPECT_EQ(fields->at("level_p90"), "-");
  EXPECT_EQ(fields->at("share_p50"), "-");
  EXPECT_EQ(fields->at("level_above_095"), "0.000");
  EXPECT_EQ(fields->at("db_p10"), "-60");
  EXPECT_EQ(fields->at("floor"), "-60.0");
  EXPECT_EQ(feed.engine.levelStats().samples, 45) << "a line alone clears nothing";
}

TEST(VisualizerEngine, DigitalSilenceZeroesTheDriveAndTeachesNothing) {
  Feed feed;
  feed.frame(-40, 0.8f);
  const float floor = feed.engine.floorDB();
  feed.silence();
  EXPECT_FLOAT_EQ(feed.engine.target(), 0);
  EXPECT_FLOAT_EQ(feed.engine.floorDB(), floor);
  EXPECT_EQ(feed.engine.levelStats().samples, 1);
}

TEST(VisualizerEngine, ColumnsScrollEighteenTimesASecondWithTheirPeak) {
  Feed feed;
  feed.engine.prepare(VisualizerStyle::bars);
  feed.engine.sizeHistory(26);
  for (int sample = 0; sample < 40; ++sample) feed.frame(-22, 0.8f);  // one second
  const std::vector<float>& history = feed.engine.history();
  ASSERT_EQ(history.size(), 26u);
  int filled = 0;
  for (float column : history) filled += column > 0 ? 1 : 0;
  EXPECT_GE(filled, 17);
  EXPECT_LE(filled, 18);
  for (float column : history) EXPECT_LE(column, 1.0f);

  feed.engine.prepare(VisualizerStyle::tide);
  EXPECT_TRUE(feed.engine.history().empty());
  feed.engine.prepare(VisualizerStyle::bars);
  feed.engine.sizeHistory(26);
  EXPECT_EQ(feed.engine.history(), std::vector<float>(26, 0.0f));
}

TEST(VisualizerEngine, OnsetUniformsPerStyle) {
  Feed feed;
  feed.frame(-25, 0.8f);
  ASSERT_EQ(feed.engine.onsets().size(), 1u);
  const double birth = feed.engine.onsets().front().birth;
  const std::vector<float> ember = feed.engine.onsetUniforms(VisualizerStyle::ember, birth + 0.5);
  ASSERT_EQ(ember.size(), 6u);
  EXPECT_FLOAT_EQ(ember[2], 0.24f) << "onset 0 sits at the left of the middle";
  EXPECT_NEAR(ember[3], 0.3 * 0.26 + 0.38, 1e-6);
  EXPECT_NEAR(ember[4], 0.5, 1e-6);
  const std::vector<float> lumen = feed.engine.onsetUniforms(VisualizerStyle::lumen, birth + 0.5);
  ASSERT_EQ(lumen.size(), 3u);
  EXPECT_NEAR(lumen[0], 0.92 - 0.84 * (0.5 / 1.5), 1e-6);
  EXPECT_TRUE(feed.engine.onsetUniforms(VisualizerStyle::lumen, birth + 1.0).empty());
  EXPECT_TRUE(feed.engine.onsetUniforms(VisualizerStyle::tide, birth + 0.5).empty());
  EXPECT_EQ(feed.engine.onsetUniforms(VisualizerStyle::ember, birth + 1.61).size(), 2u);
}

TEST(LevelStats, PercentilesCountRanksAcrossBins) {
  LevelStats stats;
  EXPECT_FALSE(binPercentile(stats.dbBins, 0.5));
  for (int i = 0; i < 10; ++i) stats.record(true, -30 - i, i / 10.0f, 0.5f);
  stats.record(false, -150, 0, 0);
  EXPECT_EQ(stats.samples, 11);
  EXPECT_EQ(stats.openSamples, 10);
  EXPECT_EQ(stats.dbBins[0], 1) << "below -100 dB counts in the first bin";
  EXPECT_EQ(binPercentile(stats.driveBins, 0.0), 0);
  EXPECT_EQ(binPercentile(stats.driveBins, 0.5), 50) << "rank round(4.5) = 5";
  EXPECT_EQ(binPercentile(stats.driveBins, 1.0), 90);
}

}  // namespace visualizer_engine_test
}  // namespace sayl
