#include "engine/tts/neutts/neutts_prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tts/neutts/neutts_bpe_tokenizer.h"
#include "engine/tts/neutts/neutts_constants.h"
#include "engine/tts/neutts/testing/neutts_test_files.h"
#include "platform/json/json.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace neutts_prompt_test {
namespace {

using Ids = std::vector<std::int64_t>;
using NeuTtsPrompt::PromptError;
using NeuTtsPrompt::PromptErrorKind;
using NeuTtsPrompt::SpeakerReference;

// The tiny repository's tokenizer: byte symbols are their byte's id ("a" 97, "Ġ" 32 after the
// byte-to-character table), a few merges from 256, the special tokens from 300, speech codes
// from 320.
constexpr std::int64_t kStart = 300, kEnd = 301, kGeneration = 302, kHappy = 307, kSpeech = 320;

class NeuTtsPromptTest : public ::testing::Test {
 protected:
  NeuTtsPromptTest() : tokenizer_(neutts_test_files::tinyRepository() / "tokenizer.json") {}

  PromptErrorKind buildFailure(std::string_view text, const SpeakerReference& reference,
                               std::string_view emotion, std::string* message = nullptr) {
    try {
      NeuTtsPrompt::build(tokenizer_, text, reference, emotion);
    } catch (const PromptError& error) {
      if (message != nullptr) *message = error.what();
      return error.kind();
    }
    ADD_FAILURE() << "built";
    return PromptErrorKind::unknownSpeaker;
  }

  NeuTtsBpeTokenizer tokenizer_;
};

TEST_F(NeuTtsPromptTest, NeutralPromptsEncodeTranscriptAndTextAsOneString) {
  const SpeakerReference reference{{5, 0, 63}, "ab"};
  // "ab" + " " + "cd": the pattern of the tiny tokenizer keeps the space as its own piece.
  EXPECT_EQ(NeuTtsPrompt::build(tokenizer_, "cd", reference, "neutral"),
            (Ids{kStart, 'a', 'b', ' ', 'c', 'd', kEnd, kGeneration, kSpeech + 5, kSpeech,
                 kSpeech + 63}));
}

TEST_F(NeuTtsPromptTest, EmotionalPromptsEncodeThePartsApartAroundTheEmotionToken) {
  const SpeakerReference reference{{1}, "ab"};
  EXPECT_EQ(NeuTtsPrompt::build(tokenizer_, "cd", reference, "happy"),
            (Ids{kStart, 'a', 'b', kHappy, 'c', 'd', kEnd, kGeneration, kSpeech + 1}));
  EXPECT_EQ(NeuTtsPrompt::emotionToken("surprised"), "<|SURPRISED|>");
}

TEST_F(NeuTtsPromptTest, EmptyTextAndNoCodesStillMakeAPrompt) {
  const Ids prompt = NeuTtsPrompt::build(tokenizer_, "", SpeakerReference{{}, ""}, "neutral");
  EXPECT_EQ(prompt.front(), kStart);
  EXPECT_EQ(prompt.back(), kGeneration);
}

TEST_F(NeuTtsPromptTest, CurlyQuotesEncodeLikeStraightOnesAndNfkcFoldsCompatibilityForms) {
  const SpeakerReference reference{{}, "\u201Cx\u201D"};
  EXPECT_EQ(NeuTtsPrompt::build(tokenizer_, "\u2018\uff41\ufb01\u2019", reference, "sad"),
            NeuTtsPrompt::build(tokenizer_, "'afi'", SpeakerReference{{}, "\"x\""}, "sad"));
  const auto document = platform::json::JsonDocument::parse(
      neutts_test_files::readText(neutts_test_files::reference("nfkc.json")));
  const auto cases = document.root().elements();
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    EXPECT_EQ(NeuTtsPrompt::normalizedPromptText(*c["text"].asString()), *c["nfkc"].asString());
  }
}

