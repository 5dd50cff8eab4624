#include "textnorm/src/fst/driver/align_punctuation.h"

#include <gtest/gtest.h>

namespace textnorm {
namespace align_punctuation_test {

TEST(AlignPunctuation, GivesTheOutputTheInputsSpacingAroundPunctuation) {
  const struct {
    const char* input;
    const char* output;
    const char* expected;
  } cases[] = {
      {"a , b", "a, b", "a , b"},
      {"hello (world)", "hello ( world )", "hello (world)"},
      {"I have $5.", "I have five dollars.", "I have five dollars."},
      {"it's", "it ' s", "it's"},
      // Grave accents that became a quotation mark are checked as one.
      {"``a", "\" a", "\"a"},
      // Unequal counts: a mark is spaced only where a neighbour agrees with the input's.
      {"a -b", "a-b c-d", "a -b c-d"},
      {"x - y", "x-y minus-z", "x-y minus-z"},
      {"no marks", "one  two", "one two"},
  };
  for (const auto& [input, output, expected] : cases) {
    EXPECT_EQ(align_punctuation(input, output), expected) << input << " | " << output;
  }
}

}  // namespace align_punctuation_test
}  // namespace textnorm
