#include "app/text/engine_text_sanitizer.h"

#include <gtest/gtest.h>

namespace sayl {
namespace {

struct SanitizeCase {
  const char* text;
  bool isPartial;
  const char* expected;
};

class EngineTextSanitizerTest : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(EngineTextSanitizerTest, RemovesEngineTokens) {
  const SanitizeCase& c = GetParam();
  EXPECT_EQ(sanitizeEngineText(c.text, c.isPartial), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineTextSanitizerTest,
    ::testing::Values(
        SanitizeCase{"hello <unk> world", false, "hello world"},
        SanitizeCase{"<|en|><|transcribe|>Hello there<|endoftext|>", false, "Hello there"},
        SanitizeCase{"ok <en-US>.", false, "ok."},
        SanitizeCase{"  no tokens here  ", false, "  no tokens here  "},
        SanitizeCase{"<pad>", false, ""},
        SanitizeCase{"we said hello <|endo", true, "we said hello"},
        SanitizeCase{"a <b c d e", true, "a <b c d e"},
        SanitizeCase{"we said hello <|endo", false, "we said hello <|endo"},
        SanitizeCase{"<UNK>", false, "<UNK>"}, SanitizeCase{"a<pad>b", false, "ab"},
        SanitizeCase{"one <s> two </s>\nthree <blank>\nfour", false, "one two\nthree\nfour"},
        SanitizeCase{"caf<unk> please", false, "café please"},
        SanitizeCase{"<|a b|> x", false, "<|a b|> x"},
        SanitizeCase{"x <|abcdefghijklmnopqrstuvwxy|>", false, "x <|abcdefghijklmnopqrstuvwxy|>"}));

}  // namespace
}  // namespace sayl
