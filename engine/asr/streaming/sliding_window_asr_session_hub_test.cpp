#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/asr/offline/testing/offline_download_fixture.h"
#include "engine/asr/parakeet/testing/parakeet_model_copies.h"
#include "engine/asr/parakeet/testing/scripted_parakeet_models.h"
#include "engine/asr/streaming/sliding_window_asr_manager.h"
#include "engine/asr/streaming/sliding_window_asr_session.h"
#include "engine/asr/streaming/streaming_unified_asr_manager.h"
#include "engine/asr/streaming/testing/scripted_unified_models.h"
#include "engine/asr/streaming/testing/unified_test_models.h"
#include "engine/models/repo.h"
#include "platform/audio/audio_format.h"
#include "platform/audio/pcm_buffer.h"

namespace corvane {
namespace sliding_window_asr_session_hub_test {

namespace fs = std::filesystem;
using testing::ScriptedParakeetModels;
using testing::ScriptedUnifiedModels;

std::shared_ptr<platform::audio::PcmBuffer> bufferOf(std::span<const float> samples) {
  const auto buffer = platform::audio::PcmBuffer::make(platform::audio::makeFormat(16000, 1),
                                                       static_cast<std::uint32_t>(samples.size()));
  buffer->appendInterleaved(samples.data(), static_cast<std::uint32_t>(samples.size()));
  return buffer;
}

// A session built with nothing but its defaults, against a loopback hub that serves the tiny
// Parakeet v3 set and the tiny Unified folder; the user's data folder is the test's own.
class SessionDefaultsTest : public testing::OfflineDownloadFixture {
 protected:
  void SetUp() override {
    OfflineDownloadFixture::SetUp();
    testing::publishParakeetTestModels(hub_, AsrModelVersion::v3);
    const fs::path unified = testing::unifiedTestModelFolder();
    for (const auto& entry : fs::recursive_directory_iterator(unified)) {
      if (!entry.is_regular_file()) continue;
      hub_.addFile(repoId(Repo::parakeetUnified), "main",
                   fs::relative(entry.path(), unified).generic_string(),
                   testing::readFile(entry.path()));
    }
  }
};

TEST_F(SessionDefaultsTest, TheDefaultLoaderFetchesTheParakeetSetOnceForEverySource) {
  SlidingWindowAsrSession session;
  const auto microphone =
      session.createStream(AudioSource::microphone, SlidingWindowAsrConfig::defaultConfig());
  const std::size_t fetched = fileRequests();
  EXPECT_GT(fetched, 0u);
  EXPECT_TRUE(fs::exists(modelsFolder() / folderName(repo(AsrModelVersion::v3))));
  const auto system =
      session.createStream(AudioSource::system, SlidingWindowAsrConfig::defaultConfig());
  EXPECT_EQ(fileRequests(), fetched) << "the second source shares the loaded set";
  EXPECT_NE(system, microphone);

  // Tokens at frames 5, 30 and 50 of four seconds, decoded by the tiny set at finish.
  std::vector<float> audio(64000, 0.0f);
  for (const auto& [frame, token] : {std::pair{5, 20}, {30, 21}, {50, 22}}) {
    ScriptedParakeetModels::writeToken(audio, frame, token, 1, 0.9f);
  }
  for (std::size_t at = 0; at < audio.size(); at += 16000) {
    microphone->streamAudio(bufferOf(std::span<const float>(audio).subspan(at, 16000)));
  }
  EXPECT_EQ(microphone->finish(), "w20 w21 w22");
  session.cleanup();
}

TEST_F(SessionDefaultsTest, TheDefaultFactoryBuildsTheVariantsRecognizerWhichFetchesItsModels) {
  SlidingWindowAsrSession session;
  const auto engine =
      session.createEngine(StreamingModelVariant::parakeetUnified1120ms, AudioSource::system);
  const auto* unified = dynamic_cast<StreamingUnifiedAsrManager*>(engine.get());
  ASSERT_NE(unified, nullptr);
  EXPECT_EQ(engine->displayName(), "Parakeet Unified 0.6B (1120ms)");
  EXPECT_TRUE(fs::exists(modelsFolder() / "parakeet-unified-en-0.6b" /
                         "parakeet_unified_encoder_streaming_70_7_7_int8.mlmodelc"));
  EXPECT_FALSE(fs::exists(modelsFolder() / folderName(repo(AsrModelVersion::v3))))
      << "an engine loads its own models, not the session's";

  const std::vector<float> audio =
      ScriptedUnifiedModels::burstAudio(UnifiedConfig{}, 100, {3, 60}, {30});
  engine->appendAudio(*bufferOf(audio));
  engine->processBufferedAudio();
  EXPECT_EQ(engine->finish(), "beep boop beep");
  EXPECT_EQ(session.getEngine(AudioSource::system), engine);
}

}  // namespace sliding_window_asr_session_hub_test
}  // namespace corvane
