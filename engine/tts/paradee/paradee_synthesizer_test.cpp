#include "engine/tts/paradee/paradee_synthesizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

#include "engine/tts/paradee/paradee_error.h"
#include "engine/tts/paradee/paradee_noise.h"
#include "engine/tts/paradee/testing/paradee_scripted_models.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace paradee_synthesizer_test {

using paradee_testing::ScriptedParadeeModels;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();

class ParadeeSynthesizerTest : public ::testing::Test {
 protected:
  std::vector<float> synthesize(const std::vector<std::int32_t>& ids, std::uint64_t seed = 7,
                                float speed = 1.0F) {
    return ParadeeSynthesizer::synthesizeChunk(ids, seed, *models_.textModel(),
                                               *models_.acousticModel(), speed);
  }

  // The error a call throws; fails the test when it throws none.
  template <typename Call>
  static ParadeeError errorOf(Call call) {
    try {
      call();
    } catch (const ParadeeError& error) {
      return error;
    }
    ADD_FAILURE() << "no ParadeeError";
    return ParadeeError::notInitialized();
  }

  platform::testing::TemporaryFolder folder_;
  ScriptedParadeeModels models_{folder_.path()};
};

TEST_F(ParadeeSynthesizerTest, DurationsExpandTheFeatureColumnsFrameByFrame) {
  models_.setDurations([](const std::vector<std::int32_t>&) {
    return std::vector<float>{1.0F, 3.0F, 2.0F};
  });
  const std::vector<float> audio = synthesize({0, 5, 0});
  ASSERT_EQ(audio.size(), 6u * 600u);
  const auto inputs = models_.lastAcousticInputs();
  EXPECT_EQ(inputs.enShape, (std::vector<std::int64_t>{1, 224, 6}));
  // Row 0 and row 223 of "en": token 0 once, token 5 three times, token 0 twice.
  for (const std::int64_t row : {0, 223}) {
    const float offset = static_cast<float>(row) / 1000;
    const std::vector<float> expected{offset, 5 + offset, 5 + offset, 5 + offset, offset, offset};
    EXPECT_EQ(std::vector<float>(inputs.en.begin() + row * 6, inputs.en.begin() + row * 6 + 6),
              expected);
  }
  EXPECT_EQ(inputs.asr.size(), 512u * 6u);
  EXPECT_FLOAT_EQ(inputs.asr[511 * 6 + 2], -5.511F);
  // The acoustic model's output comes back as it is: here, the noise it was given.
  EXPECT_EQ(audio, inputs.noise);
}

TEST_F(ParadeeSynthesizerTest, TheFramesOfADurationAreItsQuotientByTheSpeedRoundedHalfToEven) {
  const struct {
    std::vector<float> durations;
    float speed;
    std::vector<std::int64_t> frames;
  } cases[] = {
      {{0.0F, 1.0F, 1.4F, 1.5F, 2.5F, 3.5F}, 1.0F, {1, 1, 1, 2, 2, 4}},
      {{-3.0F, 0.4F, 7.0F}, 1.0F, {1, 1, 7}},
      // Speed 2 halves every duration before it is rounded.
      {{1.0F, 3.0F, 5.0F, 8.0F, 2.0F}, 2.0F, {1, 2, 2, 4, 1}},
      {{4.0F}, 0.5F, {8}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParadeeSynthesizer::framesFromDurations(c.durations, c.speed), c.frames);
  }
}

TEST_F(ParadeeSynthesizerTest, ATotalOfFourThousandFramesIsTheLimit) {
  float last = 3998.0F;
  models_.setDurations([&last](const std::vector<std::int32_t>&) {
    return std::vector<float>{1.0F, 0.0F, last};
  });
  EXPECT_EQ(synthesize({0, 1, 0}).size(), 2'400'000u);
  last = 3999.0F;
  const ParadeeError error = errorOf([&] { synthesize({0, 1, 0}); });
  EXPECT_EQ(error.kind(), ParadeeErrorKind::durationOverflow);
  EXPECT_EQ(error.frames(), 4001);
  EXPECT_EQ(error.maxFrames(), 4000);
  EXPECT_EQ(models_.acousticPredictions(), 1);
}

