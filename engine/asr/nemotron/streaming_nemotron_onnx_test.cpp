#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "engine/asr/nemotron/streaming_nemotron_asr_manager.h"
#include "platform/audio/audio_format.h"
#include "platform/audio/pcm_buffer.h"

namespace corvane {
namespace streaming_nemotron_onnx_test {

// The tiny model folders of tools/engine/nemotron: token s mod 8, read "t<token>", at every even
// stream frame s; the encoder numbers its frames by the chunks its caches carried.
std::filesystem::path modelFolder(const char* name) {
  return std::filesystem::path(CORVANE_NEMOTRON_TEST_MODELS) / name;
}

void append(StreamingNemotronAsrManager& manager, int samples) {
  const auto buffer = platform::audio::PcmBuffer::make(platform::audio::makeFormat(16000, 1),
                                                       static_cast<std::uint32_t>(samples));
  buffer->setFrameLength(static_cast<std::uint32_t>(samples));
  manager.appendAudio(*buffer);
}

TEST(StreamingNemotronOnnxTest, BothStepPathsDecodeTheChunksAsOneStream) {
  for (const char* folder : {"fused", "bare"}) {
    SCOPED_TRACE(folder);
    StreamingNemotronAsrManager manager;
    manager.loadModelsFromDirectory(modelFolder(folder));
    EXPECT_EQ(manager.displayName(), "Nemotron 0.6B (80ms)");
    append(manager, 3 * 1280 + 500);
    manager.processBufferedAudio();
    EXPECT_EQ(manager.partialTranscript(), "t0 t2 t4");
    // The padded rest is the fourth chunk: stream frames 6 and 7.
    const auto finished = manager.finishWithTimings();
    EXPECT_EQ(finished.text, "t0 t2 t4 t6");
    std::vector<double> starts;
    for (const TokenTiming& timing : finished.tokenTimings) {
      starts.push_back(timing.startTime);
    }
    ASSERT_EQ(starts.size(), 4u);
    EXPECT_DOUBLE_EQ(starts[3], 6 * 0.08);
  }
}

}  // namespace streaming_nemotron_onnx_test
}  // namespace corvane
