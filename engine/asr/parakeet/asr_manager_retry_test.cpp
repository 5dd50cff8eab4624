#include <gtest/gtest.h>

#include <cmath>

#include "engine/asr/parakeet/asr_manager.h"
#include "engine/asr/parakeet/testing/recognizer_fixture.h"
#include "engine/asr/parakeet/testing/scripted_parakeet_models.h"

namespace corvane {
namespace {

using testing::ScriptedParakeetModels;

TEST(AsrManagerRetryTest, QualifiesFromTwoSecondsOfAudibleSound) {
  // A constant level whose square sums to exactly 0.003² per sample.
  const std::vector<float> quiet(32000, 0.003f);
  EXPECT_TRUE(AsrManager::qualifiesForEmptyDecodeRetry(quiet, 32000));
  EXPECT_FALSE(AsrManager::qualifiesForEmptyDecodeRetry(quiet, 31999));
  const std::vector<float> loud(31999, 0.5f);
  EXPECT_FALSE(AsrManager::qualifiesForEmptyDecodeRetry(loud, 40000));
  const std::vector<float> quieter(32000, 0.0029f);
  EXPECT_FALSE(AsrManager::qualifiesForEmptyDecodeRetry(quieter, 32000));
  EXPECT_FALSE(AsrManager::qualifiesForEmptyDecodeRetry(quiet, -1));
}

TEST(AsrManagerRetryTest, AcceptsTwoOrMoreConfidentTokens) {
  struct Case {
    std::vector<int> tokens;
    std::vector<float> confidences;
    bool accepted;
  };
  const Case cases[] = {
      {{5}, {0.99f}, false}, {{5, 6}, {0.7f, 0.7f}, true},          {{5, 6}, {0.7f, 0.69f}, false},
      {{5, 6}, {}, false},   {{5, 6, 7}, {1.0f, 1.0f, 0.1f}, true},
  };
  for (const Case& c : cases) {
    TdtHypothesis hypothesis;
    hypothesis.ySequence = c.tokens;
    hypothesis.tokenConfidences = c.confidences;
    EXPECT_EQ(AsrManager::acceptsRetryHypothesis(hypothesis), c.accepted) << c.tokens.size();
  }
}

// 3 s of speech padded to one window; the front end hears it only when told the whole buffer.
struct RetryFixture {
  explicit RetryFixture(AsrModelVersion version, std::function<bool(int, int)> preprocessorDeaf,
                        int validSamples = 48000)
      : scripted(version,
                 [&] {
                   ScriptedParakeetModels::Options options;
                   options.preprocessorHearsNothing = std::move(preprocessorDeaf);
                   return options;
                 }()),
        manager(ASRConfig{}, scripted.models()),
        audio(testing::spokenTokens(validSamples, {30, 31, 32})) {
    audio.resize(AsrManager::windowSamples, 0.0f);
    options.validSampleCount = validSamples;
  }

