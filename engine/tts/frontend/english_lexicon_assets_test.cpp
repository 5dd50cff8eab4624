#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/tts/frontend/kokoro_ane_english_phonemizer.h"
#include "engine/tts/frontend/kokoro_ane_vocab.h"
#include "engine/tts/frontend/lexicon_asset_cache.h"
#include "engine/tts/frontend/synthesis_text_chunker.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "platform/text/characters.h"

#ifdef CORVANE_TTS_G2P_TEST_MODELS
#include "engine/tts/frontend/g2p_model.h"
#endif

namespace corvane {
namespace english_lexicon_assets_test {

// The assets tools/engine/tts/make_en_lexicon.py makes from the CMU dictionary, with the text
// its reference phonemized.
class EnglishLexiconAssetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vocab_ = std::make_unique<KokoroAneVocab>(KokoroAneVocab::load(assets_ / "vocab.json"));
    std::set<std::string> tokens;
    for (const auto& [symbol, id] : vocab_->map()) {
      tokens.insert(symbol);
      const bool isWord = platform::text::isLetter(symbol) ||
                          platform::text::isWhitespace(symbol) ||
                          (symbol.size() == 1 && symbol[0] >= '0' && symbol[0] <= '9');
      if (!isWord) punctuation_.insert(symbol);
    }
    cache_.load(assets_, tokens);
  }

  KokoroAneEnglishPhonemizer phonemizer(KokoroAneEnglishPhonemizer::GraphemeToPhoneme g2p) {
    const LexiconAssetCache::Lexicons lexicons = cache_.lexicons();
    return KokoroAneEnglishPhonemizer(lexicons.wordToPhonemes, lexicons.caseSensitiveWordToPhonemes,
                                      {}, punctuation_, std::move(g2p));
  }

  static std::vector<std::string> linesOf(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::ifstream stream(file);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
  }

  // Ids for every scalar: the vocabulary holds each symbol the lexicon uses.
  void expectEveryScalarEncoded(const std::string& phonemes) {
    const std::vector<std::int32_t> ids = vocab_->encode(phonemes);
    std::size_t scalars = 0;
    for (const char c : phonemes) scalars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    EXPECT_EQ(ids.size(), scalars + 2) << phonemes;
  }

  std::filesystem::path assets_ = CORVANE_TTS_EN_LEXICON_ASSETS;
  std::unique_ptr<KokoroAneVocab> vocab_;
  std::set<std::string> punctuation_;
  LexiconAssetCache cache_;
};

TEST_F(EnglishLexiconAssetsTest, ALicenceTextAsksTheModelForExactlyTheMissingWords) {
  ASSERT_GT(cache_.wordToPhonemes()->size(), 100000u);
  std::vector<std::string> asked;
  const KokoroAneEnglishPhonemizer english =
      phonemizer([&asked](std::string_view key) -> std::optional<std::vector<std::string>> {
        asked.emplace_back(key);
        return std::vector<std::string>{"ə"};
      });
  for (const std::string& line : linesOf(CORVANE_TTS_EN_LEXICON_TEXT)) {
    if (platform::text::trimmingWhitespace(line).empty()) continue;
    try {
      expectEveryScalarEncoded(english.phonemize(line));
    } catch (const KokoroAneError& error) {
      // A line of symbols the model does not know yields nothing; its words were still asked.
      EXPECT_EQ(error.kind(), KokoroAneErrorKind::inputProcessingFailed) << line;
    }
  }
  EXPECT_EQ(asked, linesOf(assets_ / "missing_words.txt"));
}

TEST_F(EnglishLexiconAssetsTest, LetterNamesSpellAcronyms) {
  const KokoroAneEnglishPhonemizer english = phonemizer(
      [](std::string_view) -> std::optional<std::vector<std::string>> { return std::nullopt; });
  EXPECT_EQ(english.phonemize("Hello, AI."), "həlˈO, ˈA ˈI.");
  EXPECT_EQ(english.phonemize("the cat's"), "ðə kˈæts");
}

#ifdef CORVANE_TTS_G2P_TEST_MODELS
// Text to ids: chunks, the CMU-derived lexicon, the copying test model through ONNX Runtime for
// what the lexicon lacks, and the vocabulary.
TEST_F(EnglishLexiconAssetsTest, ChunksBecomeIdsWithTheTestModel) {
  G2PModel model([] { return std::filesystem::path(CORVANE_TTS_G2P_TEST_MODELS) / "float32"; });
  const KokoroAneEnglishPhonemizer english =
      phonemizer([&model](std::string_view key) { return model.phonemize(key); });
  EXPECT_EQ(english.phonemize("Hello, don't."), "həlˈO, donʔt.");

  std::string text;
  for (const std::string& line : linesOf(CORVANE_TTS_EN_LEXICON_TEXT)) text += line + "\n";
  // Phonemes run longer than their letters: a chunk of 200 stays within the model's 510.
  const std::vector<std::string> chunks =
      chunkText(text.substr(0, 6000), 200, defaultChunkBreakCharacters(), true);
  ASSERT_GT(chunks.size(), 10u);
  for (const std::string& chunk : chunks) {
    const std::vector<std::int32_t> ids = vocab_->encode(english.phonemize(chunk));
    EXPECT_GT(ids.size(), 2u);
    EXPECT_EQ(ids.front(), 0);
    EXPECT_EQ(ids.back(), 0);
  }
}
#endif

}  // namespace english_lexicon_assets_test
}  // namespace corvane
