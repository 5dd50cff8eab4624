#include "app/transcription/engines/corvane_cohere_pipeline_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "app/transcription/engines/production_speech_engines.h"
#include "app/transcription/testing/service_test_fixture.h"
#include "engine/asr/offline/cohere/cohere_asr_config.h"
#include "engine/asr/offline/cohere/cohere_asr_error.h"
#include "engine/asr/offline/cohere/testing/cohere_test_models.h"

namespace sayl {
namespace corvane_cohere_pipeline_engine_test {

namespace fs = std::filesystem;

// The settings list the application's languages; the engine decodes its own. They must be the
// same fourteen, in the same order, with the same codes.
TEST(CorvaneCohereLanguagesTest, TheApplicationsLanguagesAreTheEngines) {
  ASSERT_EQ(cohereLanguageCodes.size(), corvane::CohereAsrConfig::allLanguages.size());
  for (std::size_t i = 0; i < cohereLanguageCodes.size(); ++i) {
    const auto [code, language] = cohereLanguageCodes[i];
    EXPECT_EQ(static_cast<std::size_t>(language), i);
    EXPECT_EQ(corvane::CohereAsrConfig::rawValue(corvane::CohereAsrConfig::allLanguages[i]), code);
  }
  const CorvaneCoherePipelineEngine engine{CohereMelConfig{}};
  EXPECT_EQ(engine.decoderPromptLength(CohereLanguage::korean), 10);
}

// The service transcribing through the engine's Cohere pipeline on the tiny model folder, whose
// decoder says "hello world" for a piece that holds sound and nothing for silence.
class CorvaneCohereServiceTest : public testing::ServiceTest {
 protected:
  void configure(EngineTranscriptionService::Environment& environment) override {
    environment.engines.makeCoherePipeline =
        productionSpeechEngines(environment.corvaneModelsDirectory).makeCoherePipeline;
    modelFolder = environment.corvaneModelsDirectory / "cohere-transcribe" / "q8";
  }

  void installModels() {
    service();
    fs::create_directories(modelFolder);
    fs::copy(corvane::testing::cohereTestModelsFolder(), modelFolder,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }

  // About fifty seconds of espeak-ng speech with short pauses between sentences.
  fs::path spokenRecording() {
    const fs::path path = folder / "spoken.wav";
    std::string text;
    for (int i = 0; i < 7; ++i) {
      text += "The early train left the station before dawn and crossed the valley slowly. ";
    }
    const std::string command =
        "espeak-ng -v en-us -s 150 -g 12 -w '" + path.string() + "' '" + text + "'";
    if (std::system(command.c_str()) != 0) return {};
    return path;
  }

  fs::path modelFolder;
};

TEST_F(CorvaneCohereServiceTest, TranscribesAFiftySecondRecordingInPieces) {
  installModels();
  const fs::path recording = spokenRecording();
  if (recording.empty()) GTEST_SKIP() << "espeak-ng could not speak here";
  load(cohere);
  ASSERT_TRUE(service().hasLoadedModel(cohere));

  const auto result = value(service().transcribeFile(recording, {}));

  // One "hello world" per piece of at most 20 s: three or more for fifty seconds.
  EXPECT_TRUE(std::regex_match(result.text, std::regex("hello world( hello world){2,}")))
      << result.text;
  EXPECT_EQ(result.language, "en");
}

TEST_F(CorvaneCohereServiceTest, AFolderWithoutTheDecoderFailsTheLoadWithTheEnginesMessage) {
  installModels();
  fs::remove_all(modelFolder / "cohere_decoder_cache_external_v2.mlmodelc");
  const auto outcome = run(service().loadModel(cohere, std::nullopt));
  EXPECT_NE(errorText(outcome).find("Decoder not found at"), std::string::npos)
      << errorText(outcome);
  EXPECT_FALSE(service().hasLoadedModel(cohere));
}

}  // namespace corvane_cohere_pipeline_engine_test
}  // namespace sayl
