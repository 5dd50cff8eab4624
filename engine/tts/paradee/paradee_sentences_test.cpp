#include "engine/tts/paradee/paradee_sentences.h"

#include <gtest/gtest.h>

namespace corvane {
namespace paradee_sentences_test {

using Sentences = std::vector<std::string>;

TEST(ParadeeSentencesTest, LineBreaksAndWhiteSpaceAfterAClosingMarkEndASentence) {
  const struct {
    std::string text;
    Sentences sentences;
  } cases[] = {
      {"Hello world. How are you?", {"Hello world.", "How are you?"}},
      {"It costs 3.5 dollars.", {"It costs 3.5 dollars."}},
      {"Really?\nYes!", {"Really?", "Yes!"}},
      {"Wait\u2026 what", {"Wait\u2026", "what"}},
      {"One!  \n\n\t Two", {"One!", "Two"}},
      {"Line one\r\nline two\u2028line three", {"Line one", "line two", "line three"}},
      {"a\u000Bb\u000Cc\u0085d\u2029e", {"a", "b", "c", "d", "e"}},
      {"\t  padded  \t", {"padded"}},
      {"Mr.Smith went.", {"Mr.Smith went."}},
      {"e.g. this", {"e.g.", "this"}},
      {"Done.\u00A0Next", {"Done.", "Next"}},
      {"\n\n  \n", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(paradeeSentences(c.text), c.sentences) << c.text;
}

}  // namespace paradee_sentences_test
}  // namespace corvane
