#include "whisper/decoding/token_text.h"

#include <gtest/gtest.h>

namespace token_text_test {
namespace {

TEST(TokenText, TrimmingSpecialTokenDelimitersKeepsWhatLiesBetween) {
  const struct {
    const char* text;
    const char* trimmed;
  } cases[] = {
      {"<|en|>", "en"},
      {"<|0.02|>", "0.02"},
      {"|>>a<b|<", "a<b"},
      {"<|>", ""},
      {"", ""},
      {" <|en|> ", " <|en|> "},
      {"<|nocaptions|>", "nocaptions"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(larkspur::trimmingSpecialTokenDelimiters(c.text), c.trimmed) << c.text;
  }
}

}  // namespace
}  // namespace token_text_test
