#include "whisper/shell/comparison_text.h"

#include <gtest/gtest.h>

namespace comparison_text_test {
namespace {

TEST(ComparisonText, KeepsOnlyLowerCaseWordsSeparatedBySingleSpaces) {
  const struct {
    const char* text;
    const char* normalized;
  } cases[] = {
      {"  Hello, World-Wide  Web!  ", "hello world wide web"},
      {"\u00c9T\u00c9 \u00ab d\u00e9j\u00e0 \u00bb\n", "\u00e9t\u00e9 d\u00e9j\u00e0"},
      {"e\u0301te\u0301", "\u00e9t\u00e9"},  // decomposed letters compare as composed ones
      {"-", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(larkspur::normalizedForComparison(c.text), c.normalized) << c.text;
  }
}

}  // namespace
}  // namespace comparison_text_test
