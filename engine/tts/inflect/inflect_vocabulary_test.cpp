#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/tts/inflect/inflect_constants.h"
#include "engine/tts/inflect/inflect_error.h"
#include "engine/tts/inflect/inflect_manager.h"
#include "engine/tts/inflect/inflect_noise_source.h"
#include "engine/tts/inflect/inflect_symbols.h"
#include "engine/tts/inflect/inflect_variant.h"

namespace corvane {
namespace inflect_vocabulary_test {

TEST(InflectVariantTest, OnlyTheExactRawValuesNameAVariant) {
  struct Case {
    const char* text;
    std::optional<InflectVariant> variant;
  };
  for (const Case& c : {Case{"micro", InflectVariant::micro},
                        {"nano", InflectVariant::nano},
                        {"Micro", std::nullopt},
                        {" nano", std::nullopt},
                        {"", std::nullopt}}) {
    EXPECT_EQ(inflectVariantFromRawValue(c.text), c.variant) << c.text;
  }
  EXPECT_EQ(subdirectory(InflectVariant::nano), "nano");
  EXPECT_EQ(InflectConstants::interChannels(InflectVariant::micro), 192);
  EXPECT_EQ(InflectConstants::interChannels(InflectVariant::nano), 128);
  EXPECT_TRUE(
      std::is_sorted(InflectConstants::frameBuckets.begin(), InflectConstants::frameBuckets.end()));
  EXPECT_EQ(InflectConstants::frameBuckets.back(), InflectConstants::maxFrames);
}

TEST(InflectErrorTest, DescriptionsCarryTheirPayloads) {
  struct Case {
    InflectError error;
    InflectErrorKind kind;
    const char* description;
  };
  const Case cases[] = {
      {InflectError::downloadFailed("offline"), InflectErrorKind::downloadFailed,
       "Inflect model download failed: offline"},
      {InflectError::modelFileNotFound("encoder.mlmodelc"), InflectErrorKind::modelFileNotFound,
       "Inflect model file not found: encoder.mlmodelc"},
      {InflectError::corruptedModel("encoder.mlmodelc", "bad"), InflectErrorKind::corruptedModel,
       "Inflect model encoder.mlmodelc failed to load: bad"},
      {InflectError::phonemizationFailed(""), InflectErrorKind::phonemizationFailed,
       "Inflect phonemization failed: "},
      {InflectError::inputProcessingFailed("x"), InflectErrorKind::inputProcessingFailed,
       "Inflect input processing failed: x"},
      {InflectError::durationOverflow(2049, 2048), InflectErrorKind::durationOverflow,
       "Predicted duration 2049 frames exceeds the largest bucket (2048); shorten the input "
       "chunk."},
      {InflectError::predictionFailed("y"), InflectErrorKind::predictionFailed,
       "Inflect CoreML prediction failed: y"},
      {InflectError::notInitialized(), InflectErrorKind::notInitialized,
       "Inflect backend is not initialized; call initialize() first."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.kind(), c.kind);
    EXPECT_STREQ(c.error.what(), c.description);
  }
  const InflectError overflow = InflectError::durationOverflow(4096, 2048);
  EXPECT_EQ(overflow.frames(), 4096);
  EXPECT_EQ(overflow.maxFrames(), 2048);
}

TEST(InflectSymbolsTest, PhonemesBecomeIdsBetweenBlanks) {
  struct Case {
    const char* phonemes;
    std::vector<std::int32_t> ids;
  };
  const Case cases[] = {
      {"_", {0}},
      {";? ", {1, 6, 16}},
      {"Az", {17, 68}},
      {"ɑ", {69}},
      {"ə", {83}},
      {"'", {176}},
      {"\u0329", {175}},
      {"ᵻ", {177}},
      {"h1ə2", {50, 83}},  // digits are not
                           // symbols
      {"\xff", {}},        // nor is a byte that is not UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(InflectSymbols::encode(c.phonemes), c.ids) << c.phonemes;
  EXPECT_EQ(InflectSymbols::intersperseBlank({5, 9}), (std::vector<std::int32_t>{0, 5, 0, 9, 0}));
  EXPECT_EQ(InflectSymbols::intersperseBlank({}), std::vector<std::int32_t>{0});
  // 178 symbols, the apostrophe twice: it keeps its later id, 176.
  const auto& allowed = InflectSymbols::allowedTokens();
  EXPECT_EQ(allowed.size(), 177u);
  EXPECT_TRUE(allowed.contains("ˈ"));
  EXPECT_FALSE(allowed.contains("1"));
}

TEST(InflectPauseTest, ThePauseFollowsTheChunksLastCharacter) {
  struct Case {
    const char* chunk;
    int samples;
  };
  const Case cases[] = {
      {"hˈaʊ?", 6720},   {"wˈaʊ!", 5760},      {"ðˈɛɹ.", 5280},   {"wˈʌn;", 3840},
      {"tˈuː:", 3120},   {"ænd,", 2160},       {"sˈoʊ", 1920},    {"", 1920},
      {"ɔːl. \t", 5280}, {"jɛs?\u00A0", 6720}, {"nˈoʊ.\n", 1920}, {"?\u0301", 1920},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InflectManager::pauseSamplesAfter(c.chunk), c.samples) << c.chunk;
  }
}

TEST(InflectNoiseSourceTest, SplitMixDrawsAndTheZeroSeed) {
  // Seed 0 stands for the generator's gamma: both draw the same values.
  InflectNoiseSource fromZero(0x9E3779B97F4A7C15ULL);
  InflectNoiseSource seedZero(0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(seedZero.nextGaussian(), fromZero.nextGaussian());

  InflectNoiseSource source(1);
  InflectNoiseSource raw(1);
  // Uniforms lie in (0, 1]: the top 24 bits plus one, over 2^24.
  const float uniform = source.nextUniform();
  EXPECT_EQ(uniform, static_cast<float>((raw.nextRaw() >> 40) + 1) / 16777216.0F);
  EXPECT_GT(uniform, 0.0F);
  EXPECT_LE(uniform, 1.0F);

  // Normals come in pairs from one radius: cosine first, sine next.
  InflectNoiseSource pair(42);
  const float first = pair.nextGaussian();
  const float second = pair.nextGaussian();
  InflectNoiseSource draws(42);
  const float u1 = draws.nextUniform();
  const float u2 = draws.nextUniform();
  const float radius = std::sqrt(-2.0F * std::log(u1));
  EXPECT_FLOAT_EQ(first * first + second * second, radius * radius);
  EXPECT_FLOAT_EQ(std::atan2(second, first) < 0 ? std::atan2(second, first) + 6.2831853F
                                                : std::atan2(second, first),
                  u2 * 6.283185F);
}

TEST(InflectNoiseSourceTest, TheGeneratorMatchesThePublishedSequence) {
  // The reference SplitMix64 outputs for seed 1234567.
  InflectNoiseSource source(1234567);
  for (const std::uint64_t expected :
       {6457827717110365317ULL, 3203168211198807973ULL, 9817491932198370423ULL,
        4593380528125082431ULL, 16408922859458223821ULL}) {
    EXPECT_EQ(source.nextRaw(), expected);
  }
}

}  // namespace inflect_vocabulary_test
}  // namespace corvane
