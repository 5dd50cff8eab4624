#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/asr/streaming/streaming_eou_asr_manager.h"
#include "platform/audio/audio_format.h"
#include "platform/audio/pcm_buffer.h"

namespace corvane {
namespace streaming_eou_onnx_test {

// The tiny model sets of tools/engine/streaming: a token 100 + s at every stream frame s with
// s mod 4 == 1, read "w<s>"; the encoder numbers its frames by the windows its caches carried.
std::filesystem::path modelFolder(const char* chunk) {
  return std::filesystem::path(CORVANE_EOU_TEST_MODELS) / chunk;
}

void feed(StreamingEouAsrManager& manager, int samples) {
  const auto buffer = platform::audio::PcmBuffer::make(platform::audio::makeFormat(16000, 1),
                                                       static_cast<std::uint32_t>(samples));
  buffer->setFrameLength(static_cast<std::uint32_t>(samples));
  manager.appendAudio(*buffer);
  manager.processBufferedAudio();
}

TEST(StreamingEouOnnxTest, EveryChunkSizeDecodesItsWindowsAsOneStream) {
  struct Case {
    const char* folder;
    StreamingChunkSize size;
    int msPerFrame;
  };
  const Case cases[] = {{"160ms", StreamingChunkSize::ms160, 40},
                        {"320ms", StreamingChunkSize::ms320, 80},
                        {"1280ms", StreamingChunkSize::ms1280, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const StreamingChunkGeometry geometry = streamingChunkGeometry(c.size);
    StreamingEouAsrManager manager({}, c.size, 1280);
    manager.loadModelsFromDirectory(modelFolder(c.folder));
    feed(manager, geometry.chunkSamples + 3 * geometry.shiftSamples);
    // Four windows: stream frames 0 to 4 × encoderFrames − 1.
    std::vector<int> times;
    std::string text;
    for (int frame = 1; frame < 4 * geometry.encoderFrames; frame += 4) {
      times.push_back(frame * c.msPerFrame);
      text += (text.empty() ? "w" : " w") + std::to_string(frame);
    }
    EXPECT_EQ(manager.tokenTimestampsMs(), times);
    EXPECT_EQ(manager.partialTranscript(), text);
  }
}

TEST(StreamingEouOnnxTest, CachesCarryPastAWindowThatFailed) {
  StreamingEouAsrManager manager({}, StreamingChunkSize::ms160, 1280);
  manager.loadModelsFromDirectory(modelFolder("160ms"));
  feed(manager, 2560);
  // A window of the wrong length does not fit the encoder's input.
  EXPECT_ANY_THROW(manager.processChunk(std::vector<float>(1000)));
  feed(manager, 3 * 1280);
  EXPECT_EQ(manager.partialTranscript(), "w1 w5");
  EXPECT_EQ(manager.tokenTimestampsMs(), (std::vector<int>{40, 200}));
}

TEST(StreamingEouOnnxTest, FusedDecoderGivesTheSameTokensAndEndsOfUtterance) {
  std::vector<std::vector<int>> results;
  for (const char* fused : {"0", "1"}) {
    ::setenv("CORV_EOU_FUSED", fused, 1);
    StreamingEouAsrManager manager({}, StreamingChunkSize::ms1280, 0);
    manager.loadModelsFromDirectory(modelFolder("1280ms"));
    feed(manager, 3 * 20480);
    std::vector<int> result = manager.tokenTimestampsMs();
    result.push_back(manager.eouDetected() ? 1 : 0);
    results.push_back(result);
  }
  ::unsetenv("CORV_EOU_FUSED");
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(results[0].size(), 3u * 4u + 1u);
}

}  // namespace streaming_eou_onnx_test
}  // namespace corvane
