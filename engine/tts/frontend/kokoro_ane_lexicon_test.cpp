#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/tts/frontend/kokoro_ane_lexicon.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace kokoro_ane_lexicon_test {

class KokoroAneLexiconTest : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& content) {
    const auto file = folder_ / "es_lexicon_cache.json";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    return file;
  }

  platform::testing::TemporaryFolder folder_;
};

TEST_F(KokoroAneLexiconTest, LooksUpAsWrittenThenLowerCased) {
  const auto lexicon = KokoroAneLexicon::load(
      write(R"({"lower":{"paris":["p","a","ʁ","i"],"vide":[],"Grand":["ɡ"],"caf\u00e9":["k"]},)"
            R"("caseSensitive":{"Paris":["P"]},"hAspire":["haricot","haricot"],"other":1})"));
  EXPECT_EQ(lexicon.lookup("Paris"), "P");
  EXPECT_EQ(lexicon.lookup("PARIS"), "paʁi");
  EXPECT_EQ(lexicon.lookup("vide"), "");
  // The query is lower-cased, the key is not.
  EXPECT_EQ(lexicon.lookup("Grand"), std::nullopt);
  // The same word with a combining accent.
  EXPECT_EQ(lexicon.lookup("cafe\u0301"), "k");
  EXPECT_EQ(lexicon.hAspireWords.size(), 1u);
  EXPECT_EQ(KokoroAneLexicon::empty().lookup("paris"), std::nullopt);
}

TEST_F(KokoroAneLexiconTest, OptionalMembersMayBeAbsentOrNullAndBadFilesSayWhy) {
  const auto onlyLower = KokoroAneLexicon::load(write(R"({"lower":{"a":["a"]}})"));
  EXPECT_TRUE(onlyLower.caseSensitive.empty());
  const auto nulls =
      KokoroAneLexicon::load(write(R"({"lower":{"a":["a"]},"caseSensitive":null,"hAspire":null})"));
  EXPECT_TRUE(nulls.hAspireWords.empty());
  for (const std::string bad : {R"({"caseSensitive":{}})", R"({"lower":{"a":"a"}})",
                                R"({"lower":{"a":[1]}})", "not json"}) {
    try {
      KokoroAneLexicon::load(write(bad));
      ADD_FAILURE() << bad;
    } catch (const KokoroAneError& error) {
      EXPECT_TRUE(
          std::string(error.what())
              .starts_with("KokoroAne input processing failed: Failed to load lexicon cache "
                           "es_lexicon_cache.json: "))
          << error.what();
    }
  }
  EXPECT_THROW(KokoroAneLexicon::load(folder_ / "missing.json"), KokoroAneError);
}

}  // namespace kokoro_ane_lexicon_test
}  // namespace corvane
