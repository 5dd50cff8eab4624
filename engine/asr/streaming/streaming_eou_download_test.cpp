#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/asr/offline/testing/offline_download_fixture.h"
#include "engine/asr/streaming/streaming_eou_asr_manager.h"
#include "engine/foundation/asr_error.h"
#include "engine/models/download_error.h"
#include "engine/models/repo.h"
#include "platform/audio/audio_format.h"
#include "platform/audio/pcm_buffer.h"

namespace corvane {
namespace streaming_eou_download_test {

namespace fs = std::filesystem;

// The tiny model sets of tools/engine/streaming (a token 100 + s, read "w<s>", at every stream
// frame s with s mod 4 == 1), published on a loopback hub where the recognizers look for them.
class StreamingEouDownloadTest : public testing::OfflineDownloadFixture {
 protected:
  void publish(StreamingChunkSize size, const char* chunk) {
    const fs::path folder = fs::path(CORVANE_EOU_TEST_MODELS) / chunk;
    const Repo repo = size == StreamingChunkSize::ms160   ? Repo::parakeetEou160
                      : size == StreamingChunkSize::ms320 ? Repo::parakeetEou320
                                                          : Repo::parakeetEou1280;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      hub_.addFile(repoId(repo), "main",
                   std::string(chunk) + "/" + fs::relative(entry.path(), folder).generic_string(),
                   testing::readFile(entry.path()));
    }
  }

  // Four windows of silence; the text the tiny set reads for them (two, four or sixteen encoder
  // frames a window).
  static std::string transcribe(StreamingEouAsrManager& manager) {
    const StreamingChunkGeometry geometry = streamingChunkGeometry(manager.chunkSize());
    const int samples = geometry.chunkSamples + 3 * geometry.shiftSamples;
    const auto buffer = platform::audio::PcmBuffer::make(platform::audio::makeFormat(16000, 1),
                                                         static_cast<std::uint32_t>(samples));
    buffer->setFrameLength(static_cast<std::uint32_t>(samples));
    manager.appendAudio(*buffer);
    manager.processBufferedAudio();
    return manager.partialTranscript();
  }
};

TEST_F(StreamingEouDownloadTest, EachChunkSizeFetchesItsSetIntoTheModelsFolderAndTranscribes) {
  struct Case {
    StreamingChunkSize size;
    const char* chunk;
    std::string text;
  };
  const Case cases[] = {{StreamingChunkSize::ms160, "160ms", "w1 w5"},
                        {StreamingChunkSize::ms320, "320ms", "w1 w5 w9 w13"},
                        {StreamingChunkSize::ms1280, "1280ms",
                         "w1 w5 w9 w13 w17 w21 w25 w29 w33 w37 w41 w45 w49 w53 w57 w61"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chunk);
    publish(c.size, c.chunk);
    // The default base folder already ends in the family's name, so the name comes twice.
    const fs::path folder =
        modelsFolder() / "parakeet-eou-streaming" / "parakeet-eou-streaming" / c.chunk;
    StreamingEouAsrManager manager({}, c.size, 1280);
    manager.loadModels();
    EXPECT_TRUE(fs::exists(folder / "streaming_encoder.mlmodelc" / "model.onnx"));
    EXPECT_TRUE(fs::exists(folder / "vocab.json"));
    EXPECT_EQ(transcribe(manager), c.text);
  }
  // A set already on disk is loaded without asking the hub.
  hub_.clearRequests();
  StreamingEouAsrManager again({}, StreamingChunkSize::ms320, 1280);
  again.downloadAndLoadModels();
  EXPECT_EQ(fileRequests(), 0u);
  EXPECT_EQ(transcribe(again), "w1 w5 w9 w13");
}

TEST_F(StreamingEouDownloadTest, AGivenFolderHoldsTheSetAndTheProgressIsReported) {
  publish(StreamingChunkSize::ms160, "160ms");
  const fs::path base = models() / "elsewhere";
  StreamingEouAsrManager manager({}, StreamingChunkSize::ms160, 1280);
  manager.downloadAndLoadModels(base, std::nullopt, recorder());
  EXPECT_TRUE(fs::exists(base / "parakeet-eou-streaming" / "160ms" / "decoder.mlmodelc"));
  EXPECT_FALSE(fs::exists(modelsFolder()));
  EXPECT_FALSE(reports().empty());
  EXPECT_EQ(transcribe(manager), "w1 w5");
}

TEST_F(StreamingEouDownloadTest, ASetTheHubLacksIsAnErrorAndLeavesNothingLoaded) {
  StreamingEouAsrManager manager({}, StreamingChunkSize::ms160, 1280);
  EXPECT_ANY_THROW(manager.downloadAndLoadModels(models() / "empty", std::nullopt, {}));
  EXPECT_THROW(transcribe(manager), ASRError);
}

}  // namespace streaming_eou_download_test
}  // namespace corvane
