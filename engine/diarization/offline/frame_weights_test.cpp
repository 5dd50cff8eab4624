#include "engine/diarization/offline/frame_weights.h"

#include <gtest/gtest.h>

#include "engine/diarization/offline/testing/clustering_reference.h"
#include "platform/testing/temporary_folder.h"

namespace corvane::frame_weights_test {
namespace {

TEST(FrameWeightsTest, ResamplingMatchesNumpyInterp) {
  platform::testing::TemporaryFolder folder;
  for (const auto& [n, r] :
       std::vector<std::pair<int, int>>{{589, 589}, {200, 589}, {589, 200}, {7, 3}, {2, 4}}) {
    const auto reference = testing::clusteringReference(folder.path(), "interp", n + r,
                                                        {std::to_string(n), std::to_string(r)});
    const auto& source = reference.at("source").at(0);
    const std::vector<float> weights(source.begin(), source.end());
    const auto resampled = resampleFrameWeights(weights, r);
    const auto& expected = reference.at("resampled").at(0);
    ASSERT_EQ(resampled.size(), expected.size());
    for (std::size_t j = 0; j < expected.size(); ++j) {
      EXPECT_NEAR(resampled[j], expected[j], 2e-6) << n << " to " << r << " at " << j;
    }
  }
}

TEST(FrameWeightsTest, PlansMapEqualCountsOntoThemselvesAndClampTheEnds) {
  const auto same = makeFrameResamplingPlan(589, 589);
  EXPECT_EQ(same.lowerIndices[588], 588);
  EXPECT_EQ(same.upperIndices[588], 588);
  EXPECT_EQ(same.lowerWeights[100], 1.0f);
  EXPECT_EQ(same.maxIndex, 588);
  const auto wider = makeFrameResamplingPlan(2, 4);
  EXPECT_EQ(resampleFrameWeights(std::vector<float>{1.0f, 5.0f}, wider),
            (std::vector<float>{1.0f, 2.0f, 4.0f, 5.0f}));
  EXPECT_TRUE(resampleFrameWeights(std::vector<float>{}, wider).empty());
}

TEST(FrameWeightsTest, SilentFramesAreThoseWhoseSamplesAreAllZero) {
  std::vector<float> samples(1001, 0.0f);
  samples[1000] = 0.5f;
  EXPECT_EQ(silentFrameFlags(samples, 8),
            (std::vector<bool>{true, true, true, true, false, false, false, true}));
}

}  // namespace
}  // namespace corvane::frame_weights_test