  ScriptedParakeetModels scripted;
  AsrManager manager;
  std::vector<float> audio;
  AsrManager::InferencePassOptions options;
};

bool deafUnlessWholeBuffer(int audioLength, int sampleCount) { return audioLength < sampleCount; }

TEST(AsrManagerRetryTest, EmptyDecodeOverSpeechIsRecoveredByTheFirstAcceptedPolicy) {
  RetryFixture fixture(AsrModelVersion::v3, deafUnlessWholeBuffer);
  TdtDecoderState state(2);
  const testing::DebugLogCapture log;
  const auto result =
      fixture.manager.decodeWithLengthPolicyRetry(fixture.audio, fixture.options, state);
  EXPECT_EQ(result.hypothesis.ySequence, (std::vector<int>{30, 31, 32}));
  // First pass, encoderFull (rejected), preprocessorFull (accepted); no further policy.
  EXPECT_EQ(fixture.scripted.audioLengths(), (std::vector<int>{48000, 48000, 240000}));
  EXPECT_EQ(log.messages("ASR"),
            std::vector<std::string>{"Empty decode of 3.0 s of speech recovered with the "
                                     "preprocessorFull length policy (#909): 3 tokens"});
  EXPECT_EQ(state.lastToken, 32) << "the accepted attempt's state reaches the caller";
}

TEST(AsrManagerRetryTest, WhenEveryPolicyFailsTheFirstEmptyAttemptStands) {
  RetryFixture fixture(AsrModelVersion::v3, [](int, int) { return true; });
  TdtDecoderState state(2);
  const auto hidden = state.hiddenState;
  const auto result =
      fixture.manager.decodeWithLengthPolicyRetry(fixture.audio, fixture.options, state);
  EXPECT_TRUE(result.hypothesis.ySequence.empty());
  EXPECT_EQ(fixture.scripted.preprocessorRuns(), 6);
  // The first attempt ran the prediction network on this very state; it was not reset to the
  // snapshot nor swapped for a retry's copy.
  EXPECT_EQ(state.hiddenState, hidden);
  EXPECT_GT(state.hiddenState->value(0), 0.0);
}

TEST(AsrManagerRetryTest, VersionsOutsideTheV3FamilyNeverRetry) {
  for (const AsrModelVersion version :
       {AsrModelVersion::v2, AsrModelVersion::tdtCtc110m, AsrModelVersion::tdtJa}) {
    RetryFixture fixture(version, deafUnlessWholeBuffer);
    TdtDecoderState state(decoderLayers(version));
    const auto result =
        fixture.manager.decodeWithLengthPolicyRetry(fixture.audio, fixture.options, state);
    EXPECT_TRUE(result.hypothesis.ySequence.empty()) << caseName(version);
    EXPECT_EQ(fixture.scripted.preprocessorRuns(), 1) << caseName(version);
  }
}

TEST(AsrManagerRetryTest, QuietOrShortAudioIsNotRetried) {
  RetryFixture fixture(AsrModelVersion::v3, deafUnlessWholeBuffer, 31999);
  TdtDecoderState state(2);
  fixture.manager.decodeWithLengthPolicyRetry(fixture.audio, fixture.options, state);
  EXPECT_EQ(fixture.scripted.preprocessorRuns(), 1);
}

TEST(AsrManagerRetryTest, TokensWithheldBeforeTheEmitFrameAreNotAnEmptyDecode) {
  RetryFixture fixture(AsrModelVersion::v3, [](int, int) { return false; });
  fixture.options.emitFromGlobalFrame = 30;
  fixture.options.startFrameOverride = 0;
  TdtDecoderState state(2);
  const auto result =
      fixture.manager.decodeWithLengthPolicyRetry(fixture.audio, fixture.options, state);
  EXPECT_TRUE(result.hypothesis.ySequence.empty());
  EXPECT_EQ(result.hypothesis.suppressedTokens, (std::vector<int>{30, 31, 32}));
  EXPECT_EQ(fixture.scripted.preprocessorRuns(), 1);
}

TEST(AsrManagerRetryTest, RecoveryLineCountsSecondsAtSixteenKilohertz) {
  for (const auto& [samples, seconds] :
       std::vector<std::pair<int, std::string>>{{40000, "2.5"}, {32000, "2.0"}}) {
    RetryFixture fixture(AsrModelVersion::v3, deafUnlessWholeBuffer, samples);
    TdtDecoderState state(2);
    const testing::DebugLogCapture log;
    fixture.manager.decodeWithLengthPolicyRetry(fixture.audio, fixture.options, state);
    ASSERT_EQ(log.messages("ASR").size(), 1u);
    EXPECT_TRUE(log.messages("ASR")[0].starts_with("Empty decode of " + seconds + " s"))
        << log.messages("ASR")[0];
  }
}

}  // namespace
}  // namespace corvane
