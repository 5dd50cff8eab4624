#include <gtest/gtest.h>

#include <vector>

#include "engine/asr/parakeet/chunk_processor.h"
#include "engine/asr/parakeet/testing/chunk_test_audio.h"
#include "engine/asr/parakeet/testing/chunk_test_tokens.h"

namespace corvane::duplicate_words_cases {
namespace {

using Tokens = std::vector<ChunkToken>;
using testing::idsOf;

enum : int {
  The = 1,
  the,
  cat,
  period,
  Cat,
  s,
  threeD,
  threeLowerD,
  colonWord,
  Colon,
  comma,
  cats,
  question,
  bang,
  unknown = 999
};

const ChunkProcessor::Vocabulary& vocabulary() {
  static const ChunkProcessor::Vocabulary pieces{{The, "\u2581The"},
                                                 {the, "\u2581the"},
                                                 {cat, "\u2581cat"},
                                                 {period, "."},
                                                 {Cat, "\u2581Cat"},
                                                 {s, "s"},
                                                 {threeD,
                                                  "\u2581"
                                                  "3D"},
                                                 {threeLowerD,
                                                  "\u2581"
                                                  "3d"},
                                                 {colonWord, "\u2581note:"},
                                                 {Colon, "\u2581Note"},
                                                 {comma, ","},
                                                 {cats, "\u2581cats"},
                                                 {question, "?"},
                                                 {bang, "!"}};
  return pieces;
}

Tokens tokensAt(std::initializer_list<std::pair<int, int>> idsAndFrames) {
  Tokens tokens;
  for (const auto& [id, frame] : idsAndFrames) tokens.push_back({id, frame, 0.9f, 1});
  return tokens;
}

TEST(ChunkDuplicateWordsTest, NothingToDoLeavesTheListUnchanged) {
  const ChunkProcessor processor = testing::processorOver({});
  const Tokens twins = tokensAt({{The, 0}, {the, 1}});
  EXPECT_EQ(processor.removeDuplicateWords(twins, {}), twins);
  EXPECT_EQ(processor.removeDuplicateWords({}, vocabulary()), Tokens{});
  EXPECT_EQ(processor.removeDuplicateWords(tokensAt({{The, 0}}), vocabulary()),
            tokensAt({{The, 0}}));
}

TEST(ChunkDuplicateWordsTest, CaseTwinsTable) {
  struct Case {
    const char* name;
    Tokens tokens;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"capitalised first copy goes", tokensAt({{The, 0}, {the, 25}}), {the}},
      {"26 frames apart is beyond the 2 s window", tokensAt({{The, 0}, {the, 26}}), {The, the}},
      {"capitalised second copy goes", tokensAt({{cat, 0}, {Cat, 3}}), {cat}},
      {"same case is never removed", tokensAt({{the, 0}, {the, 1}}), {the, the}},
      {"after a full stop", tokensAt({{cat, 0}, {period, 1}, {Cat, 2}}), {cat, period, Cat}},
      {"after a question mark",
       tokensAt({{cat, 0}, {question, 1}, {Cat, 2}}),
       {cat, question, Cat}},
      {"after an exclamation mark", tokensAt({{cat, 0}, {bang, 1}, {Cat, 2}}), {cat, bang, Cat}},
      {"after a colon", tokensAt({{colonWord, 0}, {Colon, 1}}), {colonWord, Colon}},
      {"a digit first is left alone",
       tokensAt({{threeLowerD, 0}, {threeD, 1}}),
       {threeLowerD, threeD}},
      {"a removed word takes its punctuation along",
       tokensAt({{The, 0}, {comma, 1}, {the, 2}}),
       {the}},
      {"and its continuation tokens", tokensAt({{Cat, 0}, {s, 1}, {cats, 2}}), {cats}},
      {"an unknown id joins the word and adds no text",
       tokensAt({{The, 0}, {unknown, 1}, {the, 2}}),
       {the}},
  };
  const ChunkProcessor processor = testing::processorOver({});
  for (const Case& c : cases) {
    EXPECT_EQ(idsOf(processor.removeDuplicateWords(c.tokens, vocabulary())), c.expected) << c.name;
  }
}

TEST(ChunkDuplicateWordsTest, KeptTokensKeepTheirValues) {
  const ChunkProcessor processor = testing::processorOver({});
  const Tokens tokens{{The, 3, 0.4f, 2}, {cat, 5, 0.7f, 0}, {Cat, 8, 0.9f, 1}};
  EXPECT_EQ(processor.removeDuplicateWords(tokens, vocabulary()),
            (Tokens{{The, 3, 0.4f, 2}, {cat, 5, 0.7f, 0}}));
}

}  // namespace
}  // namespace corvane::duplicate_words_cases