// A duration that is not a number, or too large for a 64-bit frame count, once went through an
// undefined float-to-integer conversion. Non-finite values fail the prediction; finite ones that
// are too large, alone or summed, are a total past the limit.
TEST_F(ParadeeSynthesizerTest, NonFiniteOrOverflowingDurationsAreRefused) {
  const struct {
    std::vector<float> durations;
    float speed;
    ParadeeErrorKind kind;
    std::int64_t frames;
  } cases[] = {
      {{1.0F, kNaN, 1.0F}, 1.0F, ParadeeErrorKind::predictionFailed, 0},
      {{1.0F, kInfinity, 1.0F}, 1.0F, ParadeeErrorKind::predictionFailed, 0},
      {{-kInfinity, 1.0F, 1.0F}, 1.0F, ParadeeErrorKind::predictionFailed, 0},
      {{1.0F, 1e30F, 1.0F}, 1.0F, ParadeeErrorKind::durationOverflow, kLargest},
      {{1.0F, 1.0F, 1.0F}, 1e-38F, ParadeeErrorKind::durationOverflow, kLargest},
      {{6e18F, 6e18F, 1.0F}, 1.0F, ParadeeErrorKind::durationOverflow, kLargest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.durations[1]);
    models_.setDurations([&c](const std::vector<std::int32_t>&) { return c.durations; });
    const ParadeeError error = errorOf([&] { synthesize({0, 1, 0}, 7, c.speed); });
    EXPECT_EQ(error.kind(), c.kind) << error.what();
    EXPECT_EQ(error.frames(), c.frames);
    if (c.kind == ParadeeErrorKind::predictionFailed) {
      EXPECT_NE(std::string(error.what()).find("non-finite"), std::string::npos) << error.what();
    }
  }
  EXPECT_EQ(models_.acousticPredictions(), 0);
  // A large negative duration is below 2 frames like any other: one frame.
  models_.setDurations([](const std::vector<std::int32_t>&) {
    return std::vector<float>{-1e30F, 2.0F, 1.0F};
  });
  EXPECT_EQ(synthesize({0, 1, 0}).size(), 4u * 600u);
}

TEST_F(ParadeeSynthesizerTest, TokenCountsAndSpeedsOutsideTheirRangesAreRefused) {
  const struct {
    std::size_t count;
    float speed;
    std::string text;
  } cases[] = {
      {2, 1.0F, "Paradee input processing failed: token count 2 out of range (3...512)"},
      {513, 1.0F, "Paradee input processing failed: token count 513 out of range (3...512)"},
      {3, 0.0F, "Paradee input processing failed: speed must be > 0, got 0.0"},
      {3, -1.5F, "Paradee input processing failed: speed must be > 0, got -1.5"},
      {3, kNaN, "Paradee input processing failed: speed must be > 0, got nan"},
  };
  for (const auto& c : cases) {
    const ParadeeError error =
        errorOf([&] { synthesize(std::vector<std::int32_t>(c.count, 0), 1, c.speed); });
    EXPECT_EQ(error.kind(), ParadeeErrorKind::inputProcessingFailed);
    EXPECT_EQ(error.what(), c.text);
  }
  EXPECT_TRUE(models_.textInputs().empty());
  // One phoneme between the framing zeros is enough, and 512 ids are the most.
  EXPECT_EQ(synthesize({0, 9, 0}).size(), 3u * 600u);
  EXPECT_EQ(synthesize(std::vector<std::int32_t>(512, 4)).size(), 512u * 600u);
}

TEST_F(ParadeeSynthesizerTest, ProsodyOfEitherRankReadsAlikeAndOtherShapesAreRefused) {
  std::vector<std::vector<float>> prosody;
  for (const auto& shape : {std::vector<std::int64_t>{1, 224, -1}, {224, -1}, {1, 1, 224, -1}}) {
    models_.setProsodyShape(shape);
    synthesize({0, 3, 8, 0});
    prosody.push_back(models_.lastAcousticInputs().en);
  }
  EXPECT_EQ(prosody[0], prosody[1]);
  EXPECT_EQ(prosody[0], prosody[2]);

  models_.setProsodyShape({1, 225, -1});
  ParadeeError error = errorOf([&] { synthesize({0, 3, 8, 0}); });
  EXPECT_EQ(error.kind(), ParadeeErrorKind::predictionFailed);
  EXPECT_STREQ(error.what(),
               "Paradee CoreML prediction failed: output 'd' has shape [1, 225, 4], expected "
               "224\u00D74");

  models_.setProsodyShape({1, 224, -1});
  models_.setAudioType(MLMultiArrayDataType::float16);
  error = errorOf([&] { synthesize({0, 3, 8, 0}); });
  EXPECT_STREQ(error.what(), "Paradee CoreML prediction failed: output 'audio' is not float32");
}

