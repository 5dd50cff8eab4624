#include "engine/asr/vocabulary/arpa_language_model.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/log/capture_sink.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace arpa_language_model_test {
namespace {

using Entry = ARPALanguageModel::Entry;

class ARPALanguageModelTest : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& bytes) {
    const auto file = folder_ / "model.arpa";
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

  std::vector<std::string> warnings() const {
    std::vector<std::string> lines;
    for (const auto& record : capture_.records()) {
      if (record.category == "ARPALanguageModel") lines.push_back(record.message);
    }
    return lines;
  }

  platform::testing::TemporaryFolder folder_;
  platform::log::ScopedCaptureSink capture_;
};

TEST_F(ARPALanguageModelTest, ReadsUnigramsAndBigramsAsNaturalLogs) {
  const auto model = ARPALanguageModel::load(
      write("\\data\\\nngram 1=3\nngram "
            "2=2\n\n\\1-grams:\n-1\tthe\t-0.5\n-2\tcat\n-3\tdog\tnot-a-number\n"
            "\n\\2-grams:\n-0.25\tthe\tcat\n-0.75\tthe dog\t-0.1\n\\3-grams:\n-0.1\tthe\tcat\tsat\n"
            "\\end\\\n-9\tafter\n"));
  const float ln10 = ARPALanguageModel::ln10;
  const ARPALanguageModel::Unigrams unigrams = {
      {"the", {-1 * ln10, -0.5f * ln10}}, {"cat", {-2 * ln10, 0}}, {"dog", {-3 * ln10, 0}}};
  EXPECT_EQ(model.unigrams(), unigrams);
  ASSERT_EQ(model.bigrams().size(), 1u);
  const auto& afterThe = model.bigrams().at("the");
  EXPECT_EQ(afterThe.at("cat"), (Entry{-0.25f * ln10, 0}));
  // A writer that separates the words of an n-gram by a space still gives the pair.
  EXPECT_EQ(afterThe.at("dog"), (Entry{-0.75f * ln10, -0.1f * ln10}));
  EXPECT_TRUE(warnings().empty());
}

TEST_F(ARPALanguageModelTest, UnigramWithoutBackoff) {
  const auto model = ARPALanguageModel::load(write("\\1-grams:\n-1\tword\n"));
  EXPECT_FLOAT_EQ(model.unigrams().at("word").logProb, -2.3025851f);
  EXPECT_EQ(model.unigrams().at("word").backoff, 0);
}

TEST_F(ARPALanguageModelTest, LineEndingsAndFinalLineWithoutFeed) {
  const auto model = ARPALanguageModel::load(write("\\1-grams:\r\n-1\tone\r\n-2\ttwo"));
  EXPECT_EQ(model.unigrams().size(), 2u);
  EXPECT_TRUE(model.unigrams().contains("one"));
  EXPECT_TRUE(model.unigrams().contains("two"));
}

TEST_F(ARPALanguageModelTest, MalformedLinesAreSkippedWithAWarning) {
  const auto model = ARPALanguageModel::load(
      write("\\1-grams:\nword\t-1\n-1\tgood\n\\3-grams:\nbad\ta\tb\tc\n-1\ta\tb\tc\n"));
  EXPECT_EQ(model.unigrams().size(), 1u);
  EXPECT_TRUE(model.bigrams().empty());
  EXPECT_EQ(warnings(), (std::vector<std::string>{"Skipping malformed ARPA line: word\t-1",
                                                  "Skipping malformed ARPA line: bad\ta\tb\tc"}));
}

TEST_F(ARPALanguageModelTest, ALineThatIsNotUtf8IsSkippedNotTheEndOfTheModel) {
  const auto model =
      ARPALanguageModel::load(write("\\1-grams:\n-1\tbefore\n-1\tbad\xff\n-1\tafter\n"));
  EXPECT_TRUE(model.unigrams().contains("before"));
  EXPECT_TRUE(model.unigrams().contains("after"));
  EXPECT_EQ(model.unigrams().size(), 2u);
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_TRUE(warnings()[0].starts_with("Skipping malformed ARPA line: -1\tbad"));
}

TEST_F(ARPALanguageModelTest, AFileThatCannotBeOpenedThrows) {
  const auto missing = folder_ / "missing.arpa";
  try {
    ARPALanguageModel::load(missing);
    FAIL() << "no error";
  } catch (const ARPAError& error) {
    EXPECT_EQ(error.kind(), ARPAErrorKind::cannotOpen);
    EXPECT_EQ(std::string(error.what()), "Cannot open ARPA file: " + missing.string());
  }
}

TEST(ARPALanguageModelScoreTest, BacksOffToUnigrams) {
  const ARPALanguageModel model({{"the", {-1.0f, -0.5f}}, {"cat", {-2.0f, 0}}},
                                {{"the", {{"cat", {-0.3f, -9.0f}}}}});
  struct Case {
    const char* word;
    std::optional<std::string_view> previous;
    float expected;
  };
  const Case cases[] = {
      {"cat", "the", -0.3f},              // the bigram itself, its own back-off unused
      {"the", "the", -0.5f - 1.0f},       // back-off of the previous word plus unigram
      {"cat", std::nullopt, -2.0f},       // no history
      {"zebra", "yak", -23.026f},         // both unknown
      {"zebra", "the", -0.5f - 23.026f},  // unknown word after a known one
      {"cat", "yak", -2.0f},              // unknown history backs off with 0
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(model.bigramScore(c.word, c.previous), c.expected) << c.word;
  }
}

}  // namespace
}  // namespace arpa_language_model_test
}  // namespace corvane
