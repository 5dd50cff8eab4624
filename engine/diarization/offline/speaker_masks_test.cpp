#include "engine/diarization/offline/speaker_masks.h"

#include <gtest/gtest.h>

#include "engine/foundation/ane_memory_optimizer.h"

namespace corvane::speaker_masks_test {
namespace {

using Frames = std::vector<std::vector<float>>;

Frames framesOf(std::size_t n, std::vector<float> row) { return Frames(n, std::move(row)); }

std::vector<std::int64_t> keptSpeakers(const std::vector<KeptSpeakerMask>& kept) {
  std::vector<std::int64_t> speakers;
  for (const auto& mask : kept) speakers.push_back(mask.speakerIndex);
  return speakers;
}

TEST(SpeakerMasksTest, KeepsSpeakersWithEnoughCleanSpeech) {
  Frames overlap = framesOf(100, {1.0f, 0.0f, 0.0f});
  for (std::size_t f = 0; f < 60; ++f) overlap[f][1] = 1.0f;  // speaker 1 only ever overlaps
  Frames threshold = framesOf(589, {0.0f, 0.0f, 0.0f});
  for (std::size_t f = 0; f < 117; ++f) threshold[f][0] = 1.0f;
  for (std::size_t f = 0; f < 118; ++f) threshold[f + 200][1] = 1.0f;
  struct Case {
    const char* name;
    Frames weights;
    bool excludeOverlap;
    double minSeconds;
    std::vector<std::int64_t> kept;
    std::int64_t empty;
    std::int64_t fallback;
  };
  const Case cases[] = {
      {"one speaker throughout", framesOf(100, {1.0f, 0.0f, 0.0f}), true, 1.0, {0}, 2, 0},
      {"overlap left out", overlap, true, 1.0, {0}, 2, 0},
      {"overlap kept", overlap, false, 1.0, {0, 1}, 1, 0},
      {"a fifth of 589 frames", threshold, false, 0.0, {1}, 2, 0},
      {"fallback to the whole mask", framesOf(100, {1.0f, 0.0f, 0.0f}), false, 200.0, {0}, 2, 1},
      {"weights of exactly 0.001", framesOf(100, {0.001f, 0.0f, 0.0f}), true, 0.0, {}, 3, 0},
      {"no frames", Frames{}, true, 1.0, {}, 0, 0},
      {"no speakers", framesOf(10, {}), true, 1.0, {}, 0, 0},
  };
  for (const Case& c : cases) {
    ANEMemoryOptimizer pool;
    SpeakerMaskCounters counters;
    const auto kept =
        keptSpeakerMasks(c.weights, 0.1, {c.excludeOverlap, c.minSeconds, 589}, pool, counters);
    EXPECT_EQ(keptSpeakers(kept), c.kept) << c.name;
    EXPECT_EQ(counters.emptyMasks, c.empty) << c.name;
    EXPECT_EQ(counters.fallbackMasks, c.fallback) << c.name;
  }
}

TEST(SpeakerMasksTest, LocatesTheActiveSpanAndResamplesToTheModelsFrames) {
  Frames weights = framesOf(200, {0.0f, 0.0f});
  for (std::size_t f = 20; f < 180; ++f) weights[f][0] = 1.0f;
  ANEMemoryOptimizer pool;
  SpeakerMaskCounters counters;
  const auto kept = keptSpeakerMasks(weights, 0.05, {true, 1.0, 589}, pool, counters);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].firstFrame, 20);
  EXPECT_EQ(kept[0].lastFrame, 179);
  EXPECT_EQ(kept[0].activeSum, 160.0f);
  EXPECT_EQ(kept[0].resampled.size(), 589u);
  EXPECT_EQ(counters.evaluations, 2);
}

TEST(SpeakerMasksTest, AFrameShorterThanTheFirstReadsZerosForTheSpeakersItLacks) {
  Frames weights = framesOf(100, {1.0f, 1.0f});
  for (std::size_t f = 50; f < 100; ++f) weights[f] = {1.0f};
  ANEMemoryOptimizer pool;
  SpeakerMaskCounters counters;
  const auto kept = keptSpeakerMasks(weights, 0.1, {false, 0.0, 100}, pool, counters);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[1].activeSum, 50.0f);
  EXPECT_EQ(kept[1].lastFrame, 49);
}

}  // namespace
}  // namespace corvane::speaker_masks_test
