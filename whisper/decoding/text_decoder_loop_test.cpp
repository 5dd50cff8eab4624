#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/ml/ml_multi_array.h"
#include "platform/testing/event_wait.h"
#include "whisper/core/whisper_error.h"
#include "whisper/decoding/logits_filters.h"
#include "whisper/decoding/testing/scripted_whisper_models.h"
#include "whisper/decoding/testing/test_whisper_tokenizer.h"
#include "whisper/decoding/text_decoder.h"
#include "whisper/decoding/token_sampler.h"

namespace text_decoder_loop_test {
namespace {

using ferrowind::WhisperError;
using ferrowind::WhisperErrorKind;
using larkspur::DecodingInputs;
using larkspur::DecodingOptions;
using larkspur::DecodingResult;
using larkspur::GreedyTokenSampler;
using larkspur::MultiArray;
using larkspur::TextDecoder;
using larkspur::testing::DecoderScript;
using larkspur::testing::DecoderStepView;
using larkspur::testing::favour;
using larkspur::testing::ScriptedDecoderShape;
using larkspur::testing::ScriptedWhisperDecoder;
using larkspur::testing::ScriptedWhisperPrefill;
using Tok = larkspur::testing::TestWhisperTokenizer;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using Ids = std::vector<std::int64_t>;

const Ids kPrompt{Tok::kStartOfTranscript, Tok::kEnglish, Tok::kTranscribe, Tok::timestamp(0)};

// Speaks `transcript` after the four-token prompt; a step whose cache length, update slot and
// open positions disagree answers "!" instead, and so does a step that cannot see the prompt.
DecoderScript transcriptScript(Ids transcript) {
  return [transcript](const DecoderStepView& step, std::span<float> logits) {
    if (!step.consistent) return favour(logits, 0);
    if (step.cacheLength < 3) return favour(logits, Tok::kFox);
    const Ids seen(step.history.begin(), step.history.begin() + 4);
    if (seen != kPrompt) return favour(logits, 0);
    const auto at = static_cast<std::size_t>(step.cacheLength - 3);
    favour(logits, at < transcript.size() ? transcript[at] : Tok::kEnd);
  };
}

MultiArray encoderOutput() {
  return MLMultiArray::create({1, 4, 1, 8}, MLMultiArrayDataType::float16, 0.5);
}

struct LoopFixture {
  explicit LoopFixture(DecoderScript script, ScriptedDecoderShape shape = {})
      : model("/scripted/TextDecoder.mlmodelc", shape, std::move(script)),
        prefill("/scripted/TextDecoderContextPrefill.mlmodelc", shape.embedDim) {
    decoder.setModel(model.load());
    decoder.setTokenizer(std::make_shared<Tok>());
    decoder.setIsModelMultilingual(true);
    auto prefillData = std::make_shared<larkspur::TextDecoderContextPrefill>();
    prefillData->setModel(prefill.load());
    decoder.setPrefillData(prefillData);
  }

  DecodingResult decode(const DecodingOptions& options,
                        const larkspur::TranscriptionCallback& callback = nullptr) {
    DecodingInputs inputs = decoder.prepareDecoderInputs({Tok::kStartOfTranscript});
    decoder.prefillDecoderInputs(inputs, options, {});
    GreedyTokenSampler sampler(0, Tok::kEnd, options);
    return decoder.decodeText(encoderOutput(), inputs, sampler, options, callback, {});
  }