TEST(ParadeeReadMatrixTest, ReadsThroughTheStridesAndRefusesWhatIsMissingOrOutOfBounds) {
  // A [1, 2, 3] array whose rows are padded to 4 floats: the padding is never read.
  std::vector<float> storage{1, 2, 3, -1, 4, 5, 6, -1};
  auto padded =
      MLMultiArray::create(storage.data(), {1, 2, 3}, MLMultiArrayDataType::float32, {8, 4, 1}, {});
  // The transpose of [[1, 2, 3], [4, 5, 6]] stored column-major: last stride 2.
  std::vector<float> columnMajor{1, 4, 2, 5, 3, 6};
  auto transposed =
      MLMultiArray::create(columnMajor.data(), {2, 3}, MLMultiArrayDataType::float32, {1, 2}, {});
  // Rows are read one second-to-last stride apart: with a dimension of 1 there, a stride that
  // leads past the storage is refused rather than followed.
  std::vector<float> small{1, 2, 3, 4, 5, 6};
  auto outside =
      MLMultiArray::create(small.data(), {2, 1, 3}, MLMultiArrayDataType::float32, {3, 100, 1}, {});
  const platform::ml::MLDictionaryFeatureProvider result(
      std::map<std::string, std::shared_ptr<MLMultiArray>>{
          {"padded", padded}, {"transposed", transposed}, {"outside", outside}});
  const std::vector<float> expected{1, 2, 3, 4, 5, 6};
  EXPECT_EQ(ParadeeSynthesizer::readMatrix(result, "padded", 2, 3), expected);
  EXPECT_EQ(ParadeeSynthesizer::readMatrix(result, "transposed", 2, 3), expected);
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
           {"outside", "output 'outside' has shape [2, 1, 3], expected 2\u00D73"},
           {"absent", "missing output 'absent'"},
           {"padded", "output 'padded' has shape [1, 2, 3], expected 3\u00D72"}}) {
    try {
      ParadeeSynthesizer::readMatrix(result, name, name == "padded" ? 3 : 2,
                                     name == "padded" ? 2 : 3);
      ADD_FAILURE() << name;
    } catch (const ParadeeError& error) {
      EXPECT_EQ(error.kind(), ParadeeErrorKind::predictionFailed);
      EXPECT_EQ(error.what(), "Paradee CoreML prediction failed: " + text);
    }
  }
}

TEST_F(ParadeeSynthesizerTest, TheSeedDecidesTheNoiseAndZeroStandsForTheIncrement) {
  const std::vector<std::int32_t> ids{0, 4, 6, 0};
  const std::vector<float> first = synthesize(ids, 11);
  EXPECT_EQ(synthesize(ids, 11), first);
  EXPECT_NE(synthesize(ids, 12), first);
  EXPECT_EQ(synthesize(ids, 0), synthesize(ids, 0x9E3779B97F4A7C15ULL));
  // Standard normal values: over 2400 of them the mean is near 0 and the variance near 1.
  const double mean = std::accumulate(first.begin(), first.end(), 0.0) / first.size();
  double variance = 0;
  for (const float value : first) variance += (value - mean) * (value - mean);
  variance /= first.size();
  EXPECT_NEAR(mean, 0.0, 0.1);
  EXPECT_NEAR(variance, 1.0, 0.1);
  for (const float value : first) ASSERT_TRUE(std::isfinite(value));
}

TEST_F(ParadeeSynthesizerTest, AFailingModelFailsThePredictionWithItsText) {
  platform::testing::TemporaryFolder other;
  const platform::ml::testing::ScriptedModel broken(
      other / "Broken.mlmodelc", {},
      [](const auto&, auto*) -> platform::ml::testing::ScriptedOutputs {
        throw std::runtime_error("the runtime gave up");
      });
  const auto model = platform::ml::MLModel::load(other / "Broken.mlmodelc");
  const ParadeeError error = errorOf([&] {
    ParadeeSynthesizer::synthesizeChunk(std::vector<std::int32_t>{0, 1, 0}, 1, *model,
                                        *models_.acousticModel(), 1.0F);
  });
  EXPECT_EQ(error.kind(), ParadeeErrorKind::predictionFailed);
  EXPECT_STREQ(error.what(), "Paradee CoreML prediction failed: the runtime gave up");
}

}  // namespace paradee_synthesizer_test
}  // namespace corvane
