#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/transcription/model_manager_error.h"
#include "app/transcription/testing/service_test_fixture.h"
#include "platform/error/error.h"

namespace sayl {
namespace {

using testing::EngineLatch;
using LoadingTest = testing::ServiceTest;

TEST_F(LoadingTest, LoadingTheLoadedModelAgainTouchesNoEngine) {
  load(parakeetV2);
  fakes.clearCalls();

  load(parakeetV2);

  EXPECT_TRUE(fakes.calls().empty());
  EXPECT_EQ(state().loadGeneration, 1u);
}

TEST_F(LoadingTest, TwoLoadsOfOneModelShareOneLoad) {
  fakes.parakeet().downloadLatch = std::make_shared<EngineLatch>();
  auto first = start(service().loadModel(parakeetV3, std::nullopt));
  auto second = start(service().loadModel(parakeetV3, std::nullopt));
  ASSERT_TRUE(eventually([&] { return fakes.parakeet().downloadLatch->waiting() == 1; }));
  EXPECT_FALSE(service().hasLoadedModel(parakeetV3));

  fakes.parakeet().downloadLatch->open();
  ASSERT_TRUE(eventually([&] { return first->isSet() && second->isSet(); }));

  EXPECT_NO_THROW(first->get());
  EXPECT_NO_THROW(second->get());
  EXPECT_EQ(fakes.callsStartingWith("parakeet.downloadModels").size(), 1u);
  EXPECT_TRUE(service().hasLoadedModel(parakeetV3));
  EXPECT_EQ(state().loadGeneration, 1u);
}

TEST_F(LoadingTest, CallersThatJoinedAFailedLoadGetTheSameError) {
  fakes.parakeet().failLoad = true;
  fakes.parakeet().downloadLatch = std::make_shared<EngineLatch>();
  auto first = start(service().loadModel(parakeetV3, std::nullopt));
  auto second = start(service().loadModel(parakeetV3, std::nullopt));
  ASSERT_TRUE(eventually([&] { return fakes.parakeet().downloadLatch->waiting() == 1; }));
  fakes.parakeet().downloadLatch->open();
  ASSERT_TRUE(eventually([&] { return first->isSet() && second->isSet(); }));

  EXPECT_EQ(errorText(*first), "parakeet.downloadModels failed");
  EXPECT_EQ(errorText(*second), "parakeet.downloadModels failed");
  EXPECT_EQ(fakes.callsStartingWith("parakeet.downloadModels").size(), 1u);
  const auto after = state();
  EXPECT_FALSE(after.currentModel.has_value());
  EXPECT_FALSE(after.isModelLoaded);
  EXPECT_FALSE(after.modelLoading);
  EXPECT_FALSE(service().hasLoadedModel(parakeetV3));
  // Unloading after a failed load is harmless.
  perform(service().unloadModel());
  EXPECT_FALSE(state().isModelLoaded);
}

TEST_F(LoadingTest, ALoadOfAnotherModelWaitsForTheRunningOneAndIgnoresItsFailure) {
  fakes.whisper().failBuild = true;
  fakes.whisper().buildLatch = std::make_shared<EngineLatch>();
  auto first = start(service().loadModel(whisperModel("openai_whisper-base"), folder / "w"));
  auto second = start(service().loadModel(parakeetV3, std::nullopt));
  ASSERT_TRUE(eventually([&] { return fakes.whisper().buildLatch->waiting() == 1; }));
  settleService();
  EXPECT_TRUE(fakes.callsStartingWith("parakeet").empty());

  // The first load fails; the second then loads its own model.
  fakes.whisper().buildLatch->open();
  ASSERT_TRUE(eventually([&] { return first->isSet() && second->isSet(); }));

  EXPECT_EQ(errorText(*first), "whisper.make failed");
  EXPECT_NO_THROW(second->get());
  EXPECT_EQ(fakes.callsStartingWith("parakeet.downloadModels"),
            std::vector<std::string>{"parakeet.downloadModels v3"});
  EXPECT_TRUE(service().hasLoadedModel(parakeetV3));
  EXPECT_EQ(state().loadGeneration, 2u);
}

// Unloading while an engine loads (the model's files are being deleted) must leave nothing
// loaded, also once the engine's load returns.
TEST_F(LoadingTest, AnUnloadDuringALoadLeavesNothingLoaded) {
  fakes.parakeet().downloadLatch = std::make_shared<EngineLatch>();
  auto loading = start(service().loadModel(parakeetV3, std::nullopt));
  ASSERT_TRUE(eventually([&] { return fakes.parakeet().downloadLatch->waiting() == 1; }));
  perform(service().unloadModel());
  EXPECT_FALSE(state().currentModel.has_value());

  fakes.parakeet().downloadLatch->open();
  ASSERT_TRUE(eventually([&] { return loading->isSet(); }));

  EXPECT_THROW(loading->get(), platform::CancellationError);
  const auto after = state();
  EXPECT_FALSE(after.isModelLoaded);
  EXPECT_FALSE(after.hasParakeet);
  EXPECT_FALSE(after.currentModel.has_value());
  EXPECT_FALSE(service().hasLoadedModel(parakeetV3));
}

TEST_F(LoadingTest, ALoadedModelIsMatchedByNameAndProvider) {
  load(parakeetV2);
  EXPECT_TRUE(service().hasLoadedModel(parakeetV2));
  EXPECT_FALSE(
      service().hasLoadedModel({parakeetV2.internalName, TranscriptionProvider::larkspur}));
  EXPECT_FALSE(service().hasLoadedModel(parakeetV3));
}

TEST_F(LoadingTest, ALoadStartedDuringABatchBeginsOnlyAfterTheBatchEnds) {
  load(parakeetV2);
  fakes.parakeet().transcribeLatch = std::make_shared<EngineLatch>();
  auto batch = start(service().transcribeFile(recording(1600), {}));
  ASSERT_TRUE(eventually([&] { return fakes.parakeet().transcribeLatch->waiting() == 1; }));

  auto loading = start(service().loadModel(parakeetV3, std::nullopt));
  settleService();
  EXPECT_TRUE(fakes.callsStartingWith("parakeet.downloadModels v3").empty());
  EXPECT_TRUE(service().hasLoadedModel(parakeetV2));

  fakes.parakeet().transcribeLatch->open();
  ASSERT_TRUE(eventually([&] { return batch->isSet() && loading->isSet(); }));
  EXPECT_EQ(batch->get().text, "parakeet text");
  EXPECT_NO_THROW(loading->get());
  EXPECT_TRUE(service().hasLoadedModel(parakeetV3));
}

TEST_F(LoadingTest, AWhisperModelNeedsItsFolder) {
  const auto outcome = run(service().loadModel(whisperModel("openai_whisper-base"), std::nullopt));

  const auto error = transcriptionErrorOf(outcome);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind(), TranscriptionErrorKind::modelLoadFailed);
  EXPECT_STREQ(error->what(), "Failed to load model: Larkspur model path is required");
  EXPECT_FALSE(state().currentModel.has_value());
}

struct MultilingualCase {
  const char* name;
  TranscriptionModel model;
  bool multilingual;
};

class LoadingHintTest : public testing::ServiceTest,
                        public ::testing::WithParamInterface<MultilingualCase> {};

TEST_P(LoadingHintTest, ALoadTellsTheHintWhetherTheModelIsMultilingual) {
  hint.setModelIsMultilingual(!GetParam().multilingual);
  hint.setLanguage("xx");
  const bool whisper = GetParam().model.provider == TranscriptionProvider::larkspur;

  load(GetParam().model,
       whisper ? std::optional<std::filesystem::path>(folder / "whisper") : std::nullopt);

  EXPECT_EQ(hint.modelIsMultilingual(), GetParam().multilingual);
  EXPECT_FALSE(hint.language().has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Models, LoadingHintTest,
    ::testing::Values(
        MultilingualCase{"parakeet_tdt_0_6b_v2",
                         {"parakeet-tdt-0.6b-v2", TranscriptionProvider::corvane},
                         false},
        MultilingualCase{
            "parakeet_tdt_0_6b_v3", {"parakeet-tdt-0.6b-v3", TranscriptionProvider::corvane}, true},
        MultilingualCase{
            "parakeet_ultra", {"parakeet-ultra", TranscriptionProvider::corvane}, true},
        MultilingualCase{"parakeet_unified_en_0_6b",
                         {"parakeet-unified-en-0.6b", TranscriptionProvider::corvane},
                         false},
        MultilingualCase{"nemotron_streaming_en",
                         {"nemotron-streaming-en", TranscriptionProvider::corvane},
                         false},
        MultilingualCase{"nemotron_multilingual",
                         {"nemotron-multilingual", TranscriptionProvider::corvane},
                         true},
        MultilingualCase{
            "cohere_transcribe", {"cohere-transcribe", TranscriptionProvider::corvane}, true},
        MultilingualCase{"openai_whisper_base_en",
                         {"openai_whisper-base.en", TranscriptionProvider::larkspur},
                         false},
        MultilingualCase{
            "openai_whisper_base", {"openai_whisper-base", TranscriptionProvider::larkspur}, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct ParakeetConfigCase {
  const char* name;
  const char* model;
  const char* expectedCall;
};

class ParakeetConfigTest : public testing::ServiceTest,
                           public ::testing::WithParamInterface<ParakeetConfigCase> {};

TEST_P(ParakeetConfigTest, TheMelChunkContextFollowsTheVersion) {
  load(corvaneModel(GetParam().model));
  EXPECT_EQ(fakes.callsStartingWith("parakeet.makeRecognizer"),
            std::vector<std::string>{GetParam().expectedCall});
}

INSTANTIATE_TEST_SUITE_P(
    Versions, ParakeetConfigTest,
    ::testing::Values(ParakeetConfigCase{"parakeet_tdt_0_6b_v2", "parakeet-tdt-0.6b-v2",
                                         "parakeet.makeRecognizer melContext=1 concurrency=1"},
                      ParakeetConfigCase{"parakeet_tdt_0_6b_v3", "parakeet-tdt-0.6b-v3",
                                         "parakeet.makeRecognizer melContext=0 concurrency=1"},
                      ParakeetConfigCase{"parakeet_ultra", "parakeet-ultra",
                                         "parakeet.makeRecognizer melContext=0 concurrency=1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadingTest, AParakeetLoadLoadsAndWarmsUpWithTwoSecondsOfSilence) {
  load(parakeetV3);

  EXPECT_EQ(fakes.calls(), (std::vector<std::string>{
                               "parakeet.downloadModels v3", "parakeet.loadModels /models/v3 v3",
                               "parakeet.makeRecognizer melContext=0 concurrency=1",
                               "parakeet.transcribeSamples 32000 layers=2"}));
  const auto loaded = state();
  EXPECT_TRUE(loaded.hasParakeet);
  EXPECT_FALSE(loaded.hasWhisper);
  EXPECT_FALSE(loaded.hasCohereModels);
  EXPECT_FALSE(loaded.liveEngine.has_value());
}

TEST_F(LoadingTest, AFailedParakeetWarmUpStillLoads) {
  fakes.parakeet().failWarmUp = true;
  load(parakeetV3);
  EXPECT_TRUE(service().hasLoadedModel(parakeetV3));
}

struct MemoryCase {
  const char* name;
  std::uint64_t bytes;
  bool loads;
};

class CohereMemoryTest : public testing::ServiceTest,
                         public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(CohereMemoryTest, TheMaxModelNeedsFiveAndAHalfGigabytes) {
  physicalMemory = GetParam().bytes;
  const auto outcome = run(service().loadModel(cohere, std::nullopt));

  if (GetParam().loads) {
    EXPECT_NO_THROW(outcome.get());
    EXPECT_TRUE(state().hasCohereModels);
  } else {
    EXPECT_EQ(errorText(outcome),
              std::string("Failed to load model: ") + cohereNeedsMoreMemoryMessage);
    EXPECT_TRUE(fakes.callsStartingWith("cohere").empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Memory, CohereMemoryTest,
                         ::testing::Values(MemoryCase{"OneByteShort", 5'499'999'999, false},
                                           MemoryCase{"Enough", 5'500'000'000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadingTest, ACohereLoadUsesItsModelFolderAndWarmsUpWithOneToken) {
  load(cohere);
  EXPECT_EQ(
      fakes.calls(),
      (std::vector<std::string>{
          "cohere.loadModels " + (folder / "Corvane/Models/cohere-transcribe/q8").string() + " v2",
          "cohere.transcribeSegment 16000 max=1 ngram=3"}));
}

TEST_F(LoadingTest, AWhisperLoadBuildsFromTheFolderAndWarmsUpInEnglish) {
  const auto modelFolder = folder / "openai_whisper-base";
  load(whisperModel("openai_whisper-base"), modelFolder);

  const auto settings = fakes.whisperSettings();
  ASSERT_EQ(settings.size(), 1u);
  EXPECT_EQ(settings[0].modelFolder, modelFolder);
  EXPECT_EQ(settings[0].tokenizerFolder, modelFolder);
  EXPECT_EQ(settings[0].computeOptions.prefillCompute, WhisperComputeUnits::cpuOnly);
  EXPECT_EQ(settings[0].computeOptions.textDecoderCompute, WhisperComputeUnits::cpuAndNeuralEngine);
  EXPECT_EQ(fakes.callsStartingWith("whisper.transcribeArrays"),
            std::vector<std::string>{"whisper.transcribeArrays 1x16000"});

  // The warm-up differs from a transcription in exactly four fields.
  const auto options = fakes.whisperOptions();
  ASSERT_EQ(options.size(), 1u);
  WhisperDecodingOptions expected = whisperDecodingOptions();
  EXPECT_NE(options[0], expected);
  expected.language = "en";
  expected.detectLanguage = false;
  expected.temperatureFallbackCount = 0;
  expected.sampleLength = 8;
  EXPECT_EQ(options[0], expected);

  const auto loaded = state();
  EXPECT_TRUE(loaded.hasWhisper);
  EXPECT_FALSE(loaded.hasParakeet);
  EXPECT_FALSE(loaded.liveEngine.has_value());
  EXPECT_FALSE(loaded.hasCohereModels);
}

TEST_F(LoadingTest, AFailedWhisperBuildLeavesNothingLoaded) {
  fakes.whisper().failBuild = true;
  const auto outcome = run(service().loadModel(whisperModel("openai_whisper-base"), folder / "w"));

  EXPECT_EQ(errorText(outcome), "whisper.make failed");
  const auto after = state();
  EXPECT_FALSE(after.hasWhisper);
  EXPECT_FALSE(after.currentModel.has_value());
}

TEST_F(LoadingTest, EveryLoadFirstUnloadsTheEngineBefore) {
  load(unified);
  load(parakeetV2);

  const auto loaded = state();
  EXPECT_FALSE(loaded.liveEngine.has_value());
  EXPECT_TRUE(loaded.hasParakeet);
  EXPECT_EQ(fakes.callsStartingWith("unified.cleanup").size(), 1u);
}

}  // namespace
}  // namespace sayl
