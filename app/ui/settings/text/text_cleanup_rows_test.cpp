#include "app/ui/settings/text/text_cleanup_rows.h"

#include <gtest/gtest.h>

#include "app/text/text_cleanup_rule.h"

namespace sayl {
namespace text_cleanup_rows_test {

TEST(TextCleanupRows, APatternRowShowsTheLabelElseThePatternWithoutBoundariesAndPlusSigns) {
  TextCleanupRule custom;
  custom.pattern = R"((?<!-)\buh+\b(?!-))";
  EXPECT_EQ(patternDisplayText(custom), "(?<!-)uh(?!-)");
  custom.label = "uh";
  EXPECT_EQ(patternDisplayText(custom), "uh");
  // Only the two characters backslash and b go, not a backslash before another letter.
  TextCleanupRule twoWords;
  twoWords.pattern = R"(\bso\s+\bto\b)";
  EXPECT_EQ(patternDisplayText(twoWords), R"(so\sto)");
}

TEST(TextCleanupRows, ASnippetPreviewIsOneLineTrimmedOfSpaces) {
  const std::pair<const char*, const char*> cases[] = {
      {"12 High Street\nLondon\nW1", "12 High Street London W1"},
      {"\n  Best,\n\tAnna  \n", "Best, \tAnna"},
      {"", ""},
      {" \n \n", ""},
  };
  for (const auto& [expansion, preview] : cases) {
    EXPECT_EQ(snippetPreview(expansion), preview) << expansion;
  }
}

TEST(TextCleanupRows, ATriggerOfOnlyWhiteSpaceCannotBeSaved) {
  for (const char* blank : {"", "   ", "\n\t \r\n"}) EXPECT_FALSE(isSaveableTrigger(blank));
  for (const char* visible : {"x", "  my address \n"}) EXPECT_TRUE(isSaveableTrigger(visible));
}

}  // namespace text_cleanup_rows_test
}  // namespace sayl
