#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/tts/styletts2/styletts2_constants.h"
#include "engine/tts/styletts2/styletts2_error.h"
#include "engine/tts/styletts2/styletts2_glue_ops.h"
#include "engine/tts/styletts2/styletts2_mel_extractor.h"
#include "engine/tts/styletts2/styletts2_multi_array.h"
#include "engine/tts/styletts2/styletts2_noise_source.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace styletts2_utilities_test {

namespace fs = std::filesystem;
namespace C = StyleTTS2Constants;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

StyleTTS2MelExtractor engineExtractor() {
  return {C::melNFFT,       C::melWinLength, C::melHopLength, C::nMels,
          C::melSampleRate, C::melMean,      C::melStd,       C::melLogEps};
}

TEST(StyleTTS2ErrorTest, MessagesReadAsTheUserSeesThem) {
  const std::pair<StyleTTS2Error, std::string> cases[] = {
      {StyleTTS2Error::noBucketAvailable(300),
       "No StyleTTS2 token-axis bucket fits 300 tokens (max bucket = 256)."},
      {StyleTTS2Error::textTooLong(70, 64),
       "Text produced 70 tokens; StyleTTS2 max bucket holds 64."},
      {StyleTTS2Error::corruptedModel("bert_fp16.mlmodelc", "bad"),
       "StyleTTS2 model appears corrupted: bert_fp16.mlmodelc (bad)"},
      {StyleTTS2Error::notInitialized(),
       "StyleTTS2 manager has not been initialized. Call initialize() first."},
  };
  for (const auto& [error, message] : cases) EXPECT_EQ(std::string(error.what()), message);
  EXPECT_EQ(C::maxTokenLength, 255);
}

TEST(StyleTTS2MelTest, AnEmptyRecordingGivesOneFrameOfTheFloor) {
  const auto mel = engineExtractor().extract({});
  ASSERT_EQ(mel.frames, 1);
  ASSERT_EQ(mel.mel.size(), 80u);
  for (const float value : mel.mel) EXPECT_NEAR(value, (std::log(1e-5F) + 4.0F) / 4.0F, 1e-5);
  EXPECT_NEAR(mel.mel[0], -1.878, 1e-3);
}

TEST(StyleTTS2MelTest, FramesWindowPaddingAndFilterbankFollowTheirShapes) {
  const auto extractor = engineExtractor();
  for (const std::size_t n : {1u, 299u, 300u, 1024u, 24000u}) {
    EXPECT_EQ(extractor.extract(std::vector<float>(n, 0.1F)).frames, static_cast<int>(n / 300 + 1))
        << n;
  }
  const auto& window = extractor.window();
  for (int i = 0; i < 424; ++i) {
    ASSERT_EQ(window[static_cast<std::size_t>(i)], 0.0F);
    ASSERT_EQ(window[static_cast<std::size_t>(2047 - i)], 0.0F);
  }
  EXPECT_GT(window[425], 0.0F);
  for (const float weight : extractor.melFilterbankFlat()) ASSERT_GE(weight, 0.0F);
  // Reflection runs out on a short recording and repeats the edge samples.
  EXPECT_EQ(StyleTTS2MelExtractor::reflectPad(std::vector<float>{1, 2, 3}, 4),
            (std::vector<float>{3, 3, 3, 2, 1, 2, 3, 2, 1, 1, 1}));
  EXPECT_EQ(StyleTTS2MelExtractor::reflectPad(std::vector<float>{}, 2),
            (std::vector<float>{0, 0, 0, 0}));
}

int runCommand(const std::string& command) { return std::system(command.c_str()); }

