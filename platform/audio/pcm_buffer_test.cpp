#include "platform/audio/pcm_buffer.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/audio/mono_downmix.h"

namespace platform::audio {
namespace {

TEST(PcmBuffer, CannotBeMadeWithoutAFormatOrCapacity) {
  EXPECT_EQ(makeFormat(0, 1), nullptr);
  EXPECT_EQ(makeFormat(16000, 0), nullptr);
  EXPECT_EQ(PcmBuffer::make(nullptr, 10), nullptr);
  EXPECT_EQ(PcmBuffer::make(makeFormat(16000, 1), 0), nullptr);
  EXPECT_EQ(makeFormat(48000, 2)->description(), "2 ch, 48000 Hz, Float32, non-interleaved");
}

TEST(PcmBuffer, AppendsInterleavedFramesIntoPlanesUpToItsCapacity) {
  auto buffer = PcmBuffer::make(makeFormat(48000, 2), 3);
  const std::vector<float> frames{1, -1, 2, -2};
  EXPECT_EQ(buffer->appendInterleaved(frames.data(), 2), 2u);
  EXPECT_EQ(buffer->appendInterleaved(frames.data(), 2), 1u);  // one frame of room left
  EXPECT_EQ(buffer->frameLength(), 3u);
  EXPECT_EQ(std::vector<float>(buffer->samples(0).begin(), buffer->samples(0).end()),
            (std::vector<float>{1, 2, 1}));
  EXPECT_EQ(std::vector<float>(buffer->samples(1).begin(), buffer->samples(1).end()),
            (std::vector<float>{-1, -2, -1}));
  buffer->setFrameLength(10);
  EXPECT_EQ(buffer->frameLength(), 3u);
  EXPECT_DOUBLE_EQ(buffer->duration(), 3.0 / 48000);
}

TEST(MonoDownmix, AveragesTheChannelsOfEachFrame) {
  auto stereo = PcmBuffer::make(makeFormat(48000, 2), 4);
  const std::vector<float> frames{1, 0, 0.5f, 0.5f, -1, 1};
  stereo->appendInterleaved(frames.data(), 3);
  EXPECT_EQ(downmixToMono(*stereo), (std::vector<float>{0.5f, 0.5f, 0}));
  auto mono = PcmBuffer::make(makeFormat(48000, 1), 2);
  const std::vector<float> samples{0.25f, -0.75f};
  mono->appendInterleaved(samples.data(), 2);
  EXPECT_EQ(downmixToMono(*mono), samples);
  std::vector<float> tooShort(1);
  EXPECT_THROW(downmixToMono(*mono, tooShort), std::invalid_argument);
}

}  // namespace
}  // namespace platform::audio
