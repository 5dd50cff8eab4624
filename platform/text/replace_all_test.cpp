#include "platform/text/replace_all.h"

#include <gtest/gtest.h>

namespace platform::text {
namespace {

TEST(ReplaceAllTest, ReplacesEveryOccurrenceOnce) {
  struct ReplaceCase {
    std::string text, from, to, expected;
  };
  const ReplaceCase cases[] = {
      {"a-b-c", "-", " - ", "a - b - c"}, {"aaa", "a", "aa", "aaaaaa"},
      {"««x»»", "«", "“", "““x»»"},       {"none here", "z", "y", "none here"},
      {"keep", "", "x", "keep"},          {"\"\"\"", "\"\"", "\"", "\"\""},
  };
  for (const ReplaceCase& c : cases) {
    std::string text = c.text;
    replaceAll(text, c.from, c.to);
    EXPECT_EQ(text, c.expected) << c.text;
  }
}

}  // namespace
}  // namespace platform::text