  ScriptedWhisperDecoder model;
  ScriptedWhisperPrefill prefill;
  TextDecoder decoder;
};

TEST(TextDecoderLoop, DecodesAWindowWithOrWithoutThePrefillCache) {
  for (const bool prefilled : {true, false}) {
    LoopFixture fixture(transcriptScript({Tok::kHello, Tok::kWorld, Tok::timestamp(50)}));
    DecodingOptions options;
    options.usePrefillCache = prefilled;
    const DecodingResult result = fixture.decode(options);
    Ids expected = kPrompt;
    expected.insert(expected.end(), {Tok::kHello, Tok::kWorld, Tok::timestamp(50), Tok::kEnd});
    EXPECT_EQ(result.tokens, expected) << prefilled;
    EXPECT_EQ(result.text,
              "<|startoftranscript|><|en|><|transcribe|><|0.00|> hello world<|1.00|><|endoftext|>");
    EXPECT_EQ(result.language, "en");
    EXPECT_EQ(result.languageProbs, (std::map<std::string, float>{{"en", 0.0f}}));
    EXPECT_EQ(result.tokenLogProbs.size(), expected.size());
    EXPECT_GT(result.avgLogProb, -0.1f);
    EXPECT_FALSE(result.fallback.has_value());
    ASSERT_TRUE(result.cache.has_value());
    EXPECT_NE(result.cache->alignmentWeights, nullptr);
    ASSERT_TRUE(result.timings.has_value());
    // Four predictions, the last of which draws the end; without the prefill the three prompt
    // positions are forced first.
    EXPECT_EQ(result.timings->totalDecodingLoops, prefilled ? 4 : 7);
    EXPECT_EQ(fixture.model.predictionCount(), prefilled ? 4 : 7);
  }
}

TEST(TextDecoderLoop, TheFirstTokenTestJudgesTheFirstTokenKept) {
  // An uncertain prediction while the prompt is forced, then a confident transcript: without the
  // prefill cache the forced steps' predictions are thrown away and must not fail the window.
  const auto unsureWhileForced = [](const DecoderStepView& step, std::span<float> logits) {
    if (step.cacheLength < 3) return;
    transcriptScript({Tok::kHello})(step, logits);
  };
  LoopFixture fixture(unsureWhileForced);
  DecodingOptions options;
  options.usePrefillCache = false;
  const DecodingResult result = fixture.decode(options);
  EXPECT_EQ(result.tokens.size(), 6u);
  EXPECT_FALSE(result.fallback.has_value());

  // An uncertain first kept token does fail it.
  const auto unsureFirst = [](const DecoderStepView& step, std::span<float> logits) {
    if (step.cacheLength == 3) return;
    transcriptScript({Tok::kHello})(step, logits);
  };
  for (const bool prefilled : {true, false}) {
    LoopFixture unsure(unsureFirst);
    options.usePrefillCache = prefilled;
    const DecodingResult failed = unsure.decode(options);
    ASSERT_TRUE(failed.fallback.has_value()) << prefilled;
    EXPECT_EQ(failed.fallback->fallbackReason, "firstTokenLogProbThreshold");
    EXPECT_EQ(failed.tokens.size(), kPrompt.size() + 1);
  }
}

TEST(TextDecoderLoop, BlankSuppressionActsOnTheFirstSampledToken) {
  const auto blankFirst = [](const DecoderStepView& step, std::span<float> logits) {
    transcriptScript({Tok::kSpace, Tok::kWorld})(step, logits);
    if (step.cacheLength == 3) logits[Tok::kHello] = 9;
  };
  LoopFixture fixture(blankFirst);
  DecodingOptions options;
  options.suppressBlank = true;
  const DecodingResult result = fixture.decode(options);
  ASSERT_GT(result.tokens.size(), 4u);
  EXPECT_EQ(result.tokens[4], Tok::kHello);
}

TEST(TextDecoderLoop, AWindowEndsAtTheLastPositionOfTheModelsCache) {
  LoopFixture fixture(transcriptScript(Ids(300, Tok::kHello)), {.maxSequenceLength = 16});
  DecodingOptions options;
  options.compressionRatioThreshold.reset();
  const DecodingResult result = fixture.decode(options);
  // Steps at positions 3 to 14 keep a token each; position 15 is the cache's last.
  EXPECT_EQ(result.tokens.size(), kPrompt.size() + 12 + 1);
  EXPECT_EQ(result.tokens.back(), Tok::kEnd);
}

TEST(TextDecoderLoop, SampleLengthsBoundTheLoop) {
  struct Case {
    std::int64_t sampleLength;
    std::size_t tokens;
  };
  // 224 runs to index 222: the step there finds 223 tokens and keeps nothing.
  const Case cases[] = {{0, 5}, {3, 5}, {6, 8}, {224, 224}, {-5, 5}};
  for (const Case& c : cases) {
    LoopFixture fixture(transcriptScript(Ids(300, Tok::kHello)));
    DecodingOptions options;
    options.sampleLength = c.sampleLength;
    EXPECT_EQ(fixture.decode(options).tokens.size(), c.tokens) << c.sampleLength;
  }
}

TEST(TextDecoderLoop, AGivenLanguageIsTheResultsLanguage) {
  LoopFixture fixture(transcriptScript({Tok::kHello}));
  DecodingOptions options;
  options.language = "de";
  const DecodingResult result = fixture.decode(options);
  EXPECT_EQ(result.language, "de");
  EXPECT_EQ(result.languageProbs, (std::map<std::string, float>{{"de", 0.0f}}));
}

TEST(TextDecoderLoop, ACallbackThatAnswersFalseEndsTheWindowEarly) {
  std::atomic<int> calls{0};
  std::promise<std::string> firstText;
  const auto callback = [&](const larkspur::TranscriptionProgress& progress) {
    if (calls.fetch_add(1) == 0) firstText.set_value(progress.text);
    return std::optional<bool>(false);
  };
  // Reports run one after another, so once the second has begun the first one's stop is set.
  const auto waitsForReports = [&](const DecoderStepView& step, std::span<float> logits) {
    if (step.cacheLength >= 5) {
      EXPECT_TRUE(
          platform::testing::pollUntil([&] { return calls.load() >= 2; }, "the second report"));
    }
    transcriptScript(Ids(300, Tok::kHello))(step, logits);
  };
  LoopFixture fixture(waitsForReports);
  DecodingOptions options;
  options.compressionRatioThreshold.reset();
  const DecodingResult result = fixture.decode(options, callback);
  EXPECT_GE(result.tokens.size(), kPrompt.size() + 2);
  EXPECT_LE(result.tokens.size(), kPrompt.size() + 4);
  auto text = firstText.get_future();
  ASSERT_TRUE(platform::testing::awaitFuture(text, "the first report"));
  EXPECT_EQ(text.get(), "<|startoftranscript|><|en|><|transcribe|><|0.00|> hello");
}

TEST(TextDecoderLoop, FilterOptionsAreHeldToWhatTheVocabularyAllows) {
  struct Case {
    std::optional<float> maxInitialTimestamp;
    std::optional<std::int64_t> index;
  };
  const Case cases[] = {{1.0f, 50},
                        {std::nullopt, std::nullopt},
                        {std::numeric_limits<float>::quiet_NaN(), std::nullopt},
                        {-3.0f, 0},
                        {1e30f, 1500},
                        {std::numeric_limits<float>::infinity(), 1500}};
  LoopFixture fixture(transcriptScript({}));
  const Tok tokenizer;
  for (const Case& c : cases) {
    DecodingOptions options;
    options.maxInitialTimestamp = c.maxInitialTimestamp;
    options.supressTokens = {-4, Tok::kHello, Tok::kEnd, Tok::timestamp(3)};
    const auto filters = fixture.decoder.createLogitsFilters(options, 3, 4, tokenizer);
    ASSERT_EQ(filters.size(), 2u);
    const auto* suppress = dynamic_cast<const larkspur::SuppressTokensFilter*>(filters[0].get());
    ASSERT_NE(suppress, nullptr);
    EXPECT_EQ(suppress->suppressTokens(), (Ids{Tok::kHello}));
    const auto* timestamps = dynamic_cast<const larkspur::TimestampRulesFilter*>(filters[1].get());
    ASSERT_NE(timestamps, nullptr);
    EXPECT_EQ(timestamps->maxInitialTimestampIndex(), c.index);
  }
}

TEST(TextDecoderLoop, FailuresNameTheirCause) {
  // No model at all, and a model whose prediction leaves its logits out, give the same error.
  for (const bool modelLoaded : {false, true}) {
    LoopFixture fixture(transcriptScript({}), {.answersWithLogits = false});
    DecodingInputs inputs = fixture.decoder.prepareDecoderInputs({Tok::kStartOfTranscript});
    fixture.decoder.prefillDecoderInputs(inputs, DecodingOptions{}, {});
    if (!modelLoaded) fixture.decoder.setModel(nullptr);
    GreedyTokenSampler sampler(0, Tok::kEnd, {});
    try {
      fixture.decoder.decodeText(encoderOutput(), inputs, sampler, {}, nullptr, {});
      FAIL() << modelLoaded;
    } catch (const WhisperError& error) {
      EXPECT_EQ(error.kind(), WhisperErrorKind::decodingLogitsFailed) << modelLoaded;
      EXPECT_STREQ(error.what(), "Unable to decode logits");
    }
  }
  {
    LoopFixture fixture(transcriptScript({Tok::kHello}), {.valueUpdates = false});
    try {
      fixture.decode({});
      FAIL();
    } catch (const WhisperError& error) {
      EXPECT_STREQ(error.what(), "Invalid model output");
    }
  }
  {
    LoopFixture fixture(transcriptScript({Tok::kHello}));
    DecodingInputs inputs = fixture.decoder.prepareDecoderInputs({Tok::kStartOfTranscript});
    fixture.decoder.setTokenizer(nullptr);
    GreedyTokenSampler sampler(0, Tok::kEnd, {});
    try {
      fixture.decoder.decodeText(encoderOutput(), inputs, sampler, {}, nullptr, {});
      FAIL();
    } catch (const WhisperError& error) {
      EXPECT_EQ(error.kind(), WhisperErrorKind::tokenizerUnavailable);
    }
  }
}

}  // namespace
}  // namespace text_decoder_loop_test
