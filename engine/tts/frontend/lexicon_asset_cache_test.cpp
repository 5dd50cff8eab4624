#include "engine/tts/frontend/lexicon_asset_cache.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/tts/frontend/tts_error.h"
#include "platform/log/capture_sink.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace lexicon_asset_cache_test {

using Tokens = std::vector<std::string>;

class LexiconAssetCacheTest : public ::testing::Test {
 protected:
  void write(const std::string& json) {
    std::ofstream(folder_ / "us_lexicon_cache.json", std::ios::binary | std::ios::trunc) << json;
  }

  std::string failureOf(const std::set<std::string>& allowed = {"h", "ə"}) {
    try {
      cache_.load(folder_.path(), allowed);
    } catch (const TTSError& error) {
      EXPECT_EQ(error.kind(), TTSErrorKind::processingFailed);
      return error.payload();
    }
    return "loaded";
  }

  platform::testing::TemporaryFolder folder_;
  LexiconAssetCache cache_;
};

TEST_F(LexiconAssetCacheTest, KeepsOnlyAllowedTokensInFileOrder) {
  write(R"({"lower": {"hello": ["h", "ə", "l", "ˈ", "O"], "ah": ["O"]},)"
        R"( "caseSensitive": {"A": ["ˈ", "A"]}, "extra": 1})");
  cache_.load(folder_.path(), {"h", "ə", "l", "ˈ"});
  const auto lexicons = cache_.lexicons();
  EXPECT_EQ(*lexicons.wordToPhonemes,
            (PhonemeLexicon{{"hello", {"h", "ə", "l", "ˈ"}}, {"ah", {}}}));
  EXPECT_EQ(*lexicons.caseSensitiveWordToPhonemes, (PhonemeLexicon{{"A", {"ˈ"}}}));
  EXPECT_TRUE(cache_.isLoaded());
}

TEST_F(LexiconAssetCacheTest, AnEmptyTokenSetStillLoadsAndLogsTheCount) {
  write(R"({"lower": {"a": ["ə"], "b": ["b", "i"]}, "caseSensitive": {"B": ["b"]}})");
  const platform::log::ScopedCaptureSink capture;
  cache_.load(folder_.path(), {});
  EXPECT_EQ(*cache_.wordToPhonemes(), (PhonemeLexicon{{"a", {}}, {"b", {}}}));
  ASSERT_EQ(capture.records().size(), 1u);
  EXPECT_EQ(capture.records()[0].message, "Loaded lexicon cache: 2 entries");
  EXPECT_EQ(capture.records()[0].category, "LexiconAssetCache");
}

TEST_F(LexiconAssetCacheTest, KeysCompareUnderCanonicalEquivalence) {
  // "café" written with a combining accent, and a token likewise.
  write("{\"lower\": {\"cafe\xCC\x81\": [\"e\xCC\x81\"]}, \"caseSensitive\": {}}");
  cache_.load(folder_.path(), {"é"});
  EXPECT_EQ(cache_.wordToPhonemes()->at("café"), Tokens{"é"});
}

TEST_F(LexiconAssetCacheTest, LoadsOnceUnlessTheCaseSensitiveMapIsEmpty) {
  write(R"({"lower": {"a": ["ə"]}, "caseSensitive": {"A": ["ə"]}})");
  cache_.load(folder_.path(), {"ə"});
  write(R"({"lower": {"b": ["ə"]}, "caseSensitive": {"B": ["ə"]}})");
  platform::testing::TemporaryFolder other;
  cache_.load(other.path(), {"h"});
  cache_.load(folder_.path(), {"h"});
  EXPECT_TRUE(cache_.wordToPhonemes()->contains("a"));
  EXPECT_EQ(cache_.wordToPhonemes()->at("a"), Tokens{"ə"});

  // An empty case-sensitive map makes every load read the file again.
  LexiconAssetCache rereading;
  write(R"({"lower": {"a": ["ə"]}, "caseSensitive": {}})");
  rereading.load(folder_.path(), {"ə"});
  write(R"({"lower": {"b": ["ə"]}, "caseSensitive": {}})");
  rereading.load(folder_.path(), {"ə"});
  EXPECT_EQ(*rereading.wordToPhonemes(), (PhonemeLexicon{{"b", {"ə"}}}));
}

TEST_F(LexiconAssetCacheTest, MissingFileAndEmptyLowerLeaveTheStateAlone) {
  EXPECT_EQ(failureOf(), "Missing lexicon cache (expected us_lexicon_cache.json)");
  EXPECT_FALSE(cache_.isLoaded());

  write(R"({"lower": {"a": ["ə"]}, "caseSensitive": {}})");
  cache_.load(folder_.path(), {"ə"});
  write(R"({"lower": {}, "caseSensitive": {}})");
  EXPECT_EQ(failureOf(), "us_lexicon_cache.json had no entries within the allowed token set");
  EXPECT_TRUE(cache_.isLoaded());
  EXPECT_EQ(cache_.wordToPhonemes()->size(), 1u);
}

TEST_F(LexiconAssetCacheTest, AMalformedFileEmptiesTheCache) {
  const std::vector<std::string> malformed{
      R"({"lower": {"a": ["ə"]}})",
      R"({"lower": [], "caseSensitive": {}})",
      R"({"lower": {"a": "ə"}, "caseSensitive": {}})",
      R"({"lower": {"a": ["ə", 3]}, "caseSensitive": {}})",
      R"([1])",
      R"({"lower": )",
  };
  for (const std::string& json : malformed) {
    // Each time after a load that succeeded with an empty case-sensitive map.
    write(R"({"lower": {"a": ["ə"]}, "caseSensitive": {}})");
    cache_.load(folder_.path(), {"ə"});
    ASSERT_TRUE(cache_.isLoaded());
    write(json);
    EXPECT_EQ(failureOf().rfind("Failed to load lexicon cache: ", 0), 0u) << json;
    EXPECT_FALSE(cache_.isLoaded()) << json;
    EXPECT_TRUE(cache_.wordToPhonemes()->empty()) << json;
    EXPECT_TRUE(cache_.caseSensitiveWordToPhonemes()->empty()) << json;
  }
}

TEST(CachePayloadTest, EncodesWhatItDecodes) {
  const CachePayload payload{{{"hello", {"h", "ə"}}, {"x", {}}}, {{"I", {"ˈ", "I"}}}};
  EXPECT_EQ(CachePayload::decode(payload.encode()), payload);
}

}  // namespace lexicon_asset_cache_test
}  // namespace corvane
