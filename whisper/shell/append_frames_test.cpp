#include "whisper/shell/append_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/audio/audio_format.h"
#include "platform/audio/pcm_buffer.h"
#include "whisper/core/logging.h"

namespace append_frames_test {
namespace {

using ferrowind::Logging;
using platform::audio::PcmBuffer;

// Channel c of frame i holds c * 10000 + i.
std::shared_ptr<PcmBuffer> numbered(double rate, std::uint32_t channels, std::uint32_t frames) {
  auto buffer = PcmBuffer::make(platform::audio::makeFormat(rate, channels), frames);
  buffer->setFrameLength(frames);
  for (std::uint32_t c = 0; c < channels; ++c) {
    for (std::uint32_t i = 0; i < frames; ++i) {
      buffer->channelData(c)[i] = static_cast<float>(c * 10000 + i);
    }
  }
  return buffer;
}

class AppendFramesTest : public ::testing::Test {
 protected:
  AppendFramesTest() {
    Logging::shared().setLoggingCallback(
        [this](const std::string& line) { lines.push_back(line); });
    Logging::shared().setLogLevel(Logging::LogLevel::debug);
  }
  ~AppendFramesTest() override {
    Logging::shared().setLoggingCallback(nullptr);
    Logging::shared().setLogLevel(Logging::LogLevel::none);
  }
  std::vector<std::string> lines;
};

TEST_F(AppendFramesTest, AppendsBehindTheHeldFramesCutToTheRoomLeft) {
  const struct {
    const char* name;
    std::uint32_t capacity;
    std::uint32_t held;
    std::int64_t start;
    std::uint32_t count;
    std::uint32_t appended;
    std::vector<std::string> lines;
  } cases[] = {
      {"fits", 2000, 100, 200, 300, 300, {}},
      {"cut to the room",
       700,
       100,
       0,
       1000,
       600,
       {"Insufficient space in buffer, reducing frame count to fit"}},
      {"full", 100, 100, 0, 10, 0, {"Insufficient space in buffer, reducing frame count to fit"}},
      {"nothing asked", 200, 100, 1000, 0, 0, {}},
  };
  for (const auto& c : cases) {
    lines.clear();
    const auto source = numbered(16000, 2, 1000);
    auto destination = PcmBuffer::make(source->format(), c.capacity);
    destination->setFrameLength(c.held);
    for (std::uint32_t ch = 0; ch < 2; ++ch)
      std::fill_n(destination->channelData(ch), c.held, -1.0f);
    ASSERT_TRUE(larkspur::appendFrames(*destination, *source, c.start, c.count)) << c.name;
    EXPECT_EQ(destination->frameLength(), c.held + c.appended) << c.name;
    for (std::uint32_t ch = 0; ch < 2; ++ch) {
      EXPECT_EQ(destination->channelData(ch)[c.held - 1], -1.0f) << c.name;
      for (std::uint32_t i = 0; i < c.appended; ++i) {
        ASSERT_EQ(destination->channelData(ch)[c.held + i],
                  static_cast<float>(ch * 10000 + c.start + i))
            << c.name << " channel " << ch << " frame " << i;
      }
    }
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

TEST_F(AppendFramesTest, RefusesOtherFormatsAndFramesTheSourceDoesNotHold) {
  const struct {
    const char* name;
    double sourceRate;
    std::uint32_t sourceChannels;
    std::int64_t start;
    std::uint32_t count;
    const char* line;
  } cases[] = {
      {"other rate", 44100, 1, 0, 10, "Format mismatch"},
      {"other channel count", 16000, 2, 0, 10, "Format mismatch"},
      {"past the source's end", 16000, 1, 900, 200, "Insufficient audio in buffer"},
      {"before its start", 16000, 1, -1, 10, "Insufficient audio in buffer"},
  };
  for (const auto& c : cases) {
    lines.clear();
    const auto source = numbered(c.sourceRate, c.sourceChannels, 1000);
    auto destination = numbered(16000, 1, 2000);
    destination->setFrameLength(5);
    EXPECT_FALSE(larkspur::appendFrames(*destination, *source, c.start, c.count)) << c.name;
    EXPECT_EQ(destination->frameLength(), 5u) << c.name;
    EXPECT_EQ(destination->channelData(0)[5], 5.0f) << c.name;  // untouched
    EXPECT_EQ(lines, std::vector<std::string>{c.line}) << c.name;
  }
}

}  // namespace
}  // namespace append_frames_test
