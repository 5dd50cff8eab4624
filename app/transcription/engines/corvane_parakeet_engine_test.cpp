#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/transcription/engines/corvane_parakeet_engine.h"
#include "app/transcription/testing/service_test_fixture.h"
#include "engine/asr/parakeet/testing/parakeet_test_models.h"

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

  const auto result = value(service().transcribeFile(pulses()));

  EXPECT_EQ(result.text, "w9 w12");
  EXPECT_EQ(result.language, "en");
  EXPECT_TRUE(result.segments.empty());
}

TEST_F(CorvaneParakeetServiceTest, AMissingRecordingFailsWithTheEnginesError) {
  perform(service().loadModel(parakeetV2, std::nullopt));
  const auto outcome = run(service().transcribeFile(folder / "missing.wav"));
  EXPECT_FALSE(errorText(outcome).empty());
  EXPECT_FALSE(value(service().loadedState()).batchRunning);
}

}  // namespace
}  // namespace sayl
