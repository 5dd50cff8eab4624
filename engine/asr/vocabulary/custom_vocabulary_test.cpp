#include "engine/asr/vocabulary/custom_vocabulary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "platform/log/capture_sink.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace custom_vocabulary_test {
namespace {

using Strings = std::vector<std::string>;

class CustomVocabularyTest : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& bytes) {
    const auto file = folder_ / "vocabulary";
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

  Strings warnings() const {
    Strings lines;
    for (const auto& record : capture_.records()) {
      if (record.category == "CustomVocabulary") lines.push_back(record.message);
    }
    return lines;
  }

  platform::testing::TemporaryFolder folder_;
  platform::log::ScopedCaptureSink capture_;
};

TEST(CustomVocabularyTermTest, KeepsItsInvariants) {
  EXPECT_EQ(CustomVocabularyTerm("Kubernetes").textLowercased(), "kubernetes");
  EXPECT_EQ(CustomVocabularyTerm("ÉCOLE").textLowercased(), "école");
  const std::pair<float, float> clamps[] = {{1.7f, 1.0f}, {-0.2f, 0.0f}, {NAN, 0.0f}, {0.4f, 0.4f}};
  for (const auto& [given, stored] : clamps) {
    EXPECT_EQ(CustomVocabularyTerm("x", {}, {}, {}, {}, given).minSimilarity(), stored);
  }
  EXPECT_EQ(CustomVocabularyTerm("a", 2.0f, Strings{"b"}).jsonText(),
            R"({"text":"a","weight":2.0,"aliases":["b"]})");
}

TEST(CustomVocabularySanitizingTest, SanitizesTermTexts) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
    Strings warnings;
  };
  const Case cases[] = {
      {"plain", "Kubernetes", "Kubernetes", {}},
      {"tab", "tab\there", "tabhere", {"contains control characters"}},
      {"no-break space without controls stays", "a\u00A0b", "a\u00A0b", {}},
      {"diacritics", "Café", "Café", {"contains diacritics - consider adding ASCII alias"}},
      {"digits", "R2-D2", "R2-D2", {"contains numbers", "contains unusual characters"}},
      // Controls would reach other applications as keystrokes: escapes and bidirectional
      // overrides go, joiners that shape a word stay.
      {"escape",
       "Ku\x1b[2Jbe",
       "Ku[2Jbe",
       {"contains control characters", "contains numbers", "contains unusual characters"}},
      {"bidi override", "ab\u202Ecd\u2066e\u2069", "abcde", {"contains control characters"}},
      {"zero-width joiner kept",
       "a\u200Db",
       "a\u200Db",
       {"contains control characters", "contains unusual characters"}},
  };
  for (const Case& c : cases) {
    const auto [text, warnings] = CustomVocabularyContext::sanitizeTermText(c.text);
    EXPECT_EQ(text, c.expected) << c.name;
    EXPECT_EQ(warnings, c.warnings) << c.name;
  }
}

TEST_F(CustomVocabularyTest, ReadsTheTermListFormat) {
  const auto context = CustomVocabularyContext::load(
      write("# names\n\nFoo Bar : foo bar,  fubar ,, \r\nFoo:\u2028Foo\u0085: a, b\x0b"
            "Baz\x0c  \n"));
  ASSERT_EQ(context.terms.size(), 4u);
  EXPECT_EQ(context.terms[3], CustomVocabularyTerm("Baz", 10.0f));
  EXPECT_EQ(context.terms[0], CustomVocabularyTerm("Foo Bar", 10.0f, Strings{"foo bar", "fubar"}));
  EXPECT_EQ(context.terms[1], CustomVocabularyTerm("Foo", 10.0f));
  EXPECT_EQ(context.terms[2], CustomVocabularyTerm("Foo", 10.0f));
  EXPECT_EQ(context.alpha, 0.5f);
  EXPECT_EQ(context.minCtcScore, -12.0f);
  EXPECT_EQ(context.minSimilarity, 0.52f);
  EXPECT_EQ(context.minCombinedConfidence, 0.54f);
  EXPECT_EQ(context.minTermLength, 3);
  EXPECT_TRUE(warnings().empty());
}

