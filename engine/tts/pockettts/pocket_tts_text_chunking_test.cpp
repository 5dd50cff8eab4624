#include "engine/tts/pockettts/pocket_tts_text_chunking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tts/frontend/sentence_piece_tokenizer.h"
#include "engine/tts/pockettts/pocket_tts_constants_bundle.h"
#include "engine/tts/pockettts/pocket_tts_error.h"
#include "engine/tts/pockettts/pocket_tts_model_inputs.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/testing/temporary_folder.h"

namespace corvane::PocketTtsSynthesizer {

void PrintTo(const TextChunk& chunk, std::ostream* out) {
  *out << "{\"" << chunk.text << "\", " << (chunk.isMidSentence ? "mid" : "start") << "}";
}

namespace pocket_tts_text_chunking_test {

// A unigram model trained by sentencepiece's own trainer at build time.
const SentencePieceTokenizer& referenceTokenizer() {
  static const SentencePieceTokenizer tokenizer = [] {
    std::ifstream file(CORVANE_POCKETTTS_TOKENIZER_MODEL, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return SentencePieceTokenizer(bytes.str());
  }();
  return tokenizer;
}

std::string failureText(const std::function<void()>& action) {
  try {
    action();
  } catch (const PocketTTSError& error) {
    return error.what();
  }
  return "no error";
}

TEST(PocketTtsChunkBudgetTest, TokenLimitAfterTheVoice) {
  EXPECT_EQ(chunkTokenLimit(50, 0), 50);
  EXPECT_EQ(chunkTokenLimit(600, 0), 511);
  EXPECT_EQ(chunkTokenLimit(50, 510), 1);
  EXPECT_EQ(failureText([] { chunkTokenLimit(0, 0); }),
            "Processing failed: PocketTTS maxTokensPerChunk must be greater than zero");
  EXPECT_EQ(failureText([] { chunkTokenLimit(5, -1); }),
            "Processing failed: PocketTTS voice cache position cannot be negative");
  EXPECT_EQ(failureText([] { chunkTokenLimit(50, 511); }),
            "Processing failed: PocketTTS voice conditioning uses 511 of 512 cache positions, "
            "leaving too little room for generation");
}

TEST(PocketTtsChunkBudgetTest, CachePositionAfterTheVoice) {
  EXPECT_EQ(cachePositionAfterVoice({std::vector<float>(10240), 10, std::nullopt}), 11);
  EXPECT_EQ(cachePositionAfterVoice({{}, 0, std::nullopt}), 0);
  PocketTtsVoiceCacheSnapshot snapshot{{{{}, 100}, {{}, 120}, {{}, 90}}, 7};
  EXPECT_EQ(cachePositionAfterVoice({{}, 3, snapshot}), 120);
  EXPECT_EQ(cachePositionAfterVoice({{}, 3, PocketTtsVoiceCacheSnapshot{{}, 7}}), 7);
}

TEST(PocketTtsPrepareTextTest, PreparesForTheModel) {
  struct Case {
    std::string text;
    bool midSentence;
    PocketTtsLanguage language;
    std::string prepared;
    int framesAfterEos;
  };
  const std::string pad(8, ' ');
  const Case cases[] = {
      {"hello world", false, PocketTtsLanguage::english, pad + "Hello world.", 3},
      {"one two three four five", false, PocketTtsLanguage::english, "One two three four five.", 1},
      {"  one  two\nthree ", true, PocketTtsLanguage::english, "one two three", 1},
      {"Yes, no;", false, PocketTtsLanguage::english, pad + "Yes, no.", 3},
      {"really?", false, PocketTtsLanguage::english, pad + "Really?", 3},
      {"", false, PocketTtsLanguage::english, pad, 3},
      {"\u2018hi\u2019 \u201cyou\u201d", false, PocketTtsLanguage::english, pad + "'hi' \"you\".",
       3},
      {"\u00abbonjour\u00a0toi\u00bb", false, PocketTtsLanguage::french24L,
       pad + "\"bonjour toi\".", 3},
      {"\u00abbonjour\u00bb", false, PocketTtsLanguage::english, pad + "\u00abbonjour\u00bb.", 3},
      {"\u00e9t\u00e9 chaud", false, PocketTtsLanguage::french24L, pad + "\u00c9t\u00e9 chaud.", 3},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(prepareText(item.text, item.midSentence, item.language),
              (PreparedText{item.prepared, item.framesAfterEos}))
        << item.text;
  }
}

// sentencepiece's own encoder on the same model, one line of ids per line of text.
std::vector<std::vector<int>> referenceIds(const std::vector<std::string>& texts) {
  const platform::testing::TemporaryFolder folder;
  const auto input = folder / "texts.txt";
  const auto output = folder / "ids.txt";
  {
    std::ofstream lines(input);
    for (const auto& text : texts) lines << text << '\n';
  }
  const std::string command = std::string("'") + CORVANE_POCKETTTS_SPM_ENCODE + "' --model='" +
                              CORVANE_POCKETTTS_TOKENIZER_MODEL + "' --output_format=id --input='" +
                              input.string() + "' > '" + output.string() + "'";
  if (std::system(command.c_str()) != 0) ADD_FAILURE() << command;
  std::vector<std::vector<int>> ids;
  std::ifstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::vector<int> row;
    std::istringstream numbers(line);
    for (int id = 0; numbers >> id;) row.push_back(id);
    ids.push_back(std::move(row));
  }
  return ids;
}

// The model reads words by their word-start pieces, as sentencepiece itself encodes a text.
TEST(PocketTtsModelTokensTest, EncodesPreparedTextsLikeSentencepiece) {
  const auto english = PocketTtsLanguage::english;
  const std::vector<std::string> texts = {
      prepareText("the licence terms apply to you", false, english).text,
      prepareText("hello world", false, english).text,
      prepareText("copyright notice, and the", true, english).text,
      prepareText("It costs 1,000 dollars; maybe more?", false, english).text,
      prepareText("\u00e9t\u00e9 caf\u00e9 na\u00efve", false, PocketTtsLanguage::french24L).text,
      prepareText("\u2018quoted\u2019 \u201cwords\u201d here", false, english).text,
  };
  const auto expected = referenceIds(texts);
  ASSERT_EQ(expected.size(), texts.size());
  for (std::size_t index = 0; index < texts.size(); ++index) {
    EXPECT_EQ(modelTokens(texts[index], referenceTokenizer()), expected[index])
        << "'" << texts[index] << "'";
  }
  EXPECT_TRUE(modelTokens("", referenceTokenizer()).empty());
}

TEST(PocketTtsSentenceSplitTest, SentencesAndClauses) {
  using Strings = std::vector<std::string>;
  EXPECT_EQ(splitIntoSentences("Dr. Smith arrived. It was 3.5 m long.", PocketTtsLanguage::english),
            (Strings{"Dr. Smith arrived.", "It was 3.5 m long."}));
  EXPECT_EQ(splitIntoSentences("J. Smith left.", PocketTtsLanguage::english),
            (Strings{"J. Smith left."}));
  EXPECT_EQ(splitIntoSentences("Mme. Dupont", PocketTtsLanguage::english),
            (Strings{"Mme.", "Dupont"}));
  EXPECT_EQ(splitIntoSentences("Mme. Dupont", PocketTtsLanguage::french24L),
            (Strings{"Mme. Dupont"}));
  EXPECT_EQ(splitIntoSentences("Wait... what?! no", PocketTtsLanguage::english),
            (Strings{"Wait.", ".", ".", "what?", "!", "no"}));
  EXPECT_EQ(splitAtClauseBreaks("1,000 people, maybe more"),
            (Strings{"1,000 people,", "maybe more"}));
  EXPECT_EQ(splitAtClauseBreaks("a; b: c,d"), (Strings{"a;", "b:", "c,", "d"}));
}

// A "." ends a sentence by the word before it, cut into characters: marks stay with their
// letters, white space that trimming cuts from the sentence's first character is not part of
// the word, and a sentence runs on over decimals, initials and abbreviations.
TEST(PocketTtsSentenceSplitTest, TheWordBeforeEachDotDecides) {
  using Strings = std::vector<std::string>;
  const struct {
    std::string text;
    PocketTtsLanguage language;
    Strings sentences;
  } cases[] = {
      {"It was 1.5 or 2.25 m. Then J. R. R. Tolkien wrote. A. b.",
       PocketTtsLanguage::english,
       {"It was 1.5 or 2.25 m.", "Then J. R. R. Tolkien wrote.", "A. b."}},
      {" \u0301X. next", PocketTtsLanguage::english, {"\u0301X.", "next"}},
      {"\u00C9. Zola \u00E9crit. \u00C7a va.",
       PocketTtsLanguage::english,
       {"\u00C9. Zola \u00E9crit.", "\u00C7a va."}},
      {"e\u0301. f E\u0301. g", PocketTtsLanguage::english, {"e\u0301.", "f E\u0301. g"}},
      {"\U0001F44D. \U0001F44D ok. \U0001F1EC\U0001F1E7. x",
       PocketTtsLanguage::english,
       {"\U0001F44D.", "\U0001F44D ok.", "\U0001F1EC\U0001F1E7.", "x"}},
      {"foo . bar. Dr . Who", PocketTtsLanguage::english, {"foo .", "bar.", "Dr . Who"}},
      {"DR. who. approx. 5. Approximately. x",
       PocketTtsLanguage::english,
       {"DR. who.", "approx. 5.", "Approximately.", "x"}},
      {"\u212A. x", PocketTtsLanguage::english, {"\u212A. x"}},  // the Kelvin sign, upper case
      {"3.5. 4.", PocketTtsLanguage::english, {"3.5.", "4."}},
      {"M. Dupont et Mme. Durand. Fin.",
       PocketTtsLanguage::french24L,
       {"M. Dupont et Mme. Durand.", "Fin."}},
      {"a\u00A0Dr. b\u3000St. c", PocketTtsLanguage::english, {"a\u00A0Dr. b\u3000St. c"}},
      {"1.\u0661 x. Supercalifragilisticexpialidocious. Next",
       PocketTtsLanguage::english,
       {"1.\u0661 x.", "Supercalifragilisticexpialidocious.", "Next"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(splitIntoSentences(c.text, c.language), c.sentences);
  }
}

TEST(PocketTtsSplitIntoChunksTest, ShortTextsStayWhole) {
  const auto& tokenizer = referenceTokenizer();
  EXPECT_EQ(splitIntoChunks("", tokenizer, 50, 50, 0, PocketTtsLanguage::english),
            (std::vector<TextChunk>{{"", false}}));
  // Normalized only: no capital and no final dot.
  EXPECT_EQ(splitIntoChunks("  the  licence\u2019s terms ", tokenizer, 50, 50, 0,
                            PocketTtsLanguage::english),
            (std::vector<TextChunk>{{"the licence's terms", false}}));
}

// The budget counts what the model reads: a sentence of 20 words is far below 50 of them.
TEST(PocketTtsSplitIntoChunksTest, ASentenceWithinTheTargetStaysOneChunk) {
  const std::string sentence =
      "This program is free software, and you can redistribute it and modify it under the terms "
      "of the license.";
  const auto prepared = prepareText(sentence, false, PocketTtsLanguage::english).text;
  const auto expected = referenceIds({sentence, prepared});
  ASSERT_EQ(expected.size(), 2U);
  ASSERT_LE(expected[0].size(), 50U);
  ASSERT_LE(expected[1].size(), 50U);
  EXPECT_EQ(splitIntoChunks(sentence, referenceTokenizer(), 50, 50, 0, PocketTtsLanguage::english),
            (std::vector<TextChunk>{{sentence, false}}));
}

// Every chunk that can still be cut fits the hard limit and the cache once prepared.
void expectChunksFit(const std::vector<TextChunk>& chunks, std::int64_t maxTokens,
                     std::int64_t position) {
  for (const auto& chunk : chunks) {
    const auto prepared = prepareText(chunk.text, chunk.isMidSentence, PocketTtsLanguage::english);
    const auto tokens =
        static_cast<std::int64_t>(modelTokens(prepared.text, referenceTokenizer()).size());
    if (chunk.text.find(' ') == std::string::npos) continue;
    EXPECT_LE(tokens, maxTokens) << chunk.text;
    EXPECT_LE(position + tokens + chunkFrameEstimate(prepared.text), 512) << chunk.text;
  }
}

std::string joinedChunkTexts(const std::vector<TextChunk>& chunks) {
  std::string text;
  for (const auto& chunk : chunks) text += (text.empty() ? "" : " ") + chunk.text;
  return text;
}

TEST(PocketTtsSplitIntoChunksTest, LongTextsAreCutBySentencesClausesAndWords) {
  const auto& tokenizer = referenceTokenizer();
  const std::string sentences =
      "This program is free software. You can redistribute it and modify it under the terms of "
      "the license. It is distributed in the hope that it will be useful.";
  const auto bySentence =
      splitIntoChunks(sentences, tokenizer, 20, 20, 0, PocketTtsLanguage::english);
  ASSERT_GE(bySentence.size(), 2U);
  EXPECT_EQ(joinedChunkTexts(bySentence), sentences);
  expectChunksFit(bySentence, 20, 0);

  std::string words;
  for (int index = 0; index < 40; ++index) words += "software license copyright notice ";
  const auto byWords = splitIntoChunks(words, tokenizer, 12, 12, 0, PocketTtsLanguage::english);
  ASSERT_GE(byWords.size(), 2U);
  EXPECT_FALSE(byWords.front().isMidSentence);
  for (std::size_t index = 1; index < byWords.size(); ++index)
    EXPECT_TRUE(byWords[index].isMidSentence);
  expectChunksFit(byWords, 12, 0);

  // Little room in the cache: the frame estimate cuts the pieces smaller.
  const auto crowded =
      splitIntoChunks(sentences, tokenizer, 50, 50, 470, PocketTtsLanguage::english);
  expectChunksFit(crowded, 50, 470);
  EXPECT_EQ(joinedChunkTexts(crowded), sentences);

  // A word that cannot fit is a chunk of its own.
  const std::string longWord(200, 'x');
  const auto withLongWord =
      splitIntoChunks("a b " + longWord + " c d", tokenizer, 10, 10, 0, PocketTtsLanguage::english);
  EXPECT_NE(std::find_if(withLongWord.begin(), withLongWord.end(),
                         [&](const TextChunk& chunk) { return chunk.text == longWord; }),
            withLongWord.end());
}

TEST(PocketTtsSplitIntoChunksTest, CutPiecesMergeOnlyWithEachOther) {
  const auto& tokenizer = referenceTokenizer();
  std::string cut;
  for (int index = 0; index < 20; ++index) cut += "copyright notice, ";
  const std::string text = "Yes. No. " + cut + "end. Done.";
  const auto chunks = splitIntoChunks(text, tokenizer, 24, 24, 0, PocketTtsLanguage::english);
  ASSERT_GE(chunks.size(), 3U);
  // The short sentences before the cut one merge; the cut sentence's later pieces carry the flag.
  EXPECT_EQ(chunks.front(), (TextChunk{"Yes. No.", false}));
  bool sawMid = false;
  for (const auto& chunk : chunks) sawMid = sawMid || chunk.isMidSentence;
  EXPECT_TRUE(sawMid);
  EXPECT_EQ(joinedChunkTexts(chunks), text);
}

TEST(PocketTtsFrameEstimateTest, EstimatesAndLimits) {
  EXPECT_EQ(chunkFrameEstimate(""), 25);
  EXPECT_EQ(chunkFrameEstimate("        Hello world."), 38);  // ceil(3 × 12.5)
  EXPECT_EQ(generationFrameLimit("one two  three"), 62);      // trunc(5 × 12.5)
  EXPECT_EQ(generationFrameLimit(""), 25);
}

TEST(PocketTtsModelInputsTest, EmbeddingRowsAreClampedIntoTheTable) {
  PocketTtsConstantsBundle constants;
  constants.textEmbedTable.resize(4001 * 1024);
  for (std::size_t row = 0; row < 4001; ++row)
    constants.textEmbedTable[row * 1024] = static_cast<float>(row);
  const int ids[] = {-3, 70000, 5};
  const auto rows = embedTextTokens(ids, constants);
  ASSERT_EQ(rows.size(), 3U);
  EXPECT_EQ(rows[0][0], 0);
  EXPECT_EQ(rows[1][0], 4000);
  EXPECT_EQ(rows[2][0], 5);
  EXPECT_EQ(rows[2].size(), 1024U);
  EXPECT_TRUE(embedTextTokens({}, constants).empty());
  // No row to clamp to: refused rather than read before the table.
  EXPECT_THROW(embedTextTokens(ids, PocketTtsConstantsBundle{}), PocketTTSError);
}

TEST(PocketTtsModelInputsTest, LatentArrays) {
  std::vector<float> values(40);
  for (std::size_t index = 0; index < values.size(); ++index)
    values[index] = static_cast<float>(index);
  const auto latent = makeLatentInput(values);
  EXPECT_EQ(latent->shape(), (std::vector<std::int64_t>{1, 1, 32}));
  EXPECT_EQ(latent->value(31), 31);
  EXPECT_EQ(makeBosEmbeddingArray(values)->shape(), (std::vector<std::int64_t>{32}));
  EXPECT_TRUE(std::isnan(makeNaNLatentInput()->value(17)));
  EXPECT_THROW(makeLatentInput(std::vector<float>(31)), PocketTTSError);
  EXPECT_THROW(makeBosEmbeddingArray(std::vector<float>(3)), PocketTTSError);
}

}  // namespace pocket_tts_text_chunking_test
}  // namespace corvane::PocketTtsSynthesizer
