#include "app/transcription/engines/corvane_unified_streaming_recognizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/transcription/engines/production_speech_engines.h"
#include "app/transcription/testing/service_test_fixture.h"
#include "engine/asr/streaming/testing/scripted_unified_models.h"
#include "platform/audio/audio_format.h"
#include "platform/audio/pcm_buffer.h"

namespace sayl {
namespace corvane_unified_streaming_recognizer_test {

using corvane::testing::ScriptedUnifiedModels;

// The service's live session on the engine's streaming Unified recognizer, over a model folder
// in the engine's models folder whose models hear tone bursts: a long burst says "beep", a
// double one "boop".
class CorvaneUnifiedLiveSessionTest : public testing::ServiceTest {
 protected:
  void configure(EngineTranscriptionService::Environment& environment) override {
    environment.engines.makeUnified =
        productionSpeechEngines(environment.corvaneModelsDirectory).makeUnified;
    models_ = std::make_unique<ScriptedUnifiedModels>(
        corvane::UnifiedConfig{}, corvane::UnifiedEncoderPrecision::int8,
        environment.corvaneModelsDirectory / "parakeet-unified-en-0.6b");
  }

  // Live chunks of the capture's size, 16 kHz mono; the texts the session published on the way,
  // each read once it is there.
  std::vector<std::string> feedAudio(const std::vector<float>& audio, std::size_t chunkFrames,
                                     const LiveSessionHandle* handle = nullptr) {
    std::vector<std::string> published;
    for (std::size_t at = 0; at < audio.size(); at += chunkFrames) {
      const auto frames = static_cast<std::uint32_t>(std::min(chunkFrames, audio.size() - at));
      auto buffer = platform::audio::PcmBuffer::make(platform::audio::makeFormat(16000, 1), frames);
      buffer->setFrameLength(frames);
      std::copy_n(audio.begin() + static_cast<std::ptrdiff_t>(at), frames, buffer->channelData(0));
      perform(service().feedLiveAudio(LivePCMChunk{buffer}));
      while (handle) {
        auto update = handle->updates.tryNext();
        if (!update) break;
        if (published.empty() || published.back() != update->text) {
          published.push_back(update->text);
        }
      }
    }
    return published;
  }

  std::unique_ptr<ScriptedUnifiedModels> models_;
};

TEST_F(CorvaneUnifiedLiveSessionTest, PartialsAreWholeTranscriptsAndCloseGivesTheFinalText) {
  service();
  load(unified);
  ASSERT_TRUE(service().hasLoadedModel(unified));
  const LiveSessionHandle handle = value(service().openLiveSession(std::nullopt, {}));

  // The last burst lies in the final look-ahead: only the close decodes it.
  const std::vector<float> audio =
      ScriptedUnifiedModels::burstAudio(corvane::UnifiedConfig{}, 60, {3, 30}, {15, 55});
  const std::vector<std::string> partials = feedAudio(audio, 4096, &handle);
  EXPECT_EQ(partials, (std::vector<std::string>{"beep", "beep boop", "beep boop beep"}));

  const auto result = run(service().closeLiveSession(true));
  ASSERT_TRUE(result.isSet());
  EXPECT_EQ(result.get().text, "beep boop beep boop");
}

TEST_F(CorvaneUnifiedLiveSessionTest, ACancelledSessionLeavesTheNextOneAFreshStart) {
  service();
  load(unified);
  const std::vector<float> first =
      ScriptedUnifiedModels::burstAudio(corvane::UnifiedConfig{}, 20, {3}, {});
  value(service().openLiveSession(std::nullopt, {}));
  feedAudio(first, 4096);
  perform(service().cancelLiveSession());

  const LiveSessionHandle handle = value(service().openLiveSession(std::nullopt, {}));
  const std::vector<float> second =
      ScriptedUnifiedModels::burstAudio(corvane::UnifiedConfig{}, 20, {}, {4});
  feedAudio(second, 4096);
  const auto result = run(service().closeLiveSession(true));
  ASSERT_TRUE(result.isSet());
  EXPECT_EQ(result.get().text, "boop");
}

}  // namespace corvane_unified_streaming_recognizer_test
}  // namespace sayl
