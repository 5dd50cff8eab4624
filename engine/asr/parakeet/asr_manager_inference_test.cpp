#include <gtest/gtest.h>

#include "engine/asr/parakeet/asr_manager.h"
#include "engine/asr/parakeet/testing/recognizer_fixture.h"
#include "engine/asr/parakeet/testing/scripted_parakeet_models.h"
#include "engine/foundation/asr_error.h"
#include "engine/foundation/ml_array_cache.h"
#include "platform/error/error.h"
#include "platform/ml/ml_dictionary_feature_provider.h"

namespace corvane {
namespace {

using testing::ScriptedParakeetModels;
using Policy = AsrManager::InferenceLengthPolicy;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// A window of 240000 samples with 40000 real ones: tokens 20 and 21 at frames 1 and 3, and a
// token at frame 33 that lies past the 32 real frames.
std::vector<float> paddedWindow() {
  std::vector<float> audio = testing::spokenTokens(40000, {20, 21});
  ScriptedParakeetModels::writeToken(audio, 33, 22);
  audio.resize(AsrManager::windowSamples, 0.0f);
  return audio;
}

AsrManager::InferencePassOptions validSamples(int count) {
  AsrManager::InferencePassOptions options;
  options.validSampleCount = count;
  return options;
}

TEST(AsrManagerInferenceTest, PolicySetsWhatTheModelsAreToldAndHowManyFramesAreDecoded) {
  struct Case {
    Policy policy;
    int validSamples;
    int audioLength;
    int melLength;
    int lastZeroedBefore;  // with the tail trimmed, the buffer's audio ends here
    std::vector<int> tokens;
  };
  const Case cases[] = {
      {Policy(), 40000, 40000, 32, 42240 + 2, {20, 21}},
      {Policy::preprocessorFull, 40000, 240000, 188, 42240 + 2, {20, 21}},
      {Policy::encoderFull, 40000, 40000, 188, 42240 + 2, {20, 21}},
      // 100000 valid samples: 96000 are kept, so the tail token at frame 33 survives while the
      // audio after 96000 is zeroed.
      {Policy::trimmedTail, 100000, 96000, 75, 42240 + 2, {20, 21, 22}},
      // Never below 2 s.
      {Policy::trimmedTail, 34000, 32000, 25, 42240 + 2, {20, 21}},
  };
  for (const Case& c : cases) {
    const ScriptedParakeetModels scripted(AsrModelVersion::v2);
    AsrManager manager(ASRConfig{}, scripted.models());
    std::vector<float> audio = paddedWindow();
    audio[99000] = 0.5f;  // real audio inside the trimmed tail of a 100000-sample buffer
    TdtDecoderState state(2);
    const auto result =
        manager.runInferencePass(audio, validSamples(c.validSamples), c.policy, state);
    SCOPED_TRACE(c.policy.description() + " " + std::to_string(c.validSamples));
    EXPECT_EQ(scripted.audioLengths(), std::vector<int>{c.audioLength});
    EXPECT_EQ(scripted.melLengths(), std::vector<int>{c.melLength});
    EXPECT_EQ(result.encoderSequenceLength, c.melLength);
    const bool trimsSample = c.policy.contains(Policy::trimmedTail) && c.validSamples == 100000;
    EXPECT_EQ(scripted.audioExtents(), std::vector<int>{trimsSample ? c.lastZeroedBefore : 99001});
    EXPECT_EQ(audio[99000], 0.5f) << "the caller's buffer is never changed";
    EXPECT_EQ(result.hypothesis.ySequence, c.tokens);
  }
}

TEST(AsrManagerInferenceTest, GivenAudioFramesLimitTheDecode) {
  const ScriptedParakeetModels scripted(AsrModelVersion::v2);
  AsrManager manager(ASRConfig{}, scripted.models());
  TdtDecoderState state(2);
  auto options = validSamples(40000);
  options.actualAudioFrames = 3;
  options.isLastChunk = false;  // the final flush would read on past the given frames
  const auto result = manager.runInferencePass(paddedWindow(), options, Policy(), state);
  EXPECT_EQ(result.hypothesis.ySequence, std::vector<int>{20});
}

TEST(AsrManagerInferenceTest, FusedFrontEndIgnoresEncoderFull) {
  const ScriptedParakeetModels scripted(AsrModelVersion::tdtCtc110m);
  AsrManager manager(ASRConfig{}, scripted.models());
  TdtDecoderState state(1);
  const auto result =
      manager.runInferencePass(paddedWindow(), validSamples(40000), Policy::encoderFull, state);
  EXPECT_EQ(result.encoderSequenceLength, 32);
  EXPECT_EQ(result.hypothesis.ySequence, (std::vector<int>{20, 21}));
}

TEST(AsrManagerInferenceTest, LanguageHintIsIgnoredWithALineForVersionsWithoutScriptFilters) {
  struct Case {
    AsrModelVersion version;
    std::string line;
  };
  const Case cases[] = {
      {AsrModelVersion::v2,
       "Ignoring `language` hint: script filtering requires the v3 joint decoder; loaded model "
       "is v2."},
      {AsrModelVersion::tdtJa,
       "Ignoring `language` hint for tdtJa: TokenLanguageFilter currently supports "
       "Latin/Cyrillic only; Japanese output is always kept."},
  };
  for (const Case& c : cases) {
    const ScriptedParakeetModels scripted(c.version);
    AsrManager manager(ASRConfig{}, scripted.models());
    TdtDecoderState state(2);
    auto options = validSamples(40000);
    options.language = Language::english;
    const testing::DebugLogCapture log;
    const auto result = manager.runInferencePass(paddedWindow(), options, Policy(), state);
    EXPECT_EQ(log.messages("ASR"), std::vector<std::string>{c.line});
    EXPECT_EQ(result.hypothesis.ySequence, (std::vector<int>{20, 21}));
  }
}

TEST(AsrManagerInferenceTest, MissingEncoderLengthFailsAndTheAudioArrayGoesBackToThePool) {
  ScriptedParakeetModels::Options options;
  options.omitsEncoderLength = true;
  const ScriptedParakeetModels scripted(AsrModelVersion::v3, options);
  AsrManager manager(ASRConfig{}, scripted.models());
  manager.waitForBackgroundTasks();
  const std::vector<float> audio(50000, 0.0f);  // a shape nothing else pools
  TdtDecoderState state(2);
  try {
    manager.runInferencePass(audio, {}, Policy(), state);
    ADD_FAILURE() << "decoded without an encoder length";
  } catch (const ASRError& error) {
    EXPECT_EQ(error.kind(), ASRErrorKind::processingFailed);
    EXPECT_STREQ(error.what(), "ASR processing failed: Invalid encoder output length");
  }
  EXPECT_EQ(MLArrayCache::shared().count({1, 50000}, MLMultiArrayDataType::float32), 1u);
}

TEST(AsrManagerInferenceTest, EncoderInputFoundNowhereIsNamedWithBothSortedLists) {
  ScriptedParakeetModels::Options options;
  options.encoderNeedsUnknownInput = true;
  const ScriptedParakeetModels scripted(AsrModelVersion::v3, options);
  AsrManager manager(ASRConfig{}, scripted.models());
  TdtDecoderState state(2);
  try {
    manager.runInferencePass(paddedWindow(), {}, Policy(), state);
    ADD_FAILURE() << "ran an encoder without its input";
  } catch (const ASRError& error) {
    EXPECT_STREQ(error.what(),
                 "ASR processing failed: Missing required encoder input: speaker. Available "
                 "inputs: mel, mel_length, fallback inputs: audio_length, audio_signal");
  }
}

TEST(AsrManagerInferenceTest, EncoderInputTakesWhatThePreprocessorLacksFromItsInput) {
  const ScriptedParakeetModels scripted(AsrModelVersion::v3);
  const auto encoder = scripted.models().encoder();
  const auto mel = MLMultiArray::create({1, 3, 4}, MLMultiArrayDataType::float32);
  const auto length = MLMultiArray::create({1}, MLMultiArrayDataType::int32, 2);
  const auto primary = std::make_shared<platform::ml::MLDictionaryFeatureProvider>(
      std::map<std::string, std::shared_ptr<MLMultiArray>>{{"mel", mel}});
  const platform::ml::MLDictionaryFeatureProvider fallback(
      std::map<std::string, std::shared_ptr<MLMultiArray>>{{"mel_length", length}});
  const auto input = AsrManager::buildEncoderInput(*encoder, primary, fallback);
  EXPECT_EQ(input->featureValue("mel")->multiArrayValue(), mel);
  EXPECT_EQ(input->featureValue("mel_length")->multiArrayValue(), length);

  const auto complete = std::make_shared<platform::ml::MLDictionaryFeatureProvider>(
      std::map<std::string, std::shared_ptr<MLMultiArray>>{{"mel", mel}, {"mel_length", length}});
  EXPECT_EQ(AsrManager::buildEncoderInput(*encoder, complete, fallback), complete);

  const auto full = AsrManager::withFullMelLength(complete);
  EXPECT_EQ(full->featureValue("mel_length")->multiArrayValue()->value(0), 4);
  EXPECT_EQ(full->featureValue("mel_length")->multiArrayValue()->dataType(),
            MLMultiArrayDataType::int32);
  EXPECT_EQ(length->value(0), 2) << "the original length array is not changed";
  EXPECT_EQ(AsrManager::withFullMelLength(primary), primary);
}

TEST(AsrManagerInferenceTest, WithoutModelsAPassIsNotInitialized) {
  AsrManager manager(ASRConfig{});
  TdtDecoderState state(2);
  try {
    manager.runInferencePass(std::vector<float>(1280), {}, Policy(), state);
    ADD_FAILURE();
  } catch (const ASRError& error) {
    EXPECT_EQ(error.kind(), ASRErrorKind::notInitialized);
  }
}

TEST(AsrManagerInferenceTest, RequestedStopEndsThePassBeforeAPrediction) {
  const ScriptedParakeetModels scripted(AsrModelVersion::v2);
  AsrManager manager(ASRConfig{}, scripted.models());
  TdtDecoderState state(2);
  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(manager.runInferencePass(paddedWindow(), {}, Policy(), state, stop.get_token()),
               platform::CancellationError);
  EXPECT_EQ(scripted.preprocessorRuns(), 0);
}

TEST(AsrManagerInferenceTest, PadsToWholeFramesOnlyWhileTheResultFitsOneWindow) {
  struct Case {
    int samples;
    bool enabled;
    int expected;
  };
  const Case cases[] = {
      {239360 - 360, true, 239360}, {239361, true, 239361}, {2560, true, 2560},
      {16000, true, 16640},         {16000, false, 16000},  {1, true, 1280},
  };
  for (const Case& c : cases) {
    std::vector<float> samples(static_cast<std::size_t>(c.samples), 1.0f);
    EXPECT_EQ(AsrManager::padToWholeFrames(samples, c.enabled), c.expected) << c.samples;
    EXPECT_EQ(samples.size(), static_cast<std::size_t>(c.expected));
    EXPECT_EQ(samples.back(), c.expected == c.samples ? 1.0f : 0.0f);
  }
}

}  // namespace
}  // namespace corvane
