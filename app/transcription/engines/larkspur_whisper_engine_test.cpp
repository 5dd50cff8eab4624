#include "app/transcription/engines/larkspur_whisper_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>

#include "app/transcription/engines/production_speech_engines.h"
#include "app/transcription/hub_model_transfers.h"
#include "app/transcription/testing/service_test_fixture.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_registry.h"
#include "platform/audio/audio_file.h"
#include "platform/audio/pcm_buffer.h"
#include "platform/audio/testing/tone_file.h"
#include "platform/net/testing/test_hub.h"
#include "whisper/decoding/decoding_options.h"
#include "whisper/shell/tokenizer_loading.h"

namespace sayl {
namespace larkspur_whisper_engine_test {

namespace fs = std::filesystem;

const fs::path testModels = LARKSPUR_WHISPER_TEST_MODELS;
const fs::path testTokenizer = LARKSPUR_WHISPER_TEST_TOKENIZER;
constexpr const char* modelName = "openai_whisper-base";

std::string contentOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The service on the production Whisper engine, with the model and its tokenizer fetched from a
// loopback hub the way the model manager fetches them. The tiny models say "hello world" for a
// window that holds a tone and nothing for silence; their vocabulary reads as the size "base".
class LarkspurWhisperServiceTest : public testing::ServiceTest {
 protected:
  LarkspurWhisperServiceTest() {
    corvane::ModelRegistry::setBaseURL(hub.baseURL());
    corvane::ModelRegistry::setRepoIdOverrides({});
    corvane::DownloadUtils::setOfflineMode(false);
    for (const auto& entry : fs::recursive_directory_iterator(testModels)) {
      if (!entry.is_regular_file()) continue;
      const std::string path = fs::relative(entry.path(), testModels).generic_string();
      if (path.starts_with(".")) continue;
      hub.addFile(std::string(whisperModelRepository), "main", std::string(modelName) + "/" + path,
                  contentOf(entry.path()));
    }
    for (const char* name : {"tokenizer.json", "tokenizer_config.json"}) {
      hub.addFile("openai/whisper-base", "main", name, contentOf(testTokenizer / name));
    }
  }

  void configure(EngineTranscriptionService::Environment& environment) override {
    environment.engines.makeWhisper =
        productionSpeechEngines(environment.corvaneModelsDirectory).makeWhisper;
  }

  // 44.1 kHz stereo: three seconds of a tone, then a second of silence.
  fs::path toneRecording() { return platform::audio::testing::writeToneFile(folder / "tone.wav"); }

  platform::net::testing::TestHub hub;
};

TEST_F(LarkspurWhisperServiceTest, ADownloadedModelLoadsWarmsUpAndTranscribes) {
  const fs::path base = folder / "Larkspur" / "Models";
  const fs::path modelFolder = fetchWhisperModelFolder(modelName, base, {});
  EXPECT_EQ(modelFolder, base / "models" / whisperModelRepository / modelName);
  larkspur::loadTokenizer(*whisperVariant(modelName), modelFolder);
  EXPECT_TRUE(fs::exists(modelFolder / tokenizerSubPath(ModelVariant::base) / "tokenizer.json"));

  load(whisperModel(modelName), modelFolder);
  ASSERT_TRUE(service().hasLoadedModel(whisperModel(modelName)));
  hub.clearRequests();

  const auto result = value(service().transcribeFile(toneRecording(), {}));
  EXPECT_EQ(result.text, "hello world");
  EXPECT_EQ(result.language, "en");
  EXPECT_TRUE(hub.requests().empty());
}

TEST(LarkspurWhisperEngineOptions, EveryApplicationSettingReachesTheEngine) {
  WhisperDecodingOptions options = whisperDecodingOptions();
  options.task = WhisperDecodingTask::translate;
  options.language = "de";
  options.promptTokens = std::vector<int>{1, 2};
  options.supressTokens = {7};
  options.chunkingStrategy = WhisperChunkingStrategy::vad;
  options.maxWindowSeek = 9;
  const larkspur::DecodingOptions mapped = LarkspurWhisperEngine::decodingOptions(options);
  EXPECT_EQ(mapped.task, larkspur::DecodingTask::translate);
  EXPECT_EQ(mapped.language, "de");
  EXPECT_EQ(mapped.temperatureFallbackCount, 2);
  EXPECT_TRUE(mapped.detectLanguage);
  EXPECT_TRUE(mapped.skipSpecialTokens);
  EXPECT_EQ(mapped.promptTokens, (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(mapped.supressTokens, (std::vector<std::int64_t>{7}));
  EXPECT_EQ(mapped.compressionRatioThreshold, 2.4f);
  EXPECT_EQ(mapped.firstTokenLogProbThreshold, -1.5f);
  EXPECT_EQ(mapped.chunkingStrategy, larkspur::ChunkingStrategy::vad);
  EXPECT_EQ(mapped.maxWindowSeek, 9);
}

}  // namespace larkspur_whisper_engine_test
}  // namespace sayl