// Speech that espeak-ng speaks, at 24 kHz, against a numpy transcription of the same mel.
TEST(StyleTTS2MelTest, MatchesTheNumpyReferenceOnSpeech) {
  const platform::testing::TemporaryFolder folder;
  const fs::path wav = folder / "speech.wav";
  const fs::path raw = folder / "speech.f32";
  const fs::path expected = folder / "mel.f32";
  ASSERT_EQ(runCommand("espeak-ng -v en-us -w '" + wav.string() +
                       "' 'The quick brown fox jumps over the lazy dog.' >/dev/null 2>&1"),
            0);
  ASSERT_EQ(runCommand("sox '" + wav.string() + "' -r 24000 -c 1 -e floating-point -b 32 -t raw '" +
                       raw.string() + "'"),
            0);
  ASSERT_EQ(runCommand("/usr/bin/python3 '" SAYL_STYLETTS2_MEL_REFERENCE "' '" + raw.string() +
                       "' '" + expected.string() + "'"),
            0);
  const auto read = [](const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<float> values(fs::file_size(file) / sizeof(float));
    in.read(reinterpret_cast<char*>(values.data()),
            static_cast<std::streamsize>(values.size() * sizeof(float)));
    return values;
  };
  const std::vector<float> audio = read(raw);
  const std::vector<float> reference = read(expected);
  const auto mel = engineExtractor().extract(audio);
  ASSERT_EQ(mel.mel.size(), reference.size());
  double worst = 0;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    worst = std::max(worst, static_cast<double>(std::fabs(mel.mel[i] - reference[i])));
  }
  EXPECT_LT(worst, 2e-3);
}

TEST(StyleTTS2NoiseTest, FollowsTheSplitMix64Stream) {
  // Values of a Python transliteration of SplitMix64 (whose raw outputs from state 0 are the
  // published 0xE220A8397B1DCDAF, 0x6E789E6AA1B965F4, ...) through the cosine Box-Muller.
  StyleTTS2NoiseSource defaultSeed(0);
  const std::vector<float> expected{-0.5383828282356262F, 0.8715724349021912F,
                                    -0.17876049876213074F, -2.53005051612854F};
  EXPECT_EQ(defaultSeed.gaussians(4), expected);
  StyleTTS2NoiseSource same(0xDEADBEEFCAFEBABEULL);
  EXPECT_EQ(same.gaussians(4), expected);
  EXPECT_EQ(StyleTTS2NoiseSource(42).gaussians(3),
            (std::vector<float>{0.41471976041793823F, -0.8918862342834473F, 1.72959303855896F}));
  StyleTTS2NoiseSource split(7);
  std::vector<float> joined = split.gaussians(256);
  const std::vector<float> rest = split.gaussians(1024);
  joined.insert(joined.end(), rest.begin(), rest.end());
  EXPECT_EQ(joined, StyleTTS2NoiseSource(7).gaussians(1280));
}

