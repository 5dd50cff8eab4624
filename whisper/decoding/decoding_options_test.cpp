#include "whisper/decoding/decoding_options.h"

#include <gtest/gtest.h>

#include "platform/json/json.h"

namespace decoding_options_test {
namespace {

using larkspur::ChunkingStrategy;
using larkspur::DecodingOptions;
using larkspur::DecodingOptionsCodingError;
using larkspur::DecodingTask;

std::vector<std::string> keysOf(const std::string& json) {
  std::vector<std::string> keys;
  const auto document = platform::json::JsonDocument::parse(json);
  for (const auto& [key, value] : document.root().members()) keys.push_back(key);
  return keys;
}

TEST(DecodingOptions, WritesRequiredFieldsAndOnlyTheOptionalOnesThatHoldAValue) {
  const std::string json = larkspur::encodeDecodingOptions(DecodingOptions{});
  const auto keys = keysOf(json);
  EXPECT_EQ(keys.size(), 22u);
  for (const char* absent : {"language", "maxInitialTimestamp", "maxWindowSeek", "promptTokens",
                             "prefixTokens", "chunkingStrategy"}) {
    EXPECT_EQ(std::count(keys.begin(), keys.end(), absent), 0) << absent;
  }
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "supressTokens"), 1);
  EXPECT_NE(json.find(R"("task":{"transcribe":{}})"), std::string::npos);
  EXPECT_EQ(larkspur::decodeDecodingOptions(json), DecodingOptions{});
}

TEST(DecodingOptions, DetectionLeftOutIsTheOppositeOfThePrefilledPrompt) {
  EXPECT_FALSE(DecodingOptions{}.detectLanguage);
  EXPECT_TRUE(DecodingOptions{.usePrefillPrompt = false}.detectLanguage);
  EXPECT_FALSE(
      (DecodingOptions{.usePrefillPrompt = false, .detectLanguage = false}.detectLanguage));
  EXPECT_TRUE((DecodingOptions{.usePrefillPrompt = true, .detectLanguage = true}.detectLanguage));
}

TEST(DecodingOptions, ReadsBackWhatItWrote) {
  DecodingOptions options;
  options.task = DecodingTask::translate;
  options.language = "de";
  options.temperature = 0.4f;
  options.maxInitialTimestamp = 1.0f;
  options.maxWindowSeek = 16000;
  options.clipTimestamps = {0.5f, 3.25f, 7.0f};
  options.promptTokens = std::vector<std::int64_t>{50361, 440};
  options.prefixTokens = std::vector<std::int64_t>{};
  options.supressTokens = {1, 2, 3};
  options.logProbThreshold.reset();
  options.concurrentWorkerCount = 0;
  options.chunkingStrategy = ChunkingStrategy::vad;
  const std::string json = larkspur::encodeDecodingOptions(options);
  EXPECT_NE(json.find(R"("task":{"translate":{}})"), std::string::npos);
  EXPECT_NE(json.find(R"("chunkingStrategy":"vad")"), std::string::npos);
  EXPECT_EQ(larkspur::decodeDecodingOptions(json), options);
}

TEST(DecodingOptions, RefusesDocumentsItCannotReadWhole) {
  const std::string valid = larkspur::encodeDecodingOptions(DecodingOptions{});
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string json = valid;
    json.replace(json.find(from), from.size(), to);
    return json;
  };
  struct Case {
    std::string name;
    std::string json;
  };
  const std::vector<Case> cases = {
      {"no worker count", replaced(R"(,"concurrentWorkerCount":16)", "")},
      {"upper-case strategy", replaced(R"("concurrentWorkerCount":16)",
                                       R"("concurrentWorkerCount":16,"chunkingStrategy":"VAD")")},
      {"two tasks", replaced(R"({"transcribe":{}})", R"({"transcribe":{},"translate":{}})")},
      {"no task case", replaced(R"({"transcribe":{}})", R"({"other":{}})")},
      {"a count as text", replaced(R"("topK":5)", R"("topK":"5")")},
      {"not json", "{"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(larkspur::decodeDecodingOptions(c.json), DecodingOptionsCodingError);
  }
  try {
    larkspur::decodeDecodingOptions(cases[2].json);
  } catch (const DecodingOptionsCodingError& error) {
    EXPECT_STREQ(error.what(), "Invalid number of keys found, expected one.");
  }
}

TEST(ChunkingStrategy, ReadsOnlyItsExactRawValues) {
  EXPECT_EQ(larkspur::chunkingStrategyFromRawValue("none"), ChunkingStrategy::none);
  EXPECT_EQ(larkspur::chunkingStrategyFromRawValue("vad"), ChunkingStrategy::vad);
  EXPECT_EQ(larkspur::chunkingStrategyFromRawValue(""), std::nullopt);
  EXPECT_EQ(larkspur::chunkingStrategyFromRawValue("Vad"), std::nullopt);
}

}  // namespace
}  // namespace decoding_options_test
