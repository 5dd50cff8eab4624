#include "app/dictation/live_prefix_alignment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace sayl {
namespace {

TEST(LivePrefixAlignmentTest, ComparisonFormKeepsLowerCaseLettersAndNumbers) {
  EXPECT_EQ(alignmentWord("Hello,"), "hello");
  EXPECT_EQ(alignmentWord("—"), "");
  EXPECT_EQ(alignmentWord("2024."), "2024");
  EXPECT_EQ(alignmentWord("Don't"), "dont");
  EXPECT_EQ(alignmentWord("Élan"), "élan");
}

TEST(LivePrefixAlignmentTest, FindsWhatFollowsTheConsumedWords) {
  struct Case {
    std::string consumed;
    std::string text;
    std::optional<std::string> rest;
  };
  const std::vector<Case> cases = {
      // A character prefix.
      {"Hello world, this is", "Hello world, this is a test.", " a test."},
      // Punctuation and capitals revised: the consumed words open the text.
      {"hello world this is", "Hello, world. This is a test.", " a test."},
      // A revised word before the anchor, which occurs once in the window.
      {"the quick brown fox jumps over", "the quick brown box jumps over the dog", " the dog"},
      // The anchor holds the revised word.
      {"the quick brown fox jumps", "the quick brown box jumps over it", std::nullopt},
      // The anchor occurs twice in the window.
      {"we can go we can", "we could go we can go we can do it", std::nullopt},
      // The text ends inside the consumed words.
      {"one two three four", "one two three", std::nullopt},
      // Nothing to compare in the consumed text.
      {"... -", "Well, then.", "Well, then."},
      // Nothing to compare in the text.
      {"hello there", "... !", ""},
      // One consumed word, revised: its anchor is itself.
      {"helo", "hello helo again", " again"},
      // The anchor may stand at most three words later than it did.
      {"a b c d", "x a b c y z d e", std::nullopt},
      {"a b c d", "x a b y c d e", " e"},
      // Punctuation attached to the last aligned word stays with it.
      {"Hello world ", "Hello world, how are you", " how are you"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(alignWithLivePrefix(test.text, test.consumed), test.rest)
        << "consumed '" << test.consumed << "', text '" << test.text << "'";
  }
}

}  // namespace
}  // namespace sayl
