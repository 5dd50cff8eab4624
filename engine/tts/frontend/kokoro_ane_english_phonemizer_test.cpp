#include "engine/tts/frontend/kokoro_ane_english_phonemizer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "platform/log/capture_sink.h"

namespace corvane {
namespace kokoro_ane_english_phonemizer_test {

using Tokens = std::vector<std::string>;

// One token per character, the way the lexicon files hold pronunciations.
Tokens tokensOf(std::string_view phonemes) {
  Tokens tokens;
  for (std::size_t index = 0; index < phonemes.size();) {
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(phonemes[index]);
    if (lead >= 0xF0) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = 3;
    } else if (lead >= 0xC0) {
      length = 2;
    }
    tokens.emplace_back(phonemes.substr(index, length));
    index += length;
  }
  return tokens;
}

std::shared_ptr<const PhonemeLexicon> lexiconOf(
    std::initializer_list<std::pair<std::string, std::string>> entries) {
  PhonemeLexicon lexicon;
  for (const auto& [word, phonemes] : entries) lexicon[word] = tokensOf(phonemes);
  return std::make_shared<const PhonemeLexicon>(std::move(lexicon));
}

class KokoroAneEnglishPhonemizerTest : public ::testing::Test {
 protected:
  KokoroAneEnglishPhonemizer phonemizer(std::map<std::string, std::string> custom = {},
                                        std::set<std::string> punctuation = {",", ".", "“", "!"},
                                        std::shared_ptr<const PhonemeLexicon> caseSensitive = {}) {
    return KokoroAneEnglishPhonemizer(
        lower_, caseSensitive ? caseSensitive : caseSensitive_, custom, punctuation,
        [this](std::string_view key) -> std::optional<std::vector<std::string>> {
          asked_.emplace_back(key);
          if (key == "boom") throw std::runtime_error("model missing");
          if (key == "zork" || key == "zork's") return Tokens{"z", "ˈ", "ɔ", "ɹ", "k"};
          return std::nullopt;
        });
  }

  std::shared_ptr<const PhonemeLexicon> lower_ = lexiconOf({
      {"hello", "həlˈO"},  {"world", "wˈɜɹld"}, {"don't", "dˈOnt"},
      {"well", "wˈɛl"},    {"known", "nˈOn"},   {"coop", "kˈOɑp"},
      {"cat", "kˈæt"},     {"dog", "dˈɔɡ"},     {"bus", "bˈʌs"},
      {"rock", "ɹˈɑk"},    {"roll", "ɹˈOl"},    {"n", "ˈɛn"},
      {"'tis", "tˈɪz"},    {"nasa", "nˈæsə"},   {"x", "ˈɛks"},
      {"ai", "ˈaɪ"},       {"us", "ˈʌs"},       {"blocked", "blˈɑkt"},
      {"b2b", "bˌitəbˈi"}, {"empty", ""},       {"mother-in-law", "mˈʌðɚɹɪnlˌɔ"},
  });
  std::shared_ptr<const PhonemeLexicon> caseSensitive_ = lexiconOf({
      {"A", "ˈA"},
      {"I", "ˈI"},
      {"N", "ˈɛn"},
      {"B", "bˈi"},
      {"C", "sˈi"},
      {"U", "jˈu"},
      {"S", "ˈɛs"},
      {"Blocked", ""},
  });
  std::vector<std::string> asked_;
};

TEST_F(KokoroAneEnglishPhonemizerTest, ResolvesWordsAndAttachesAllowedPunctuation) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"hello, world.", "həlˈO, wˈɜɹld."},
      {"“hello", "“ həlˈO"},
      {"hello... world!", "həlˈO... wˈɜɹld!"},
      {"hello? world;", "həlˈO wˈɜɹld"},
      {"don’t", "dˈOnt"},
      {"'Tis hello", "tˈɪz həlˈO"},
      {"'hello'", "həlˈO"},
      {"rock 'n' roll", "ɹˈɑk ˈɛn ɹˈOl"},
      {"well-known", "wˈɛl nˈOn"},
      {"co-op", "kˈOɑp"},
      {"AI", "ˈA ˈI"},
      {"NASA", "nˈæsə"},
      {"NBC", "ˈɛn bˈi sˈi"},
      {"cat's dog's bus's x's", "kˈæts dˈɔɡz bˈʌsᵻz ˈɛksᵻz"},
      {"mother-in-law's", "mˈʌðɚɹɪnlˌɔz"},
      {"B2B", "bˌitəbˈi"},
      {"hello -- world", "həlˈO wˈɜɹld"},
      {"  \t hello\n", "həlˈO"},
  };
  const KokoroAneEnglishPhonemizer english = phonemizer();
  for (const Case& c : cases) EXPECT_EQ(english.phonemize(c.text), c.expected) << c.text;
  EXPECT_TRUE(asked_.empty());
}

TEST_F(KokoroAneEnglishPhonemizerTest, WithoutAllowedPunctuationOnlyWordsRemain) {
  EXPECT_EQ(phonemizer({}, {}).phonemize("hello, world."), "həlˈO wˈɜɹld");
}