TEST_F(CustomVocabularyTest, ChoosesTheFormatByTheFirstNonBlankByte) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t terms;
  };
  const Case cases[] = {
      {"json", " \n {\"terms\": [{\"text\": \"Alpha\"}]}", 1},
      // The byte-order mark is skipped: the document is still JSON.
      {"json after a byte-order mark", "\xEF\xBB\xBF{\"terms\": [{\"text\": \"Alpha\"}]}", 1},
      {"term list after a byte-order mark",
       "\xEF\xBB\xBF"
       "Alpha\nBeta\n",
       2},
      {"empty", "", 0},
      {"blank", "  \n\t", 0},
  };
  for (const Case& c : cases) {
    const auto context = CustomVocabularyContext::load(write(c.bytes));
    EXPECT_EQ(context.terms.size(), c.terms) << c.name;
    if (!context.terms.empty()) {
      EXPECT_EQ(context.terms[0].text(), "Alpha") << c.name;
    }
  }
}

TEST_F(CustomVocabularyTest, ReadsTheJsonFormat) {
  const auto context = CustomVocabularyContext::load(write(R"({
    "alpha": 0.7, "minCtcScore": -9, "minSimilarity": 0.6, "minCombinedConfidence": 0.5,
    "minTermLength": 4, "unknown": true,
    "terms": [
      {"text": "Kubernetes", "weight": 2.5, "aliases": ["cooper netties", "\n"],
       "tokenIds": [1, 2], "ctcTokenIds": [3], "minSimilarity": 1.7},
      {"text": "tab\there"},
      {"text": "\n\r\n"},
      {"text": "Café", "aliases": []}
    ]})"));
  ASSERT_EQ(context.terms.size(), 3u);
  EXPECT_EQ(context.terms[0],
            CustomVocabularyTerm("Kubernetes", 2.5f, Strings{"cooper netties"},
                                 std::vector<int>{1, 2}, std::vector<int>{3}, 1.0f));
  EXPECT_EQ(context.terms[1].text(), "tabhere");
  EXPECT_EQ(context.terms[2], CustomVocabularyTerm("Café"));
  EXPECT_EQ(context.alpha, 0.7f);
  EXPECT_EQ(context.minCtcScore, -9.0f);
  EXPECT_EQ(context.minSimilarity, 0.6f);
  EXPECT_EQ(context.minCombinedConfidence, 0.5f);
  EXPECT_EQ(context.minTermLength, 4);
  // The terms are the user's text: never in the log as public text.
  EXPECT_EQ(warnings(),
            (Strings{
                "Term sanitized (contains control characters): <private>",
                "Term sanitized (contains control characters): <private>",
                "Term is empty after sanitization, skipping: <private>",
                "Term sanitized (contains diacritics - consider adding ASCII alias): <private>",
            }));
}

TEST_F(CustomVocabularyTest, EmptyTermsGiveTheDefaults) {
  const auto context = CustomVocabularyContext::load(write(R"({"terms": []})"));
  EXPECT_EQ(context, CustomVocabularyContext{});
}

TEST_F(CustomVocabularyTest, RefusesFilesThatAreNotVocabularies) {
  struct Case {
    const char* name;
    std::string bytes;
    CustomVocabularyFileErrorKind kind;
  };
  const Case cases[] = {
      {"malformed json", "{\"terms\": [", CustomVocabularyFileErrorKind::invalidJson},
      {"no terms", "{\"alpha\": 1}", CustomVocabularyFileErrorKind::invalidJson},
      {"term without text", "{\"terms\": [{\"weight\": 1}]}",
       CustomVocabularyFileErrorKind::invalidJson},
      {"wrong type", "{\"terms\": [{\"text\": \"a\", \"weight\": \"x\"}]}",
       CustomVocabularyFileErrorKind::invalidJson},
      {"fractional length", "{\"terms\": [], \"minTermLength\": 2.5}",
       CustomVocabularyFileErrorKind::invalidJson},
      {"term list not utf-8", "Alpha\n\xff\n", CustomVocabularyFileErrorKind::notUtf8},
  };
  for (const Case& c : cases) {
    try {
      CustomVocabularyContext::load(write(c.bytes));
      ADD_FAILURE() << c.name << ": no error";
    } catch (const CustomVocabularyFileError& error) {
      EXPECT_EQ(error.kind(), c.kind) << c.name;
    }
  }
  EXPECT_THROW(CustomVocabularyContext::load(folder_ / "missing"), CustomVocabularyFileError);
}

}  // namespace
}  // namespace custom_vocabulary_test
}  // namespace corvane
