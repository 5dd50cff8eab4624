#include "engine/tts/neutts/neutts_sampling.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/tts/neutts/testing/neutts_test_files.h"
#include "platform/json/json.h"

namespace corvane {
namespace neutts_sampling_test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

TEST(NeuTtsRandomGeneratorTest, MatchesThePublishedSplitMix64Outputs) {
  NeuTtsRandomGenerator generator(0);
  EXPECT_EQ(generator.next(), 0xe220a8397b1dcdafULL);
  EXPECT_EQ(generator.next(), 0x6e789e6aa1b965f4ULL);
  // A draw is the next output's top 53 bits over 2^53, rounded to a float.
  NeuTtsRandomGenerator drawing(0);
  EXPECT_EQ(drawing.nextUniform(),
            static_cast<float>(static_cast<double>(0xe220a8397b1dcdafULL >> 11) * 0x1.0p-53));
}

// Draws of a plain Python transliteration of the rule (tools/engine/neutts).
TEST(NeuTtsSampleTopKTest, DrawsMatchThePythonReference) {
  const auto document = platform::json::JsonDocument::parse(
      neutts_test_files::readText(neutts_test_files::reference("top_k.json")));
  const auto cases = document.root().elements();
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    std::vector<float> logits;
    for (const auto& value : c["logits"].elements()) {
      logits.push_back(static_cast<float>(*value.asDouble()));
    }
    const std::string seedText = *c["seed"].asString();
    std::uint64_t seed = 0;
    std::from_chars(seedText.data(), seedText.data() + seedText.size(), seed);
    const auto excluded = c["excluded"].asInt();
    const int k = static_cast<int>(*c["k"].asInt());
    const auto temperature = static_cast<float>(*c["temperature"].asDouble());
    SCOPED_TRACE("k " + std::to_string(k) + ", seed " + seedText);
    NeuTtsRandomGenerator generator(seed);
    for (const auto& draw : c["draws"].elements()) {
      EXPECT_EQ(sampleTopK(logits, k, excluded, generator, temperature), draw.asInt());
    }
  }
}

TEST(NeuTtsSampleTopKTest, OneCandidateIsTheLargestLogitWhateverTheDraw) {
  const std::vector<float> logits = {1.0F, 5.0F, 2.0F, 5.0F, -3.0F};
  for (std::uint64_t seed : {0ULL, 1ULL, 99ULL}) {
    NeuTtsRandomGenerator generator(seed);
    EXPECT_EQ(sampleTopK(logits, 1, std::nullopt, generator, 1.0F), 1);
    EXPECT_EQ(sampleTopK(logits, 1, 1, generator, 1.0F), 3);
  }
}

struct EdgeCase {
  const char* name;
  std::vector<float> logits;
  int k;
  std::optional<std::int64_t> excluded;
  std::optional<std::int64_t> expected;
  bool draws;  // whether the generator moved on
};

// A draw never yields an id outside the logits: a table larger than the logits or partly empty
// falls back to its last filled candidate, and nothing at all is a missing output upstream.
TEST(NeuTtsSampleTopKTest, EdgeCasesNeverReturnAnIdOutsideTheLogits) {
  const EdgeCase cases[] = {
      {"all NaN", {kNaN, kNaN, kNaN}, 2, std::nullopt, std::nullopt, false},
      {"empty", {}, 5, std::nullopt, std::nullopt, false},
      {"only the excluded one", {kNaN, 3.0F}, 4, 1, std::nullopt, false},
      {"minus infinity only", {-kInfinity, -kInfinity}, 2, std::nullopt, std::nullopt, false},
      {"k above the count", {0.0F, 0.0F, 50.0F}, 50, std::nullopt, 2, true},
      {"NaN around one number", {kNaN, 2.0F, kNaN}, 3, std::nullopt, 1, true},
      {"plus infinity makes the sum NaN", {1.0F, kInfinity, 3.0F}, 3, std::nullopt, 0, false},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    NeuTtsRandomGenerator generator(5);
    NeuTtsRandomGenerator untouched(5);
    EXPECT_EQ(sampleTopK(c.logits, c.k, c.excluded, generator, 1.0F), c.expected);
    EXPECT_EQ(generator.next() != untouched.next(), c.draws);
  }
}

TEST(NeuTtsSampleTopKTest, ZeroTemperatureIsNearlyGreedy) {
  const std::vector<float> logits = {1.0F, 1.001F, 0.5F};
  for (const float temperature : {0.0F, 1e-9F, -2.0F}) {
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
      NeuTtsRandomGenerator generator(seed);
      EXPECT_EQ(sampleTopK(logits, 3, std::nullopt, generator, temperature), 1);
    }
  }
}

}  // namespace
}  // namespace neutts_sampling_test
}  // namespace corvane
