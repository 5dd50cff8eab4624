#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/transcription/engines/production_speech_engines.h"
#include "app/transcription/testing/service_test_fixture.h"
#include "engine/asr/nemotron/testing/multilingual_test_models.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_registry.h"
#include "platform/audio/audio_format.h"
#include "platform/audio/pcm_buffer.h"
#include "platform/net/testing/test_hub.h"
#include "platform/testing/temporary_folder.h"

namespace sayl {
namespace corvane_nemotron_multilingual_recognizer_test {

namespace fs = std::filesystem;

constexpr const char* multilingualRepo =
    "CorvaneLabs/Nemotron-3.5-ASR-Streaming-Multilingual-0.6b-CoreML";

// 1 kHz bursts of 0.25 s every 0.8 s from 0.3 s on: the tiny models answer each with a pair of
// words at its onset.
std::vector<float> burstAudio(int bursts, double seconds) {
  std::vector<float> samples(static_cast<std::size_t>(seconds * 16000), 0.0f);
  for (int burst = 0; burst < bursts; ++burst) {
    const auto first = static_cast<std::size_t>((0.3 + 0.8 * burst) * 16000);
    for (std::size_t i = first; i < first + 4000 && i < samples.size(); ++i) {
      samples[i] =
          0.5f * static_cast<float>(std::sin(2 * M_PI * 1000.0 * static_cast<double>(i) / 16000));
    }
  }
  return samples;
}

std::shared_ptr<platform::audio::PcmBuffer> pcm(const std::vector<float>& samples, std::size_t at,
                                                std::size_t count) {
  auto buffer = platform::audio::PcmBuffer::make(platform::audio::makeFormat(16000, 1),
                                                 static_cast<std::uint32_t>(count));
  buffer->setFrameLength(static_cast<std::uint32_t>(count));
  std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(at), count, buffer->channelData(0));
  return buffer;
}

std::size_t wordCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), ' ')) +
         (text.empty() ? 0 : 1);
}

// The three ports fetch the variant from the hub into the engine's models folder, load it and
// decode with it.
TEST(CorvaneNemotronMultilingualPorts, AVariantFromTheHubLoadsAndDecodes) {
  platform::net::testing::TestHub hub;
  corvane::ModelRegistry::setBaseURL(hub.baseURL());
  corvane::ModelRegistry::setRevisionOverrides({});
  corvane::DownloadUtils::setOfflineMode(false);
  const fs::path source = corvane::testing::multilingualTestModelFolder();
  for (const auto& entry : fs::recursive_directory_iterator(source)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    hub.addFile(multilingualRepo, "main",
                "multilingual/2240ms/" + fs::relative(entry.path(), source).generic_string(),
                std::string(std::istreambuf_iterator<char>(in), {}));
  }
  platform::testing::TemporaryFolder models;
  const SpeechEngines engines = productionSpeechEngines(models.path());
  std::vector<double> reports;
  const fs::path folder = engines.downloadMultilingualVariant(
      "auto", 2240, [&](double fraction) { reports.push_back(fraction); });
  EXPECT_EQ(folder, models.path() / "nemotron-multilingual" / "multilingual" / "2240ms");
  EXPECT_FALSE(reports.empty());

  const auto set = engines.loadMultilingualModels(folder);
  auto recognizer = engines.makeMultilingual();
  recognizer->loadSharedModels(set);
  std::vector<std::string> partials;
  recognizer->setPartialTranscriptCallback(
      [&](const std::string& text) { partials.push_back(text); });
  recognizer->reset();
  const std::vector<float> audio = burstAudio(2, 2.0);
  EXPECT_EQ(recognizer->processAudio(*pcm(audio, 0, audio.size())), "");
  const std::string text = recognizer->flush();
  EXPECT_EQ(wordCount(text), 4u) << text;
  EXPECT_EQ(recognizer->detectedLanguage(), "en");
  ASSERT_FALSE(partials.empty());
  EXPECT_EQ(partials.back(), text);
}

class CorvaneMultilingualLiveSessionTest : public testing::ServiceTest {
 protected:
  void configure(EngineTranscriptionService::Environment& environment) override {
    const SpeechEngines engines = productionSpeechEngines(environment.corvaneModelsDirectory);
    environment.engines.downloadMultilingualVariant = engines.downloadMultilingualVariant;
    environment.engines.loadMultilingualModels = engines.loadMultilingualModels;
    environment.engines.makeMultilingual = engines.makeMultilingual;
    // The folder as the app's download leaves it.
    const fs::path target =
        environment.corvaneModelsDirectory / "nemotron-multilingual" / "multilingual" / "2240ms";
    fs::create_directories(target);
    fs::copy(corvane::testing::multilingualTestModelFolder(), target,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
};

TEST_F(CorvaneMultilingualLiveSessionTest, PublishesTheGrowingTranscriptAndReturnsItAtTheEnd) {
  service();
  load(multilingual);
  ASSERT_TRUE(service().hasLoadedModel(multilingual));
  const LiveSessionHandle handle = value(service().openLiveSession(std::nullopt, {}));
  const std::vector<float> audio = burstAudio(3, 2.6);
  std::vector<std::string> published;
  for (std::size_t at = 0; at < audio.size(); at += 1600) {
    const std::size_t count = std::min<std::size_t>(1600, audio.size() - at);
    perform(service().feedLiveAudio(LivePCMChunk{pcm(audio, at, count)}));
    while (auto update = handle.updates.tryNext()) {
      if (published.empty() || published.back() != update->text) published.push_back(update->text);
    }
  }
  ASSERT_EQ(published.size(), 3u);
  EXPECT_EQ(wordCount(published[0]), 2u);
  EXPECT_EQ(wordCount(published[2]), 6u);
  const auto result = run(service().closeLiveSession(true));
  ASSERT_TRUE(result.isSet());
  EXPECT_EQ(result.get().text, published.back());
}

}  // namespace corvane_nemotron_multilingual_recognizer_test
}  // namespace sayl
