#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/transcription/engines/production_speech_engines.h"
#include "app/transcription/testing/service_test_fixture.h"
#include "engine/asr/streaming/testing/scripted_unified_models.h"
#include "engine/asr/streaming/testing/unified_test_models.h"
#include "platform/audio/audio_format.h"
#include "platform/audio/pcm_buffer.h"

namespace sayl {
namespace corvane_unified_streaming_recognizer_onnx_test {

namespace fs = std::filesystem;
using corvane::testing::ScriptedUnifiedModels;

// The live session end to end on the tiny Unified ONNX models in the engine's models folder, as
// the model manager leaves a download: a long tone burst says "beep", a double one "boop".
class CorvaneUnifiedOnnxLiveSessionTest : public testing::ServiceTest {
 protected:
  void configure(EngineTranscriptionService::Environment& environment) override {
    environment.engines.makeUnified =
        productionSpeechEngines(environment.corvaneModelsDirectory).makeUnified;
    const fs::path target = environment.corvaneModelsDirectory / "parakeet-unified-en-0.6b";
    fs::create_directories(target);
    fs::copy(corvane::testing::unifiedTestModelFolder(), target,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
};

TEST_F(CorvaneUnifiedOnnxLiveSessionTest, TypesWholeTranscriptsAsTheyGrow) {
  service();
  load(unified);
  ASSERT_TRUE(service().hasLoadedModel(unified));
  const LiveSessionHandle handle = value(service().openLiveSession(std::nullopt, {}));
  const std::vector<float> audio =
      ScriptedUnifiedModels::burstAudio(corvane::UnifiedConfig{}, 80, {3, 45}, {20, 70});
  std::vector<std::string> published;
  for (std::size_t at = 0; at < audio.size(); at += 1600) {
    const auto frames = static_cast<std::uint32_t>(std::min<std::size_t>(1600, audio.size() - at));
    auto buffer = platform::audio::PcmBuffer::make(platform::audio::makeFormat(16000, 1), frames);
    buffer->setFrameLength(frames);
    std::copy_n(audio.begin() + static_cast<std::ptrdiff_t>(at), frames, buffer->channelData(0));
    perform(service().feedLiveAudio(LivePCMChunk{buffer}));
    while (auto update = handle.updates.tryNext()) {
      if (published.empty() || published.back() != update->text) published.push_back(update->text);
    }
  }
  EXPECT_EQ(published, (std::vector<std::string>{"beep", "beep boop", "beep boop beep"}));
  const auto result = run(service().closeLiveSession(true));
  ASSERT_TRUE(result.isSet());
  EXPECT_EQ(result.get().text, "beep boop beep boop");
}

}  // namespace corvane_unified_streaming_recognizer_onnx_test
}  // namespace sayl
