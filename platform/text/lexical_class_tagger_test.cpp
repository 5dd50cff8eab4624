#include "platform/text/lexical_class_tagger.h"

#include <gtest/gtest.h>

namespace platform::text {
namespace {

struct TaggingCase {
  std::string_view text;
  std::string_view word;  // its first occurrence is asked for
  std::optional<NLTag> tag;
};

class LexicalClassTaggerTest : public ::testing::TestWithParam<TaggingCase> {};

TEST_P(LexicalClassTaggerTest, TagsTheWordAtAnOffset) {
  const std::unique_ptr<NLTagger> tagger = makeLexicalClassTagger();
  tagger->setString(std::string(GetParam().text));
  const std::size_t offset = GetParam().text.find(GetParam().word);
  ASSERT_NE(offset, std::string_view::npos);
  EXPECT_EQ(tagger->lexicalClassAt(offset), GetParam().tag);
  // Any byte of the word gives the word's class.
  EXPECT_EQ(tagger->lexicalClassAt(offset + GetParam().word.size() - 1), GetParam().tag);
}

INSTANTIATE_TEST_SUITE_P(
    Sentences, LexicalClassTaggerTest,
    ::testing::Values(TaggingCase{"The period was long", "period", NLTag::noun},
                      TaggingCase{"add a dash of salt", "dash", NLTag::noun},
                      TaggingCase{"I dash to the shop", "dash", NLTag::verb},
                      TaggingCase{"we need to plus it", "plus", NLTag::verb},
                      TaggingCase{"it ends here period", "period", NLTag::otherWord},
                      TaggingCase{"hello, period", "period", NLTag::otherWord},
                      TaggingCase{"She quickly left", "quickly", NLTag::adverb},
                      TaggingCase{"The cat", "The", NLTag::determiner},
                      TaggingCase{"between us", "between", NLTag::preposition},
                      TaggingCase{"call 555 now", "555", NLTag::number},
                      TaggingCase{"hello, world", ",", NLTag::punctuation},
                      TaggingCase{"don't stop", "don't", NLTag::otherWord},
                      TaggingCase{"a  b", " ", std::nullopt}));

TEST(LexicalClassTaggerTest, ANewTextReplacesTheOldOne) {
  LexicalClassTagger tagger;
  tagger.setString("the period");
  tagger.setString("x");
  EXPECT_EQ(tagger.lexicalClassAt(4), std::nullopt);
  EXPECT_EQ(tagger.lexicalClassAt(0), NLTag::otherWord);
}

}  // namespace
}  // namespace platform::text
