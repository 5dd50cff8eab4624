#include "app/transcription/engines/corvane_nemotron_streaming_recognizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/transcription/engines/production_speech_engines.h"
#include "app/transcription/testing/service_test_fixture.h"
#include "engine/asr/nemotron/nemotron_chunk_size.h"
#include "engine/asr/nemotron/testing/nemotron_test_models.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_registry.h"
#include "engine/models/repo.h"
#include "engine/models/testing/test_files.h"
#include "platform/audio/audio_format.h"
#include "platform/audio/pcm_buffer.h"
#include "platform/net/testing/test_hub.h"

namespace sayl {
namespace corvane_nemotron_streaming_recognizer_test {

namespace fs = std::filesystem;

// Samples of one chunk of the tiny set (80 ms).
constexpr std::size_t chunkSamples = 1280;

// The service's live session on the engine's English Nemotron recognizer, as the application
// builds it, over the tiny ONNX set published on a loopback hub: the recognizer fetches what its
// models folder lacks, loads it and emits "t0 t2 t4 t6 t0 …", a token per chunk.
class CorvaneNemotronLiveSessionTest : public testing::ServiceTest {
 protected:
  CorvaneNemotronLiveSessionTest() {
    corvane::ModelRegistry::setBaseURL(hub_.baseURL());
    corvane::ModelRegistry::setRevisionOverrides({});
    corvane::DownloadUtils::setOfflineMode(false);
    const fs::path folder = corvane::testing::nemotronTestModelFolder();
    const std::string prefix = corvane::subdirectory(corvane::NemotronChunkSize::ms1120) + "/";
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      hub_.addFile(corvane::repoId(corvane::Repo::nemotronStreaming1120), "main",
                   prefix + entry.path().lexically_relative(folder).generic_string(),
                   corvane::testing::readFile(entry.path()));
    }
  }

  void configure(EngineTranscriptionService::Environment& environment) override {
    environment.engines.makeNemotron =
        productionSpeechEngines(environment.corvaneModelsDirectory).makeNemotron;
    models_ = environment.corvaneModelsDirectory;
  }

  // Feeds `chunks` chunks of audio in pieces of the capture's size; the texts published on the
  // way, each read once.
  std::vector<std::string> feedChunks(std::size_t chunks, const LiveSessionHandle& handle) {
    const std::vector<float> audio(chunks * chunkSamples, 0.25f);
    std::vector<std::string> published;
    for (std::size_t at = 0; at < audio.size(); at += 1000) {
      const auto frames =
          static_cast<std::uint32_t>(std::min<std::size_t>(1000, audio.size() - at));
      auto buffer = platform::audio::PcmBuffer::make(platform::audio::makeFormat(16000, 1), frames);
      buffer->setFrameLength(frames);
      std::copy_n(audio.begin() + static_cast<std::ptrdiff_t>(at), frames, buffer->channelData(0));
      perform(service().feedLiveAudio(LivePCMChunk{buffer}));
      while (auto update = handle.updates.tryNext()) {
        if (published.empty() || published.back() != update->text)
          published.push_back(update->text);
      }
    }
    return published;
  }

  platform::net::testing::TestHub hub_;
  fs::path models_;
};

TEST_F(CorvaneNemotronLiveSessionTest, FetchesTheSetLoadsItAndTypesWholeTranscripts) {
  service();
  load(nemotron);
  ASSERT_TRUE(service().hasLoadedModel(nemotron));
  // The set landed where the model manager's download puts it.
  EXPECT_TRUE(fs::exists(models_ / "nemotron-streaming" / "1120ms" / "encoder" /
                         "encoder_int8.mlmodelc" / "model.onnx"));

  const LiveSessionHandle handle = value(service().openLiveSession(std::nullopt, {}));
  EXPECT_EQ(feedChunks(3, handle), (std::vector<std::string>{"t0", "t0 t2", "t0 t2 t4"}));
  const auto result = run(service().closeLiveSession(true));
  ASSERT_TRUE(result.isSet());
  EXPECT_EQ(result.get().text, "t0 t2 t4");

  // A second session starts afresh, on the set already in place.
  const std::size_t requests = hub_.requests().size();
  const LiveSessionHandle again = value(service().openLiveSession(std::nullopt, {}));
  EXPECT_EQ(feedChunks(2, again), (std::vector<std::string>{"t0", "t0 t2"}));
  const auto second = run(service().closeLiveSession(true));
  ASSERT_TRUE(second.isSet());
  EXPECT_EQ(second.get().text, "t0 t2");
  EXPECT_EQ(hub_.requests().size(), requests);
}

}  // namespace corvane_nemotron_streaming_recognizer_test
}  // namespace sayl