TEST_F(NeuTtsPromptTest, TheWindowHoldsExactly768Ids) {
  // Start, the emotion, "a", end, generation start and the codes: 5 + codes ids.
  SpeakerReference reference{std::vector<std::int64_t>(763, 7), ""};
  EXPECT_EQ(NeuTtsPrompt::build(tokenizer_, "a", reference, "angry").size(), 768u);
  reference.codes.push_back(7);
  std::string message;
  EXPECT_EQ(buildFailure("a", reference, "angry", &message), PromptErrorKind::promptTooLong);
  EXPECT_EQ(message, "Prompt is 769 tokens; prefill window is 768. Use shorter text.");
}

TEST_F(NeuTtsPromptTest, EmotionsAndTokensAreCheckedExactly) {
  std::string message;
  EXPECT_EQ(buildFailure("a", {}, "Happy", &message), PromptErrorKind::unknownEmotion);
  EXPECT_EQ(message,
            "Unknown emotion 'Happy'. Available: angry, disgusted, fearful, happy, neutral, sad, "
            "surprised");
  EXPECT_EQ(std::string(PromptError::unknownSpeaker("Emily").what()),
            "Unknown speaker 'Emily'. Available: emily, paul, sophie, steven");
  EXPECT_EQ(NeuTtsConstants::defaultEmotion, "neutral");
  EXPECT_NE(std::find(NeuTtsConstants::emotions.begin(), NeuTtsConstants::emotions.end(),
                      NeuTtsConstants::defaultEmotion),
            NeuTtsConstants::emotions.end());

  platform::testing::TemporaryFolder folder;
  const auto file = folder / "tokenizer.json";
  neutts_test_files::writeText(
      file, R"({"model":{"vocab":{"<|TEXT_PROMPT_START|>":1,"<|speech_0|>":9},"merges":[]}})");
  const NeuTtsBpeTokenizer bare(file);
  try {
    NeuTtsPrompt::build(bare, "a", {}, "neutral");
    ADD_FAILURE();
  } catch (const PromptError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Special token <|TEXT_PROMPT_END|> missing from tokenizer vocabulary");
  }
  try {
    NeuTtsPrompt::build(bare, "a", {}, "fearful");
    ADD_FAILURE();
  } catch (const PromptError& error) {
    EXPECT_EQ(error.kind(), PromptErrorKind::missingSpecialToken);
    EXPECT_NE(std::string(error.what()).find("<|FEARFUL|>"), std::string::npos);
  }
}

TEST_F(NeuTtsPromptTest, SpeechCodesKeepTheGeneratedOrderAndSkipOtherTokens) {
  EXPECT_EQ(NeuTtsPrompt::speechCodes({kSpeech + 3, 97, kSpeech, 303, kSpeech + 63}, tokenizer_),
            (Ids{3, 0, 63}));
  EXPECT_EQ(NeuTtsPrompt::speechCodes({97, 303, kSpeech - 1}, tokenizer_), (Ids{}));
}

struct ReferenceCase {
  const char* json;
  bool decodes;
};

TEST(NeuTtsSpeakerReferenceTest, DecodesTheTwoKeysAndRefusesEverythingElse) {
  const ReferenceCase cases[] = {
      {R"({"codes":[1,2],"text":"Hi.","speaker":"x"})", true},
      {R"({"text":"Hi."})", false},
      {R"({"codes":[1]})", false},
      {R"({"codes":[1.5],"text":""})", false},
      {R"({"codes":[65536],"text":""})", false},
      {R"({"codes":[-1],"text":""})", false},
      {R"([1,2])", false},
      {"<!DOCTYPE html><html></html>", false},
      {"", false},
  };
  for (const ReferenceCase& c : cases) {
    SCOPED_TRACE(c.json);
    if (c.decodes) {
      EXPECT_EQ(NeuTtsPrompt::decodeSpeakerReference(c.json), (SpeakerReference{{1, 2}, "Hi."}));
    } else {
      EXPECT_THROW(NeuTtsPrompt::decodeSpeakerReference(c.json), platform::json::JsonError);
    }
  }
  const SpeakerReference reference{{0, 65535}, "\"Quoted\" text"};
  EXPECT_EQ(NeuTtsPrompt::decodeSpeakerReference(NeuTtsPrompt::encodeSpeakerReference(reference)),
            reference);
}

}  // namespace
}  // namespace neutts_prompt_test
}  // namespace corvane
