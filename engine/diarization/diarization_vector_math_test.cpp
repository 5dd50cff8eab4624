#include "engine/diarization/diarization_vector_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/diarization/audio_validation.h"

namespace corvane {
namespace diarization_vector_math_test {

TEST(DiarizationVectorMath, L2NormalizeScalesToUnitLengthAndLeavesZerosAlone) {
  const std::vector<float> threeFour = l2Normalize(std::vector<float>{3, 4});
  ASSERT_EQ(threeFour.size(), 2u);
  EXPECT_FLOAT_EQ(threeFour[0], 0.6f);
  EXPECT_FLOAT_EQ(threeFour[1], 0.8f);
  EXPECT_TRUE(l2Normalize(std::vector<float>{}).empty());
  EXPECT_EQ(l2Normalize(std::vector<float>{0, 0, 0}), (std::vector<float>{0, 0, 0}));
}

TEST(DiarizationVectorMath, LogSumExpIsStable) {
  EXPECT_FLOAT_EQ(logSumExp(std::vector<float>{0, 0}), std::log(2.0f));
  EXPECT_FLOAT_EQ(logSumExp(std::vector<float>{1000, 1000}), 1000.0f + std::log(2.0f));
  EXPECT_EQ(logSumExp(std::vector<float>{}), -std::numeric_limits<float>::infinity());
  const float minusInfinity = -std::numeric_limits<float>::infinity();
  EXPECT_EQ(logSumExp(std::vector<float>{minusInfinity, minusInfinity}), minusInfinity);
}

TEST(DiarizationVectorMath, BestCosineMatchRefusesWhatItCannotCompare) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::string name;
    std::vector<double> vector;
    std::vector<std::vector<double>> centroids;
    int index;  // −1: no match
  };
  const std::vector<Case> cases{
      {"ties go to the lower index", {1, 0}, {{2, 0}, {5, 0}}, 0},
      {"the nearest wins", {1, 1}, {{1, 0}, {1, 1.1}, {0, 1}}, 1},
      {"a centroid of another length", {1, 0}, {{1, 0}, {1, 0, 0}}, -1},
      {"a zero centroid anywhere", {1, 0}, {{1, 0}, {0, 0}}, -1},
      {"a zero vector", {0, 0}, {{1, 0}}, -1},
      {"a value that is not a number", {1, nan}, {{1, 0}}, -1},
      {"no centroids", {1, 0}, {}, -1},
      {"no vector", {}, {{1, 0}}, -1},
  };
  for (const Case& c : cases) {
    const auto match = bestCosineMatch(c.vector, c.centroids);
    if (c.index < 0) {
      EXPECT_FALSE(match) << c.name;
      continue;
    }
    ASSERT_TRUE(match) << c.name;
    EXPECT_EQ(match->index, static_cast<std::size_t>(c.index)) << c.name;
    EXPECT_EQ(match->cosines.size(), c.centroids.size()) << c.name;
  }
  const auto orthogonal =
      bestCosineMatch(std::vector<double>{1, 0}, std::vector<std::vector<double>>{{0, 3}, {-2, 0}});
  ASSERT_TRUE(orthogonal);
  EXPECT_DOUBLE_EQ(orthogonal->cosines[0], 0.0);
  EXPECT_DOUBLE_EQ(orthogonal->cosines[1], -1.0);
}

TEST(AudioValidationTest, ReportsEachIssueInOrder) {
  using Issues = std::vector<std::string>;
  const std::string tooShort = "Audio too short (minimum 1 second)";
  const std::string noData = "No audio data";
  const std::string tooQuiet = "Audio too quiet or silent";
  struct Case {
    std::string name;
    std::vector<float> samples;
    Issues issues;
  };
  const std::vector<Case> cases{
      {"nothing", {}, {tooShort, noData, tooQuiet}},
      {"loud but short", std::vector<float>(15999, 0.5f), {tooShort}},
      {"long but quiet", std::vector<float>(16000, 0.005f), {tooQuiet}},
      {"one loud second", std::vector<float>(16000, 0.5f), {}},
  };
  for (const Case& c : cases) {
    const AudioValidationResult result = AudioValidation::validateAudio(c.samples);
    EXPECT_EQ(result.issues, c.issues) << c.name;
    EXPECT_EQ(result.isValid, c.issues.empty()) << c.name;
    EXPECT_FLOAT_EQ(result.durationSeconds, static_cast<float>(c.samples.size()) / 16000.0f);
  }
  EXPECT_FLOAT_EQ(AudioValidation::rms(std::vector<float>{3, -4, 0, 0}), 2.5f);
  EXPECT_EQ(AudioValidation::rms(std::vector<float>{}), 0.0f);
}

TEST(AudioValidationTest, AnEmbeddingNeedsFiniteValuesAndANormAboveOneTenth) {
  EXPECT_FALSE(AudioValidation::validateEmbedding(std::vector<float>{}));
  EXPECT_FALSE(AudioValidation::validateEmbedding(std::vector<float>{0.1f}));
  EXPECT_TRUE(AudioValidation::validateEmbedding(std::vector<float>{0.1f, 0.01f}));
  EXPECT_FALSE(AudioValidation::validateEmbedding(
      std::vector<float>{1.0f, std::numeric_limits<float>::quiet_NaN()}));
  EXPECT_FALSE(AudioValidation::validateEmbedding(
      std::vector<float>{1.0f, std::numeric_limits<float>::infinity()}));
}

}  // namespace diarization_vector_math_test
}  // namespace corvane