TEST_F(KokoroAneEnglishPhonemizerTest, TheModelIsAskedForTheKeyOfWhatNothingElseResolves) {
  const KokoroAneEnglishPhonemizer english = phonemizer();
  // A case-sensitive entry without tokens blocks the lower-case one.
  EXPECT_EQ(english.phonemize("Blocked hello"), "həlˈO");
  // Possessive stems never reach the model; the whole word's key does.
  EXPECT_EQ(english.phonemize("Zork's hello"), "zˈɔɹk həlˈO");
  // Each piece of a compound is asked; one unresolved piece sends the whole word's key.
  EXPECT_EQ(english.phonemize("hello qux-zork"), "həlˈO");
  EXPECT_EQ(asked_, (std::vector<std::string>{"blocked", "zork's", "qux", "zork", "quxzork"}));
}

TEST_F(KokoroAneEnglishPhonemizerTest, CustomEntriesComeFirstAndStandUnchanged) {
  EXPECT_EQ(phonemizer({{"hello", "HI"}, {"nasa", "X"}}).phonemize("hello NASA"), "HI X");
  // An empty custom pronunciation is still joined in.
  EXPECT_EQ(phonemizer({{"hello", ""}}).phonemize("hello world"), " wˈɜɹld");
}

TEST_F(KokoroAneEnglishPhonemizerTest, InputErrors) {
  const KokoroAneEnglishPhonemizer english = phonemizer();
  const std::vector<std::pair<std::string, std::string>> cases{
      {" \n\t ", "KokoroAne input processing failed: (empty input)"},
      {"  ? ", "KokoroAne input processing failed: produced no phonemes for input '?'"},
      {"empty", "KokoroAne input processing failed: produced no phonemes for input 'empty'"},
      {"’", "KokoroAne input processing failed: produced no phonemes for input '’'"},
  };
  for (const auto& [text, message] : cases) {
    try {
      english.phonemize(text);
      ADD_FAILURE() << text;
    } catch (const KokoroAneError& error) {
      EXPECT_EQ(error.kind(), KokoroAneErrorKind::inputProcessingFailed);
      EXPECT_EQ(error.what(), message);
    }
  }
}

// The user's words are what a warning is about, and they stay out of the log unless private
// logging is switched on.
TEST_F(KokoroAneEnglishPhonemizerTest, WarningsKeepTheUsersWordsPrivate) {
  const platform::log::ScopedCaptureSink capture;
  // "US" cannot be spelled without "U" and "S": the lexicon reads it.
  const auto withoutLetters = lexiconOf({{"A", "ˈA"}});
  EXPECT_EQ(phonemizer({}, {","}, withoutLetters).phonemize("US, secretword"), "ˈʌs,");
  EXPECT_THROW(phonemizer().phonemize("hello boom"), std::runtime_error);

  std::vector<std::string> messages;
  for (const auto& record : capture.records()) {
    EXPECT_EQ(record.category, "KokoroAneEnglishPhonemizer");
    EXPECT_EQ(record.level, platform::log::Level::error);
    messages.push_back(record.message);
  }
  EXPECT_EQ(messages,
            (std::vector<std::string>{
                "Letter-name override unspellable (missing per-letter lexicon entries); falling "
                "back to the bundled pronunciation of <private>",
                "G2P returned nil, skipping word <private>",
                "G2P failed (model missing) on word <private>"}));
}

TEST_F(KokoroAneEnglishPhonemizerTest, ALongPossessiveChainStaysOffTheStack) {
  std::string word = "cat";
  for (int i = 0; i < 20000; ++i) word += "'s";
  EXPECT_THROW(phonemizer().phonemize(word), KokoroAneError);
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0].size(), word.size());
}

TEST(KokoroAneEnglishPhonemizerStepsTest, TokenizeAndLookupKey) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> tokenized{
      {"rock 'n' roll", {"rock", "'", "n", "'", "roll"}},
      {"'Tis 'twas, 'hello'", {"'Tis", "'twas", ",", "'", "hello", "'"}},
      {"don't B2B well-known", {"don't", "B2B", "well-known"}},
      {"dogs' bone", {"dogs", "'", "bone"}},
      {"e\xCC\x81t\xC3\xA9!", {"e\xCC\x81t\xC3\xA9", "!"}},
      {"a\u00A0b\u2003c", {"a", "b", "c"}},
  };
  for (const auto& [text, tokens] : tokenized) {
    EXPECT_EQ(KokoroAneEnglishPhonemizer::tokenize(text), tokens) << text;
  }
  EXPECT_EQ(KokoroAneEnglishPhonemizer::normalizeApostrophes("it’s ‘x’ ʼa"), "it's 'x' 'a");
  const std::vector<std::pair<std::string, std::string>> keys{
      {"Well-Known", "wellknown"},
      {"U.S.A.", "usa"},
      {"Don't", "don't"},
      {"--", ""},
      {"ÉTÉ", "été"},
      {"B2B", "b2b"},
      {"x²", "x"},  // a superscript digit is no decimal digit
  };
  for (const auto& [word, key] : keys) {
    EXPECT_EQ(KokoroAneEnglishPhonemizer::lookupKey(word), key) << word;
  }
}

}  // namespace kokoro_ane_english_phonemizer_test
}  // namespace corvane