TEST(StyleTTS2NoiseTest, KarrasSigmasRunFromTheLargestToZero) {
  const auto sigmas =
      StyleTTS2DiffusionSchedule::karrasSigmas(C::diffusionSteps, C::sigmaMin, C::sigmaMax, C::rho);
  const std::vector<double> expected{
      3.0, 0.5579148781307126, 0.07036223883350753, 0.004757815045908594, 0.0001, 0.0};
  ASSERT_EQ(sigmas.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(sigmas[i], expected[i], 1e-12);
  EXPECT_THROW(StyleTTS2DiffusionSchedule::karrasSigmas(1, 0.1, 1, 9), std::invalid_argument);
}

std::shared_ptr<MLMultiArray> logits(std::vector<float> values, std::vector<std::int64_t> shape) {
  return StyleTTS2MultiArray::float32(values, shape, "test");
}

TEST(StyleTTS2GlueTest, DurationsRoundTheSigmoidSums) {
  const float inf = std::numeric_limits<float>::infinity();
  // Token 0: four very negative logits; token 1: sigmoid sum 2.5 (1 + 1 + 0.5 + 0);
  // token 2: sum 1.5 (1 + 0.5 + 0 + 0) rounds to 2.
  const auto array = logits({-50, -50, -50, -50, inf, inf, 0, -inf, inf, 0, -inf, -inf}, {1, 3, 4});
  EXPECT_EQ(StyleTTS2GlueOps::durations(*array), (std::vector<std::int64_t>{1, 3, 2}));
  try {
    StyleTTS2GlueOps::durations(*logits({1, 2}, {1, 2}));
    FAIL() << "two dimensions were read";
  } catch (const StyleTTS2Error& error) {
    EXPECT_EQ(std::string(error.what()),
              "StyleTTS2 duration_logits tensor shape mismatch: expected [1, T, C], got [1, 2]");
  }
}

// A logit that is no number makes no frame count; rounding it would be undefined.
TEST(StyleTTS2GlueTest, ALogitThatIsNotANumberIsAnInferenceFailure) {
  const auto array = logits({1, std::numeric_limits<float>::quiet_NaN()}, {1, 1, 2});
  try {
    StyleTTS2GlueOps::durations(*array);
    FAIL() << "NaN was rounded";
  } catch (const StyleTTS2Error& error) {
    EXPECT_EQ(error.kind(), StyleTTS2ErrorKind::inferenceFailed);
    EXPECT_TRUE(
        std::string(error.what()).starts_with("StyleTTS2 duration_logits inference failed"));
  }
}

std::vector<float> alignedFrames(const std::vector<float>& features, std::size_t channels,
                                 const std::vector<std::int64_t>& durations, bool tokenMajor) {
  std::vector<float> frames(channels *
                            static_cast<std::size_t>(StyleTTS2GlueOps::frameCount(durations)));
  StyleTTS2GlueOps::alignFrames(features, channels, durations, tokenMajor, frames);
  return frames;
}

TEST(StyleTTS2GlueTest, AlignedFramesRepeatEachTokenOneFrameLater) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::int64_t> durations{1, 2, 1};
  EXPECT_EQ(StyleTTS2GlueOps::frameCount(durations), 4);
  // Two channels of three tokens: channel after channel, and token after token.
  const std::vector<float> expected{1, 1, 2, 2, 4, 4, 5, 5};
  EXPECT_EQ(alignedFrames({1, 2, 3, 4, 5, 6}, 2, durations, false), expected);
  EXPECT_EQ(alignedFrames({1, 4, 2, 5, 3, 6}, 2, durations, true), expected);
  EXPECT_EQ(alignedFrames({7}, 1, {3}, true), (std::vector<float>{7, 7, 7}));
  // A value no frame carries stays out of every frame (a product with the alignment spread it).
  EXPECT_EQ(alignedFrames({1, 2, nan}, 1, durations, false), (std::vector<float>{1, 1, 2, 2}));
  EXPECT_TRUE(alignedFrames({}, 2, {}, true).empty());
  std::vector<float> tooShort(7);
  EXPECT_THROW(StyleTTS2GlueOps::alignFrames(std::vector<float>(6), 2, durations, false, tooShort),
               std::invalid_argument);
  std::vector<float> frames(8);
  EXPECT_THROW(StyleTTS2GlueOps::alignFrames(std::vector<float>(5), 2, durations, false, frames),
               std::invalid_argument);
}

TEST(StyleTTS2GlueTest, BlendsStyles) {
  std::vector<float> predicted(256), reference(256);
  for (int i = 0; i < 256; ++i) {
    predicted[static_cast<std::size_t>(i)] = static_cast<float>(i);
    reference[static_cast<std::size_t>(i)] = -static_cast<float>(i);
  }
  const auto style = StyleTTS2GlueOps::blendStyle(predicted, reference, 1.0F, 0.0F);
  EXPECT_EQ(style.acoustic[5], 5.0F);
  EXPECT_EQ(style.prosodic[5], -133.0F);
}

TEST(StyleTTS2MultiArrayTest, ValuesThatDoNotFillTheShapeAreRefused) {
  EXPECT_THROW(
      StyleTTS2MultiArray::float32(std::vector<float>(5), std::vector<std::int64_t>{2, 3}, "stage"),
      StyleTTS2Error);
  auto half = MLMultiArray::create({2, 2}, MLMultiArrayDataType::float16);
  for (int i = 0; i < 4; ++i) half->setValue(i, 0.5 * i);
  EXPECT_EQ(StyleTTS2MultiArray::floats(*half), (std::vector<float>{0, 0.5F, 1, 1.5F}));
}

}  // namespace styletts2_utilities_test
}  // namespace corvane
