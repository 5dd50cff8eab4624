#include "engine/asr/parakeet/parakeet_vocabulary.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/asr/parakeet/asr_models.h"
#include "engine/models/testing/hub_test_support.h"
#include "engine/models/testing/test_files.h"
#include "platform/log/capture_sink.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

struct ParseCase {
  const char* name;
  const char* json;
  ParakeetVocabulary expected;
};

TEST(ParakeetVocabularyTest, ReadsBothShapes) {
  const ParseCase cases[] = {
      {"array", R"(["<blank>", "▁the", "s"])", {{0, "<blank>"}, {1, "▁the"}, {2, "s"}}},
      {"sparse object", R"({"0": "a", "5": "b"})", {{0, "a"}, {5, "b"}}},
      {"empty array", "[]", {}},
      {"empty object", "{}", {}},
      {"negative key", R"({"-2": "neg"})", {{-2, "neg"}}},
      // Keys that are no decimal integer, or name an id no model can output, are skipped.
      {"skipped keys",
       R"({"x1": "a", "": "b", "1.5": "c", " 3": "d", "4 ": "e", "+": "f",
                          "99999999999": "g", "99999999999999999999": "h", "9": "i"})",
       {{9, "i"}}},
  };
  for (const ParseCase& c : cases) {
    EXPECT_EQ(parseParakeetVocabulary(c.json), c.expected) << c.name;
  }
}

TEST(ParakeetVocabularyTest, SignedKeysReadAsTheSameIdOnlyOnceEach) {
  const auto vocabulary = parseParakeetVocabulary(R"({"+7": "p", "07": "q", "-2": "r"})");
  ASSERT_EQ(vocabulary.size(), 2u);
  EXPECT_TRUE(vocabulary.at(7) == "p" || vocabulary.at(7) == "q");
  EXPECT_EQ(vocabulary.at(-2), "r");
}

TEST(ParakeetVocabularyTest, TokenIdKeysFollowTheSignedDecimalForm) {
  const struct {
    const char* key;
    std::optional<std::int64_t> id;
  } cases[] = {{"0", 0},
               {"+7", 7},
               {"07", 7},
               {"-2", -2},
               {"-9223372036854775808", INT64_MIN},
               {"9223372036854775807", INT64_MAX},
               {"9223372036854775808", std::nullopt},
               {"", std::nullopt},
               {"-", std::nullopt},
               {"+-1", std::nullopt},
               {"1e3", std::nullopt},
               {"١", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parseTokenIdKey(c.key), c.id) << c.key;
}

TEST(ParakeetVocabularyTest, TellsMalformedJsonFromTheWrongShape) {
  const struct {
    const char* json;
    ParakeetVocabularyErrorKind kind;
  } cases[] = {
      {R"("text")", ParakeetVocabularyErrorKind::malformedJson},
      {"42", ParakeetVocabularyErrorKind::malformedJson},
      {R"(["a", "b")", ParakeetVocabularyErrorKind::malformedJson},
      {"", ParakeetVocabularyErrorKind::malformedJson},
      {R"({"0": 1, "1": 2})", ParakeetVocabularyErrorKind::unexpectedFormat},
      {R"(["a", 3])", ParakeetVocabularyErrorKind::unexpectedFormat},
  };
  for (const auto& c : cases) {
    try {
      parseParakeetVocabulary(c.json);
      ADD_FAILURE() << c.json;
    } catch (const ParakeetVocabularyError& error) {
      EXPECT_EQ(error.kind(), c.kind) << c.json;
    }
  }
}

class AsrModelsVocabularyTest : public ::testing::Test {
 protected:
  fs::path write(const std::string& content, const std::string& name = "parakeet_vocab.json") {
    const fs::path file = temp_ / name;
    testing::writeFile(file, content);
    return file;
  }
  std::vector<std::string> logged() const { return testing::messagesOf(sink_, "AsrModels"); }

  platform::testing::TemporaryFolder temp_;
  platform::log::ScopedCaptureSink sink_;
};

TEST_F(AsrModelsVocabularyTest, LoadsAndLogsTheTokenCount) {
  const fs::path file = write(R"(["<blank>", "▁the", "s"])");
  EXPECT_EQ(AsrModels::loadVocabulary(file).size(), 3u);
  const fs::path empty = write("{}", "vocab.json");
  EXPECT_TRUE(AsrModels::loadVocabulary(empty).empty());
  EXPECT_EQ(logged(),
            (std::vector<std::string>{"Loaded vocabulary with 3 tokens from " + file.string(),
                                      "Loaded vocabulary with 0 tokens from " + empty.string()}));
}

TEST_F(AsrModelsVocabularyTest, MissingFileIsModelNotFoundWithAWarning) {
  const fs::path file = temp_ / "vocab.json";
  try {
    AsrModels::loadVocabulary(file);
    FAIL();
  } catch (const AsrModelsError& error) {
    EXPECT_EQ(error.kind(), AsrModelsErrorKind::modelNotFound);
    EXPECT_EQ(std::string(error.what()), "ASR model 'vocab.json' not found at: " + file.string());
  }
  EXPECT_EQ(
      logged(),
      (std::vector<std::string>{"Vocabulary file not found at " + file.string() +
                                ". Please ensure the vocab file is downloaded with the models."}));
}

TEST_F(AsrModelsVocabularyTest, ParseFailuresAreLoggedAndShapeFailuresAreNot) {
  const struct {
    const char* content;
    const char* message;
    bool logsError;
  } cases[] = {
      {R"("just text")", "Vocabulary parsing failed", true},
      {"17", "Vocabulary parsing failed", true},
      {R"(["a", "b)", "Vocabulary parsing failed", true},
      {R"({"0": 1})", "Vocabulary file has unexpected format", false},
  };
  for (const auto& c : cases) {
    const fs::path file = write(c.content);
    const std::size_t before = logged().size();
    try {
      AsrModels::loadVocabulary(file);
      ADD_FAILURE() << c.content;
    } catch (const AsrModelsError& error) {
      EXPECT_EQ(error.kind(), AsrModelsErrorKind::loadingFailed);
      EXPECT_EQ(std::string(error.what()), std::string("Failed to load ASR models: ") + c.message);
    }
    const auto lines = logged();
    ASSERT_EQ(lines.size(), before + (c.logsError ? 1 : 0)) << c.content;
    if (c.logsError) {
      EXPECT_TRUE(lines.back().starts_with("Failed to load or parse vocabulary file at " +
                                           file.string() + ": "))
          << lines.back();
    }
  }
}

TEST_F(AsrModelsVocabularyTest, AnUnreadableFileIsAParseFailure) {
  // A folder where the file should be exists but cannot be read as a file.
  const fs::path folder = temp_ / "parakeet_vocab.json";
  fs::create_directories(folder);
  try {
    AsrModels::loadVocabulary(folder);
    FAIL();
  } catch (const AsrModelsError& error) {
    EXPECT_EQ(std::string(error.what()), "Failed to load ASR models: Vocabulary parsing failed");
  }
  ASSERT_FALSE(logged().empty());
  EXPECT_TRUE(logged().back().starts_with("Failed to load or parse vocabulary file at "));
}

}  // namespace
}  // namespace corvane
