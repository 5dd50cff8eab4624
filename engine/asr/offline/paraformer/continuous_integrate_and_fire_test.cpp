#include "engine/asr/offline/paraformer/continuous_integrate_and_fire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace corvane {
namespace continuous_integrate_and_fire_test {

using Frames = std::vector<std::vector<float>>;

// Frame i is [i + 1, 10 (i + 1)], so every fired embedding shows its frame weights.
Frames cifFrames(std::size_t count) {
  Frames frames;
  for (std::size_t i = 0; i < count; ++i) {
    frames.push_back({static_cast<float>(i + 1), 10.0f * static_cast<float>(i + 1)});
  }
  return frames;
}

TEST(ContinuousIntegrateAndFireTest, FiresOneEmbeddingPerUnitOfWeight) {
  struct Case {
    std::string name;
    std::vector<float> alphas;
    Frames fired;
  };
  const std::vector<Case> cases{
      {"no frames", {}, {}},
      {"the tail completes one frame", {0.6f}, {{0.6f, 6.0f}}},
      {"exactly one unit, no tail", {0.5f, 0.5f}, {{1.5f, 15.0f}}},
      {"three below one, the tail fires", {0.3f, 0.3f, 0.3f}, {{1.8f, 18.0f}}},
      {"a heavy frame fires twice", {2.5f, 0.0f}, {{1.0f, 10.0f}, {0.5f, 5.0f}}},
  };
  for (const Case& c : cases) {
    const Frames frames = cifFrames(c.alphas.size());
    const CifEmbeddings fired = cifIntegrateAndFire(frames, c.alphas);
    ASSERT_EQ(fired.size(), c.fired.size()) << c.name;
    for (std::size_t k = 0; k < fired.size(); ++k) {
      ASSERT_EQ(fired[k].size(), 2u) << c.name;
      EXPECT_NEAR(fired[k][0], c.fired[k][0], 1e-5f) << c.name << " " << k;
      EXPECT_NEAR(fired[k][1], c.fired[k][1], 1e-4f) << c.name << " " << k;
    }
  }
}

TEST(ContinuousIntegrateAndFireTest, NarrowFramesAndNaNWeights) {
  const Frames empty(2);
  const CifEmbeddings fired = cifIntegrateAndFire(empty, std::vector<float>{1.0f, 1.0f});
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_TRUE(fired[0].empty());
  // A NaN sum is not below the threshold: it fires.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(cifIntegrateAndFire(cifFrames(1), std::vector<float>{nan}).size(), 2u);
}

TEST(ContinuousIntegrateAndFireTest, FirePositionsTakeOneUnitPerFire) {
  EXPECT_EQ(cifFirePositions(std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}, 1.0f),
            (std::vector<int>{1, 3}));
  EXPECT_EQ(cifFirePositions(std::vector<float>{0.9999f}, 0.9999f), std::vector<int>{0});
  EXPECT_EQ(cifFirePositions(std::vector<float>{2.5f, 0.0f, 0.0f}, 1.0f), (std::vector<int>{0, 1}));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(cifFirePositions(std::vector<float>{nan, 1.0f}, 1.0f).empty());
}

}  // namespace continuous_integrate_and_fire_test
}  // namespace corvane
