#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tts/supertonic3/supertonic3_error.h"
#include "engine/tts/supertonic3/supertonic3_unicode_processor.h"

namespace corvane {
namespace supertonic3_text_test {

using Processor = Supertonic3UnicodeProcessor;

std::string repeated(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(Supertonic3ChunkerTest, PacksParagraphsSentencesCommasAndWords) {
  const std::string sentence35 = repeated("abcd ", 6) + "abcd.";  // 34 characters
  struct ChunkCase {
    std::string name;
    std::string text;
    int maxLength;
    std::vector<std::string> expected;
  };
  const std::vector<ChunkCase> cases{
      {"blank text", " \n\t ", 70, {}},
      {"a short text is one trimmed chunk", "  Hello there.  ", 70, {"Hello there."}},
      {"two line breaks part paragraphs", "a\n\nb", 70, {"a", "b"}},
      {"one line break does not", "a\nb", 70, {"a\nb"}},
      {"two sentences of 35 overflow 70 by one",
       "x" + sentence35 + " y" + sentence35,
       70,
       {"x" + sentence35, "y" + sentence35}},
      {"an abbreviation is no sentence end",
       "Dr. Smith went home early today. He slept.",
       20,
       {"Dr. Smith went home", "early today.", "He slept."}},
      {"a long sentence without commas packs word by word",
       "one two three four five six",
       10,
       {"one two", "three four", "five six"}},
      {"commas part a long sentence and are dropped",
       "alpha beta, gamma delta, epsilon",
       14,
       {"alpha beta", "gamma delta", "epsilon"}},
      {"a word longer than the limit stays whole", repeated("w", 100), 70, {repeated("w", 100)}},
      {"abbreviations in a row keep one sentence open",
       "Dr. Smith met Mr. Jones. They left! Ph.D. holders, e.g. this one. End",
       20,
       {"Dr. Smith met Mr.", "Jones.", "They left!", "Ph.D. holders", "e.g. this one.", "End"}},
      {"any white space after the mark, and spaces or tabs before it",
       "I went to St.\u00A0Mary. Acme Co.\tLtd. and Inc.  x. a\u3000Dr. b",
       12,
       {"I went to", "St. Mary.", "Acme Co.", "Ltd. and", "Inc. x.", "a\u3000Dr. b"}},
      {"a mark after an abbreviation, and one that ends the text",
       "use e.g.. x. He is a Dr. who? Yes. He is a Dr.",
       10,
       {"use e.g..", "x.", "He is a", "Dr. who?", "Yes.", "He is a", "Dr."}},
      {"characters of several scalars before an abbreviation",
       "\U0001F44D Dr. \U0001F44D. \u00E9t\u00E9. x y z",
       5,
       {"\U0001F44D Dr.", "\U0001F44D.", "\u00E9t\u00E9.", "x y z"}},
  };
  for (const ChunkCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Processor::splitIntoChunks(c.text, c.maxLength), c.expected);
  }
}

TEST(Supertonic3ChunkerTest, CountsUserPerceivedCharacters) {
  // Each "é" written as e and a combining accent is one character of two scalars.
  const std::string word = "e\u0301e\u0301e\u0301";  // three characters
  EXPECT_EQ(Processor::splitIntoChunks(word + " " + word, 7),
            (std::vector<std::string>{word + " " + word}));
  EXPECT_EQ(Processor::splitIntoChunks(word + " " + word, 6),
            (std::vector<std::string>{word, word}));
}

TEST(Supertonic3PreprocessTest, NormalisesAndTags) {
  struct PreprocessCase {
    std::string text;
    std::string language;
    std::string expected;
  };
  const std::vector<PreprocessCase> cases{
      {"hello world", "en", "<en>hello world.</en>"},
      {"hello world!", "en", "<en>hello world!</en>"},
      {"use tools e.g., a hammer", "en", "<en>use tools for example, a hammer.</en>"},
      {"mail me @ home", "en", "<en>mail me at home.</en>"},
      {"\u201Cquoted\u201D \u2018here\u2019", "en", "<en>\"quoted\"'here'</en>"},
      {"a \u2014 b \u2013 c_d", "en", "<en>a - b - c d.</en>"},
      {"path/to[x]|y#z", "en", "<en>path to x y z.</en>"},
      {"wait , what ?", "en", "<en>wait, what?</en>"},
      {"say \"\"\"hi\"\"\"", "en", "<en>say \"hi\"</en>"},
      {"spaced   \n\t out", "ko", "<ko>spaced out.</ko>"},
      {"love \u2665 you \U0001F600", "en", "<en>love you.</en>"},
      {"\U0001F600\U0001F680", "en", "<en></en>"},
      {"wait\u2026", "en", "<en>wait...</en>"},
      {"\uFF21\uFF22", "ja", "<ja>AB.</ja>"},
      {"done\u3002", "ja", "<ja>done\u3002</ja>"},
      {"back\\slash \u00A9", "en", "<en>backslash.</en>"},
  };
  for (const PreprocessCase& c : cases) {
    EXPECT_EQ(Processor::preprocess(c.text, c.language), c.expected) << c.text;
  }
}

TEST(Supertonic3ProcessTest, MapsCodePointsToIdsAndMasksTheText) {
  std::vector<std::int64_t> indexer(128, 7);
  indexer['<'] = 1;
  indexer['e'] = 2;
  indexer['n'] = 3;
  indexer['>'] = 4;
  indexer['.'] = 5;
  indexer['/'] = 6;
  const Processor processor(indexer);
  const auto encoded = processor.process({"\u00E9"}, {"en"});
  ASSERT_EQ(encoded.textIds.size(), 1u);
  // NFKD makes é into e and U+0301, past the end of the table: -1.
  const std::vector<std::int64_t> prefix{1, 2, 3, 4, 2, -1, 5, 1, 6, 2, 3, 4};
  EXPECT_EQ(std::vector<std::int64_t>(encoded.textIds[0].begin(), encoded.textIds[0].begin() + 12),
            prefix);
  EXPECT_EQ(encoded.textIds[0].size(), 128u);
  EXPECT_EQ(encoded.textIds[0][12], 0);
  ASSERT_EQ(encoded.textMask[0].size(), 1u);
  EXPECT_EQ(encoded.textMask[0][0][11], 1.0F);
  EXPECT_EQ(encoded.textMask[0][0][12], 0.0F);
}

TEST(Supertonic3ProcessTest, ALongTextKeepsItsFirst128ScalarsAndAnUnknownLanguageIsRefused) {
  const Processor processor(std::vector<std::int64_t>(256, 9));
  const auto encoded = processor.process({repeated("a", 200)}, {"en"});
  EXPECT_EQ(encoded.textIds[0].back(), 9);
  for (const float value : encoded.textMask[0][0]) EXPECT_EQ(value, 1.0F);
  try {
    processor.process({"hi"}, {"xx"});
    FAIL() << "xx was accepted";
  } catch (const Supertonic3Error& error) {
    EXPECT_EQ(error.kind(), Supertonic3ErrorKind::unsupportedLanguage);
    EXPECT_EQ(std::string(error.what()),
              "Supertonic3 unsupported language 'xx'. Available: en, ko, ja, ar, bg, cs, da, de, "
              "el, es, et, fi, fr, hi, hr, hu, id, it, lt, lv, nl, pl, pt, ro, ru, sk, sl, sv, tr, "
              "uk, vi, na");
  }
}

std::size_t scalarCount(std::string_view utf8) {
  std::size_t count = 0;
  for (const char byte : utf8) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return count;
}

// A chunk of 57 Hangul syllables decomposes into up to 171 jamo: cut by characters alone it
// would lose everything past the 128th scalar of its row, closing tag included.
TEST(Supertonic3ProcessTest, EveryJamoOfALongKoreanTextReachesAnIdRow) {
  std::string text;
  for (int word = 0; word < 30; ++word) text += "\uD55C\uAD6D\uC5B4 ";  // three syllables
  const auto chunks = Processor::fitToTextLength(Processor::splitIntoChunks(text, 57), "ko");
  std::size_t jamo = 0;
  for (const std::string& chunk : chunks) {
    const std::string tagged = Processor::preprocess(chunk, "ko");
    EXPECT_LE(scalarCount(tagged), 128u);
    EXPECT_TRUE(tagged.ends_with("</ko>"));
    // Conjoining jamo (U+1100-U+11FF) are the three-byte sequences led by E1 84-87.
    for (std::size_t at = 0; at + 1 < tagged.size(); ++at) {
      jamo += static_cast<unsigned char>(tagged[at]) == 0xE1;
    }
  }
  // Each word decomposes into 3 + 3 + 2 jamo.
  EXPECT_EQ(jamo, 30u * 8u);
}

TEST(Supertonic3ProcessTest, AWordTooLongForARowIsCutByCharacters) {
  const std::string word = repeated("\uD55C", 60);  // 180 jamo, no space to cut at
  const auto chunks = Processor::fitToTextLength({word}, "ko");
  ASSERT_GT(chunks.size(), 1u);
  std::string joined;
  for (const std::string& chunk : chunks) {
    joined += chunk;
    EXPECT_TRUE(Processor::preprocess(chunk, "ko").ends_with("</ko>"));
  }
  EXPECT_EQ(joined, word);
}

}  // namespace supertonic3_text_test
}  // namespace corvane
