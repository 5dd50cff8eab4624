#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/transcription/engines/corvane_parakeet_engine.h"
#include "app/transcription/engines/production_speech_engines.h"
#include "app/transcription/testing/service_test_fixture.h"
#include "engine/asr/parakeet/testing/parakeet_model_copies.h"
#include "engine/asr/parakeet/testing/parakeet_test_models.h"
#include "engine/models/hub_request.h"

namespace sayl {
namespace {

// The service transcribing a recording end to end through the speech engine's Parakeet
// recognizer, on the tiny model set whose joint emits token t - 1 at encoder frame k when sample
// 1280 k holds t (and the duration from sample 1280 k + 1).
class CorvaneParakeetServiceTest : public testing::ServiceTest {
 protected:
  void configure(EngineTranscriptionService::Environment& environment) override {
    environment.engines.parakeet =
        std::make_shared<CorvaneParakeetEngine>(corvane::testing::parakeetTestModelsRoot());
  }

  // Two seconds of silence with token pulses at encoder frames 5 and 12.
  std::filesystem::path pulses() {
    const auto path = folder / "pulses.wav";
    platform::audio::AudioFileWriter writer(path, {}, true);
    constexpr std::uint32_t frames = 32000;
    auto buffer = platform::audio::PcmBuffer::make(writer.processingFormat(), frames);
    buffer->setFrameLength(frames);
    float* samples = buffer->channelData(0);
    std::fill_n(samples, frames, 0.0f);
    samples[1280 * 5] = 10.0f;  // token 9, "▁w9"
    samples[1280 * 5 + 1] = 1.0f;
    samples[1280 * 12] = 13.0f;  // token 12, "▁w12"
    samples[1280 * 12 + 1] = 1.0f;
    writer.write(*buffer);
    writer.close();
    return path;
  }
};

TEST_F(CorvaneParakeetServiceTest, TranscribesARecordingThroughTheRealRecognizer) {
  perform(service().loadModel(parakeetV2, std::nullopt));
  ASSERT_TRUE(service().hasLoadedModel(parakeetV2));

  const auto result = value(service().transcribeFile(pulses(), {}));

  EXPECT_EQ(result.text, "w9 w12");
  EXPECT_EQ(result.language, "en");
  EXPECT_TRUE(result.segments.empty());
}

TEST_F(CorvaneParakeetServiceTest, AMissingRecordingFailsWithTheEnginesError) {
  perform(service().loadModel(parakeetV2, std::nullopt));
  const auto outcome = run(service().transcribeFile(folder / "missing.wav", {}));
  EXPECT_FALSE(errorText(outcome).empty());
  EXPECT_FALSE(value(service().loadedState()).batchRunning);
}

// The same service over the same sets written as compiled ML Programs, as the model hub serves
// them: the recording transcribes to the same words.
class CorvaneParakeetProgramServiceTest : public CorvaneParakeetServiceTest {
 protected:
  void configure(EngineTranscriptionService::Environment& environment) override {
    environment.engines.parakeet =
        std::make_shared<CorvaneParakeetEngine>(corvane::testing::parakeetProgramTestModelsRoot());
  }
};

TEST_F(CorvaneParakeetProgramServiceTest, TranscribesARecordingWithCompiledMlPrograms) {
  perform(service().loadModel(parakeetV2, std::nullopt));
  ASSERT_TRUE(service().hasLoadedModel(parakeetV2));

  EXPECT_EQ(value(service().transcribeFile(pulses(), {})).text, "w9 w12");
}

// The engines the application ships take their Parakeet sets from the models folder they are
// given, the one the model manager downloads into: a complete set there is used as it is.
TEST(ProductionSpeechEnginesTest, ParakeetTakesTheSetFromTheGivenModelsFolder) {
  platform::testing::TemporaryFolder folder;
  const auto models = folder.path() / "Models";
  const auto set = corvane::testing::copyParakeetTestModels(AsrModelVersion::v2, models);
  // Anything not found there would have to be fetched, which fails offline.
  corvane::DownloadUtils::setOfflineMode(true);
  const SpeechEngines engines = productionSpeechEngines(models);

  EXPECT_EQ(engines.parakeet->downloadModels(AsrModelVersion::v2), set);
  corvane::DownloadUtils::setOfflineMode(false);
}

}  // namespace
}  // namespace sayl
