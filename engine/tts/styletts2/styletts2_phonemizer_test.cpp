#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/tts/styletts2/styletts2_error.h"
#include "engine/tts/styletts2/styletts2_phonemizer.h"
#include "platform/log/capture_sink.h"

namespace corvane {
namespace {

std::shared_ptr<const PhonemeLexicon> lexicon(PhonemeLexicon entries) {
  return std::make_shared<const PhonemeLexicon>(std::move(entries));
}

// "hello" and "ai" in the lower map, the letters of "AI" and "US" in the case-sensitive one; the
// G2P model knows "zorp", has no answer for "qxv" and fails on "boom".
StyleTTS2Phonemizer phonemizer() {
  return StyleTTS2Phonemizer(
      lexicon({{"hello", {"h", "ə", "l", "ˈ", "O"}}, {"ai", {"ˈ", "I"}}, {"us", {"ʌ", "s"}}}),
      lexicon(
          {{"A", {"ˈ", "A"}}, {"I", {"ˈ", "I"}}, {"U", {"j", "ˈ", "u"}}, {"S", {"ˈ", "ɛ", "s"}}}),
      [](std::string_view word) -> std::optional<std::vector<std::string>> {
        if (word == "zorp") return std::vector<std::string>{"z", "ˈ", "ɔ", "ɹ", "p"};
        if (word == "boom") throw std::runtime_error("model failed");
        return std::nullopt;
      });
}

TEST(StyleTTS2PhonemizerTest, WordsResolveThroughLexiconLettersAndG2P) {
  const struct {
    const char* text;
    const char* phonemes;
  } cases[] = {
      {"hello", "həlˈoʊ"},
      {"  Hello!  ", "həlˈoʊ !"},
      // Spelled acronyms read letter by letter even when the lexicon has the word.
      {"AI", "ˈeɪ ˈaɪ"},
      {"US", "jˈu ˈɛs"},
      // Only the exact upper-case spelling is an acronym.
      {"us", "ʌs"},
      {"zorp, hello", "zˈɔɹp , həlˈoʊ"},
      // A word neither the lexicon nor the model knows is passed as its letters.
      {"hello qxv", "həlˈoʊ qxv"},
      {"boom hello", "boom həlˈoʊ"},
      // Punctuation alone resolves.
      {"!", "!"},
      {"   ", ""},
  };
  const StyleTTS2Phonemizer subject = phonemizer();
  for (const auto& c : cases) EXPECT_EQ(subject.phonemize(c.text), c.phonemes) << c.text;
}

TEST(StyleTTS2PhonemizerTest, TextWithNoWordResolvedIsAnErrorQuotingItsStart) {
  const StyleTTS2Phonemizer subject = phonemizer();
  for (const std::string& text : {std::string("qxv boom"), std::string(60, 'q')}) {
    try {
      subject.phonemize(text);
      ADD_FAILURE() << text << " passed";
    } catch (const StyleTTS2Error& error) {
      EXPECT_EQ(error.kind(), StyleTTS2ErrorKind::phonemizationFailed);
      EXPECT_NE(std::string(error.what()).find("(input='" + text.substr(0, 40) + "')"),
                std::string::npos)
          << error.what();
    }
  }
}

TEST(StyleTTS2PhonemizerTest, WordsLeftToTheirLettersStayOutOfTheLog) {
  const platform::log::ScopedCaptureSink capture;
  phonemizer().phonemize("qxv boom hello");
  const auto records = capture.records();
  ASSERT_FALSE(records.empty());
  for (const auto& record : records) {
    EXPECT_EQ(record.message.find("qxv"), std::string::npos) << record.message;
    EXPECT_EQ(record.message.find("boom"), std::string::npos) << record.message;
  }
}

TEST(StyleTTS2PhonemizerTest, TokenIdsStartWithThePad) {
  const std::vector<std::int32_t> ids = phonemizer().phonemizeToTokenIds("hello");
  // The pad, then one id for each of the six symbols of "həlˈoʊ".
  ASSERT_EQ(ids.size(), 7u);
  EXPECT_EQ(ids.front(), 0);
}

TEST(StyleTTS2PhonemizerTest, SplitWordsKeepsApostrophesHyphensAndDigitsInWords) {
  EXPECT_EQ(StyleTTS2Phonemizer::splitWords("Hi, it's a 3-way\ttest!"),
            (std::vector<std::string>{"Hi", ",", "it's", "a", "3-way", "test", "!"}));
  EXPECT_EQ(StyleTTS2Phonemizer::splitWords("caf\u00e9\u2014ok"),
            (std::vector<std::string>{"caf\u00e9", "\u2014", "ok"}));
  EXPECT_TRUE(StyleTTS2Phonemizer::splitWords(" \n ").empty());
}

}  // namespace
}  // namespace corvane
