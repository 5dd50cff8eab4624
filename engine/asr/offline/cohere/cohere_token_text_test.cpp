#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/asr/offline/cohere/cohere_pipeline.h"

namespace corvane {
namespace cohere_token_text_test {

TEST(CohereTokenTextTest, JoinsPiecesDecodesBytesAndLeavesOutControlIds) {
  const CohereVocabulary vocabulary{{3, "\xE2\x96\x81stop"},
                                    {5, "\xE2\x96\x81Hel"},
                                    {6, "lo"},
                                    {7, "<0xC3>"},
                                    {8, "<0xA9>"},
                                    {9, "<|en|>"},
                                    {10, ""},
                                    {11, "<0xZZ>"},
                                    {12, "\xE2\x96\x81"},
                                    {13, "\t"},
                                    {14, "<0xE2>"},
                                    {15, "<0x82>"},
                                    {16, "<0xAC>"},
                                    {17, "\n"}};
  struct Case {
    std::vector<int> ids;
    std::string text;
  };
  const std::vector<Case> cases{
      {{5, 6, 7, 8, 9}, "Hello\xC3\xA9"},
      {{5, 6, 7}, "Hello\xEF\xBF\xBD"},  // a lone lead byte at the end
      {{7, 5}, "\xEF\xBF\xBD Hel"},      // flushed before the next piece
      {{3, 0, 4, 99, 10, 5}, "Hel"},     // control, unknown and empty ids
      {{11}, "<0xZZ>"},                  // not a byte piece
      {{14, 15, 16}, "\xE2\x82\xAC"},    // three bytes, one character
      {{12, 13, 5, 12, 13}, "Hel"},      // spaces and tabs trimmed
      {{17, 5, 17}, "\n Hel\n"},         // line breaks kept
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CoherePipeline::tokensToText(c.ids, vocabulary), c.text);
  }
  EXPECT_EQ(CoherePipeline::tokensToText(std::vector<int>{5, 6}, CohereVocabulary{}), "");
}

}  // namespace cohere_token_text_test
}  // namespace corvane
