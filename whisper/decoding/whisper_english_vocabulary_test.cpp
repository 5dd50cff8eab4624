#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json/json.h"
#include "platform/text/bpe_tokenizer.h"
#include "whisper/decoding/whisper_tokenizer_wrapper.h"

namespace whisper_english_vocabulary_test {
namespace {

// testdata/gpt2_reference holds GPT-2's byte-pair ranks and the ids js-tiktoken's encoder gives
// some fourteen hundred strings (tools/whisper/gpt2_reference.mjs); the build turns the ranks into
// the English-only tokenizer.json (tools/whisper/make_english_tokenizer.py).
const std::string kReferenceFolder = LARKSPUR_GPT2_REFERENCE;
const std::string kTokenizerFolder = LARKSPUR_ENGLISH_TOKENIZER;

larkspur::WhisperTokenizerWrapper englishTokenizer() {
  return larkspur::WhisperTokenizerWrapper(
      platform::text::BpeTokenizer::fromFolder(kTokenizerFolder), kTokenizerFolder);
}

TEST(WhisperEnglishVocabulary, EncodesAsTheRankEncoderAndDecodesBack) {
  const auto tokenizer = englishTokenizer();
  const auto reference =
      platform::json::JsonDocument::parseFile(kReferenceFolder + "/reference.json");
  int mismatches = 0;
  for (const auto& entry : reference.root()["encoded"].elements()) {
    const std::string text = *entry["text"].asString();
    std::vector<std::int64_t> ids;
    for (const auto& id : entry["ids"].elements()) ids.push_back(*id.asInt());
    const bool same = tokenizer.encode(text) == ids && tokenizer.decode(ids) == text;
    EXPECT_TRUE(same) << "\"" << text << "\"";
    if (!same && ++mismatches > 5) break;
  }
}

TEST(WhisperEnglishVocabulary, PutsTheSpecialTokensAtTheEnglishOnlyIds) {
  const auto tokenizer = englishTokenizer();
  const auto& special = tokenizer.specialTokens();
  EXPECT_EQ(special.endToken, 50256);
  EXPECT_EQ(special.specialTokenBegin, 50256);
  EXPECT_EQ(special.startOfTranscriptToken, 50257);
  EXPECT_EQ(special.englishToken, 50258);
  EXPECT_EQ(special.translateToken, 50357);
  EXPECT_EQ(special.transcribeToken, 50358);
  EXPECT_EQ(special.startOfPreviousToken, 50360);
  EXPECT_EQ(special.noSpeechToken, 50361);
  EXPECT_EQ(special.noTimestampsToken, 50362);
  EXPECT_EQ(special.timeTokenBegin, 50363);
  EXPECT_EQ(special.whitespaceToken, 220);
  EXPECT_EQ(tokenizer.convertIdToToken(51863), "<|30.00|>");
  EXPECT_EQ(tokenizer.convertIdToToken(51864), std::nullopt);
}

}  // namespace
}  // namespace whisper_english_vocabulary_test
