#include "whisper/decoding/whisper_tokenizer_wrapper.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/text/tokenizer.h"
#include "platform/text/utf8.h"

namespace whisper_tokenizer_wrapper_test {
namespace {

using larkspur::SpecialTokens;
using larkspur::WhisperTokenizerWrapper;
using larkspur::WordTokens;
using Ids = std::vector<std::int64_t>;

// Each id stands for a fixed run of bytes; decoding joins them as the real library does.
class TableTokenizer final : public platform::text::Tokenizer {
 public:
  explicit TableTokenizer(std::map<std::int64_t, std::string> pieces)
      : pieces_(std::move(pieces)) {}

  std::vector<std::int64_t> encode(std::string_view) const override { return {}; }
  std::string decode(std::span<const std::int64_t> ids) const override {
    std::string bytes;
    for (const std::int64_t id : ids) bytes += pieces_.at(id);
    return platform::text::utf8Lossy(bytes);
  }
  std::optional<std::int64_t> tokenToId(std::string_view token) const override {
    for (const auto& [id, piece] : pieces_) {
      if (piece == token) return id;
    }
    return std::nullopt;
  }
  std::optional<std::string> idToToken(std::int64_t id) const override {
    const auto found = pieces_.find(id);
    return found == pieces_.end() ? std::nullopt : std::optional(found->second);
  }
  std::size_t vocabularySize() const override { return pieces_.size(); }

 private:
  std::map<std::int64_t, std::string> pieces_;
};

constexpr std::int64_t kEnd = 1000;
constexpr std::int64_t kTime = 1100;

WhisperTokenizerWrapper wrapperOf(std::map<std::int64_t, std::string> pieces) {
  return WhisperTokenizerWrapper(std::make_shared<TableTokenizer>(std::move(pieces)), std::nullopt);
}

WhisperTokenizerWrapper textWrapper() {
  return wrapperOf({
      {1, " Hello"},
      {2, ","},
      {3, " world"},
      {4, "."},
      {5, "'s"},
      {6, "\xE3\x81"},
      {7, "\x93"},
      {8, "\xE3\x81\xAB"},
      {9, "\xEF\xBF\xBD"},
      {10, "\xE3"},
      {11, "ちは"},
      {12, "今日"},
      {13, " "},
      {14, "x"},
      {kEnd, "<|endoftext|>"},
      {kTime, "<|0.00|>"},
  });
}

TEST(WhisperTokenizerWrapper, FallsBackToTheMultilingualIdsForUnknownTexts) {
  const auto wrapper = wrapperOf({{1, "a"}});
  EXPECT_EQ(wrapper.specialTokens(), SpecialTokens{});
  EXPECT_EQ(wrapper.specialTokens().endToken, 50257);
  EXPECT_EQ(wrapper.specialTokens().whitespaceToken, 220);
  EXPECT_TRUE(wrapper.allLanguageTokens().empty());
}

TEST(WhisperTokenizerWrapper, ReadsSpecialAndLanguageTokensFromTheTokenizer) {
  const auto wrapper = wrapperOf({
      {500, "<|en|>"},  // at or below the special range: not a language token
      {kEnd, "<|endoftext|>"},
      {1001, "<|startoftranscript|>"},
      {1002, "<|de|>"},
      {1003, "<|fr|>"},
      {1004, "<|nospeech|>"},
      {1005, "<|yue|>"},
      {1006, "<|xx|>"},
      {13, " "},
  });
  const SpecialTokens& special = wrapper.specialTokens();
  EXPECT_EQ(special.endToken, kEnd);
  EXPECT_EQ(special.specialTokenBegin, kEnd);
  EXPECT_EQ(special.startOfTranscriptToken, 1001);
  EXPECT_EQ(special.noSpeechToken, 1004);
  EXPECT_EQ(special.englishToken, 500);
  EXPECT_EQ(special.whitespaceToken, 13);
  EXPECT_EQ(special.translateToken, 50358);
  EXPECT_EQ(wrapper.allLanguageTokens(), (std::unordered_set<std::int64_t>{1002, 1003, 1005}));
}

TEST(WhisperTokenizerWrapper, SplitsSpacedTextIntoWords) {
  const auto wrapper = textWrapper();
  struct Case {
    const char* name;
    Ids ids;
    WordTokens split;
  };
  const std::vector<Case> cases = {
      {"empty", {}, {}},
      {"punctuation stands alone",
       {1, 2, 3, 4},
       {{" Hello", ",", " world", "."}, {{1}, {2}, {3}, {4}}}},
      {"a contraction joins its word", {1, 5}, {{" Hello's"}, {{1, 5}}}},
      {"a timestamp starts a word and keeps what follows without a space",
       {kTime, 14, 3, kEnd},
       {{"<|0.00|>x", " world", "<|endoftext|>"}, {{kTime, 14}, {3}, {kEnd}}}},
      {"halves of a character join, and join the word before them",
       {1, 6, 7, 3},
       {{" Hello\xE3\x81\x93", " world"}, {{1, 6, 7}, {3}}}},
      {"a real replacement character closes its group",
       {1, 9, 3, 9},
       {{" Hello\xEF\xBF\xBD", " world\xEF\xBF\xBD"}, {{1, 9}, {3, 9}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WordTokens split = wrapper.splitToWordTokens(c.ids);
    EXPECT_EQ(split.words, c.split.words);
    EXPECT_EQ(split.wordTokens, c.split.wordTokens);
  }
}

TEST(WhisperTokenizerWrapper, SplitsJapaneseIntoCharacterGroups) {
  const auto wrapper = textWrapper();
  const WordTokens split = wrapper.splitToWordTokens(Ids{12, 6, 7, 8, 11, kEnd});
  EXPECT_EQ(split.words,
            (std::vector<std::string>{"今日", "\xE3\x81\x93", "に", "ちは", "<|endoftext|>"}));
  EXPECT_EQ(split.wordTokens, (std::vector<Ids>{{12}, {6, 7}, {8}, {11}, {kEnd}}));
}

}  // namespace
}  // namespace whisper_tokenizer_wrapper_test
