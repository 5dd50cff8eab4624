#include "engine/asr/nemotron/nemotron_streaming_config.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/asr/nemotron/nemotron_multilingual_streaming_config.h"
#include "engine/foundation/asr_error.h"
#include "platform/json/json.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace nemotron_streaming_config_test {

std::filesystem::path metadataFile(const platform::testing::TemporaryFolder& folder,
                                   const std::string& json) {
  const auto file = folder / "metadata.json";
  std::ofstream(file) << json;
  return file;
}

TEST(NemotronStreamingConfig, AnEmptyFileGivesThe1120msModelNotTheDefault) {
  const platform::testing::TemporaryFolder folder;
  const auto config = NemotronStreamingConfig::read(metadataFile(folder, "{}"));
  NemotronStreamingConfig expected;
  expected.chunkMelFrames = 112;
  expected.chunkMs = 1120;
  expected.totalMelFrames = 121;
  EXPECT_EQ(config, expected);
  EXPECT_NE(config, NemotronStreamingConfig{});
}

TEST(NemotronStreamingConfig, ReadsEveryKeyAndFallsBackOnMistypedOnes) {
  const platform::testing::TemporaryFolder folder;
  const auto config = NemotronStreamingConfig::read(metadataFile(folder, R"({
    "sample_rate": "16000", "mel_features": 80.0, "chunk_mel_frames": 56, "chunk_ms": 560,
    "pre_encode_cache": 9, "total_mel_frames": 65, "vocab_size": 256, "blank_idx": 256.5,
    "encoder_dim": 32, "decoder_hidden": 16, "decoder_layers": 1,
    "cache_channel_shape": [1, 2, 70, 32], "cache_time_shape": [1, 2, "32", 8], "extra": true})"));
  EXPECT_EQ(config.sampleRate, 16000);
  EXPECT_EQ(config.melFeatures, 80);
  EXPECT_EQ(config.chunkMelFrames, 56);
  EXPECT_EQ(config.chunkMs, 560);
  EXPECT_EQ(config.totalMelFrames, 65);
  EXPECT_EQ(config.vocabSize, 256);
  EXPECT_EQ(config.blankIdx, 1024);
  EXPECT_EQ(config.encoderDim, 32);
  EXPECT_EQ(config.decoderHidden, 16);
  EXPECT_EQ(config.decoderLayers, 1);
  EXPECT_EQ(config.cacheChannelShape, (std::vector<std::int64_t>{1, 2, 70, 32}));
  EXPECT_EQ(config.cacheTimeShape, (std::vector<std::int64_t>{1, 24, 1024, 8}));
  EXPECT_EQ(config.chunkSamples(), 56 * 160);
}

TEST(NemotronStreamingConfig, RefusesFilesItCannotUse) {
  const platform::testing::TemporaryFolder folder;
  struct Case {
    const char* name;
    const char* json;
    const char* message;  // empty: the parser's own error
  };
  const Case cases[] = {
      {"array at the top", "[1, 2]", "ASR processing failed: Invalid metadata.json format"},
      {"not JSON", "{\"chunk_ms\": ", ""},
      {"overflowing chunk", R"({"chunk_mel_frames": 9000000000000000000})",
       "ASR processing failed: Invalid metadata.json format: chunk_mel_frames is too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = metadataFile(folder, c.json);
    if (*c.message == '\0') {
      EXPECT_THROW(NemotronStreamingConfig::read(file), platform::json::JsonError);
      EXPECT_THROW(NemotronMultilingualStreamingConfig::read(file), platform::json::JsonError);
      continue;
    }
    try {
      NemotronStreamingConfig::read(file);
      ADD_FAILURE() << "read a file it cannot use";
    } catch (const ASRError& error) {
      EXPECT_EQ(error.kind(), ASRErrorKind::processingFailed);
      EXPECT_STREQ(error.what(), c.message);
    }
    EXPECT_THROW(NemotronMultilingualStreamingConfig::read(file), ASRError);
  }
  EXPECT_THROW(NemotronStreamingConfig::read(folder / "missing.json"), platform::json::JsonError);
}

TEST(NemotronMultilingualStreamingConfig, DerivesFallbacksFromKeysReadBefore) {
  const platform::testing::TemporaryFolder folder;
  struct Case {
    const char* json;
    std::int64_t chunkMs;
    std::int64_t totalMelFrames;
    std::int64_t vocabSize;
    std::int64_t blankIdx;
  };
  const Case cases[] = {
      {"{}", 1120, 121, 13087, 13087},
      // The total adds the constant 9, not the given cache.
      {R"({"chunk_mel_frames": 224, "pre_encode_cache": 4})", 2240, 233, 13087, 13087},
      {R"({"vocab_size": 4097})", 1120, 121, 4097, 4097},
      {R"({"vocab_size": 4097, "blank_idx": 0})", 1120, 121, 4097, 0},
      {R"({"vocab_size": "4097"})", 1120, 121, 13087, 13087},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const auto config = NemotronMultilingualStreamingConfig::read(metadataFile(folder, c.json));
    EXPECT_EQ(config.chunkMs, c.chunkMs);
    EXPECT_EQ(config.totalMelFrames, c.totalMelFrames);
    EXPECT_EQ(config.vocabSize, c.vocabSize);
    EXPECT_EQ(config.blankIdx, c.blankIdx);
  }
  EXPECT_EQ(NemotronMultilingualStreamingConfig::read(metadataFile(folder, "{}")),
            NemotronMultilingualStreamingConfig{});
}

TEST(NemotronMultilingualStreamingConfig, TakesPromptsAndTagsOnlyWhenWhollyValid) {
  const platform::testing::TemporaryFolder folder;
  const auto valid = NemotronMultilingualStreamingConfig::read(
      metadataFile(folder,
                   R"({"prompt_dictionary": {"auto": 0, "en": 3.0}, "lang_tag_token_ids": [5, 5, 7],
          "num_prompts": 16, "default_prompt_id": 0})"));
  EXPECT_EQ(valid.promptDictionary, (std::map<std::string, std::int64_t>{{"auto", 0}, {"en", 3}}));
  EXPECT_EQ(valid.langTagTokenIds, (std::set<std::int64_t>{5, 7}));
  EXPECT_EQ(valid.numPrompts, 16);
  EXPECT_EQ(valid.defaultPromptId, 0);

  const auto mistyped = NemotronMultilingualStreamingConfig::read(metadataFile(
      folder, R"({"prompt_dictionary": {"en": 3, "fr": "4"}, "lang_tag_token_ids": [5, null]})"));
  EXPECT_EQ(mistyped.promptDictionary, (std::map<std::string, std::int64_t>{{"auto", 101}}));
  EXPECT_TRUE(mistyped.langTagTokenIds.empty());
}

TEST(NemotronMultilingualStreamingConfig, PromptIdFallsFromExactToRegionToLanguageToDefault) {
  NemotronMultilingualStreamingConfig config;
  config.defaultPromptId = 42;
  config.promptDictionary = {{"zh-TW", 7}, {"en", 3}, {"auto", 101}, {"pt_BR", 9}};
  struct Case {
    const char* code;
    std::int64_t prompt;
  };
  const Case cases[] = {
      {"zh_tw", 7}, {"EN-gb", 3}, {"en", 3}, {"fr", 42},         {"", 42},     {"auto", 101},
      {"pt_BR", 9}, {"-en", 3},   {"EN", 3}, {"zh-Hant-TW", 42}, {"ZH-tw", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(config.promptId(c.code), c.prompt);
  }
}

}  // namespace nemotron_streaming_config_test
}  // namespace corvane
