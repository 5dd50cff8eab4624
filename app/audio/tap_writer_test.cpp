#include "app/audio/tap_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "app/audio/testing/full_disk.h"
#include "app/audio/writer_box.h"
#include "platform/audio/audio_file.h"
#include "platform/clock/virtual_clock.h"
#include "platform/log/capture_sink.h"
#include "platform/testing/temporary_folder.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;
using platform::audio::AudioFileReader;
using platform::audio::AudioFileWriter;
using platform::audio::FormatRef;
using platform::audio::makeFormat;
using platform::audio::PcmBuffer;
using platform::clock::seconds;

// A buffer of `frames` frames of a sine at 1 kHz on every channel.
std::shared_ptr<PcmBuffer> tone(const FormatRef& format, std::uint32_t frames,
                                std::uint64_t offset = 0) {
  auto buffer = PcmBuffer::make(format, frames);
  for (std::uint32_t c = 0; c < format->channelCount; ++c) {
    for (std::uint32_t i = 0; i < frames; ++i) {
      buffer->channelData(c)[i] =
          0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 1000 * double(offset + i) /
                                             format->sampleRate));
    }
  }
  buffer->setFrameLength(frames);
  return buffer;
}

// Keeps what the writer told it; the writer calls it under its lock.
class SampleLog final : public RecordingSampleSink {
 public:
  void append(std::span<const float> samples) override {
    samples_.insert(samples_.end(), samples.begin(), samples.end());
  }
  void finish() override { ++finishes_; }
  void abandon() override { ++abandons_; }

  const std::vector<float>& samples() const { return samples_; }
  int finishes() const { return finishes_; }
  int abandons() const { return abandons_; }

 private:
  std::vector<float> samples_;
  int finishes_ = 0;
  int abandons_ = 0;
};

class TapWriterTest : public ::testing::Test {
 protected:
  fs::path file() const { return folder_.path() / "recording.wav"; }

  std::shared_ptr<TapWriter> makeWriter(const FormatRef& input, bool closeFileFirst = false,
                                        std::shared_ptr<RecordingSampleSink> samples = nullptr) {
    auto writer = std::make_unique<AudioFileWriter>(file(), platform::audio::AudioFileSettings{});
    if (closeFileFirst) writer->close();
    auto [meter, meterInput] = AudioMeterStream::make(StreamBuffering::unbounded);
    auto [live, liveInput] = LivePCMStream::make(StreamBuffering::unbounded);
    meter_ = meter;
    live_ = live;
    return TapWriter::make(std::move(writer), input, target_, meterInput, liveInput, clock_,
                           std::move(samples));
  }

  std::uint64_t framesInFile() const { return AudioFileReader(file()).lengthInFrames(); }

  std::size_t liveChunks() const {
    std::size_t count = 0;
    while (live_->tryNext()) ++count;
    return count;
  }

  platform::testing::TemporaryFolder folder_;
  platform::clock::VirtualClock clock_;
  FormatRef target_ = makeFormat(16000, 1);
  FormatRef stereo48k_ = makeFormat(48000, 2);
  std::optional<AudioMeterStream> meter_;
  std::optional<LivePCMStream> live_;
};

TEST_F(TapWriterTest, ConvertsMeasuresWritesAndForwardsEachBuffer) {
  auto writer = makeWriter(stereo48k_);
  ASSERT_TRUE(writer);
  for (int i = 0; i < 10; ++i) writer->writeTapBuffer(*tone(stereo48k_, 2048, i * 2048));
  writer->close();

  // 20,480 frames at 48 kHz are 6,826 at 16 kHz, the resampler's tail included.
  EXPECT_NEAR(double(framesInFile()), 20480.0 / 3, 4);
  EXPECT_EQ(liveChunks(), 10u);
  std::optional<AudioMeterFrame> last;
  while (auto frame = meter_->tryNext()) last = frame;
  ASSERT_TRUE(last);
  EXPECT_EQ(last->sequence, 10u);
  EXPECT_NEAR(last->speechBandShare, 0.80, 0.03);
  std::lock_guard guard(writer->lock());
  // The meter sees what came out of the resampler so far.
  EXPECT_NEAR(writer->capturedDuration(), 20480.0 / 48000, 0.04);
  EXPECT_NEAR(writer->maxRMS(), 0.5 / std::sqrt(2.0), 0.02);
}

TEST_F(TapWriterTest, FormatEqualByValueKeepsTheConverter) {
  auto writer = makeWriter(stereo48k_);
  const auto sameByValue = makeFormat(48000, 2);
  writer->writeTapBuffer(*tone(sameByValue, 2048));
  std::lock_guard guard(writer->lock());
  EXPECT_FALSE(writer->converterFailed());
  EXPECT_FALSE(writer->hasFailed());
  EXPECT_EQ(writer->meterSequence(), 1u);
}

TEST_F(TapWriterTest, RouteChangeToAnotherFormatGoesOnInTheSameFile) {
  auto writer = makeWriter(stereo48k_);
  writer->writeTapBuffer(*tone(stereo48k_, 4800));
  const auto mono44k = makeFormat(44100, 1);
  {
    std::lock_guard guard(writer->lock());
    writer->reconfigure(mono44k);
  }
  clock_.advance(seconds(0.1));
  writer->writeTapBuffer(*tone(mono44k, 4410));
  {
    std::lock_guard guard(writer->lock());
    EXPECT_FALSE(writer->converterFailed());
    EXPECT_EQ(writer->lastBufferAt(), clock_.now());
  }
  writer->close();
  // 0.1 s from each route, each with its resampler's tail.
  EXPECT_NEAR(double(framesInFile()), 3200, 4);
}

TEST_F(TapWriterTest, FailedWriteStillReachesTheLiveStreamThenNothingMore) {
  platform::log::ScopedCaptureSink logs;
  auto writer = makeWriter(stereo48k_, /*closeFileFirst=*/true);
  writer->writeTapBuffer(*tone(stereo48k_, 2048));
  writer->writeTapBuffer(*tone(stereo48k_, 2048, 2048));
  EXPECT_EQ(liveChunks(), 1u);
  std::lock_guard guard(writer->lock());
  EXPECT_TRUE(writer->hasFailed());
  ASSERT_FALSE(logs.records().empty());
  EXPECT_TRUE(logs.records().front().message.starts_with("Failed to write audio buffer: "));
}

TEST_F(TapWriterTest, AFullDiskIsToldAsSuchWithTheSecondsTheFileKept) {
  platform::log::ScopedCaptureSink logs;
  auto writer = makeWriter(target_);
  writer->writeTapBuffer(*tone(target_, 8000));
  ASSERT_EQ(testing::fillDiskUnder(file()), 1);
  writer->writeTapBuffer(*tone(target_, 8000, 8000));
  writer->writeTapBuffer(*tone(target_, 8000, 16000));

  std::lock_guard guard(writer->lock());
  ASSERT_TRUE(writer->failure());
  EXPECT_EQ(writer->failure()->reason, "disk full");
  EXPECT_DOUBLE_EQ(writer->failure()->keptSeconds, 0.5);
  ASSERT_EQ(logs.records().size(), 1u);
  EXPECT_TRUE(logs.records()[0].message.starts_with("Failed to write audio buffer: disk full ("))
      << logs.records()[0].message;
  EXPECT_NE(logs.records()[0].message.find("No space left on device"), std::string::npos);
}

TEST_F(TapWriterTest, TheSampleSinkFollowsExactlyWhatTheFileKeeps) {
  auto samples = std::make_shared<SampleLog>();
  auto writer = makeWriter(stereo48k_, false, samples);
  for (int i = 0; i < 10; ++i) writer->writeTapBuffer(*tone(stereo48k_, 2048, i * 2048));
  writer->close();
  writer->close();

  const auto kept = AudioFileReader::readAll(file());
  ASSERT_TRUE(kept);
  EXPECT_TRUE(std::ranges::equal(samples->samples(), kept->samples(0)));
  EXPECT_EQ(samples->finishes(), 1);
  EXPECT_EQ(samples->abandons(), 0);
}

TEST_F(TapWriterTest, AFileThatStopsKeepingAudioAbandonsTheSampleSink) {
  platform::log::ScopedCaptureSink logs;
  auto samples = std::make_shared<SampleLog>();
  auto writer = makeWriter(target_, false, samples);
  writer->writeTapBuffer(*tone(target_, 8000));
  ASSERT_EQ(testing::fillDiskUnder(file()), 1);
  writer->writeTapBuffer(*tone(target_, 8000, 8000));
  writer->writeTapBuffer(*tone(target_, 8000, 16000));
  writer->close();

  EXPECT_EQ(samples->abandons(), 1);
  EXPECT_EQ(samples->finishes(), 0);
}

TEST_F(TapWriterTest, NoConverterFromTheInputFormatMakesNoWriter) {
  platform::log::ScopedCaptureSink logs;
  auto broken =
      std::make_shared<const platform::audio::AudioFormat>(platform::audio::AudioFormat{48000, 0});
  EXPECT_FALSE(makeWriter(broken));
  ASSERT_EQ(logs.records().size(), 1u);
  EXPECT_TRUE(logs.records()[0].message.starts_with("No converter from "));
}

class WriterBoxTest : public TapWriterTest {
 protected:
  WriterBox box_{clock_};
};

TEST_F(WriterBoxTest, RingAt48kHzKeepsAtMostSevenChunks) {
  box_.configurePreRoll(14400, stereo48k_, 2048);
  EXPECT_EQ(box_.slotCount(), 9u);
  for (int i = 0; i < 20; ++i) {
    box_.route(tone(stereo48k_, 2048, i * 2048));
    clock_.advance(seconds(2048.0 / 48000));
  }
  EXPECT_EQ(box_.ringCount(), 7u);
  EXPECT_EQ(box_.preRollFrames(), 14336u);
  EXPECT_EQ(box_.slotCount(), 9u);
}

TEST_F(WriterBoxTest, BufferLargerThanTheLimitIsNotKept) {
  box_.configurePreRoll(14400, stereo48k_, 2048);
  box_.route(tone(stereo48k_, 2048));
  box_.route(tone(stereo48k_, 16384));
  EXPECT_EQ(box_.ringCount(), 0u);
  EXPECT_EQ(box_.preRollFrames(), 0u);
}

TEST_F(WriterBoxTest, InstallWritesRecentPreRollFirstAndSkipsStaleBuffers) {
  box_.configurePreRoll(14400, stereo48k_, 2048);
  box_.route(tone(stereo48k_, 2048));
  clock_.advance(seconds(0.6));
  box_.route(tone(stereo48k_, 2048));
  box_.route(tone(stereo48k_, 1024));

  EXPECT_EQ(box_.installWriter(makeWriter(stereo48k_)), 3072u);
  EXPECT_EQ(box_.ringCount(), 0u);
  box_.route(tone(stereo48k_, 2048));
  box_.takeWriter()->close();
  EXPECT_NEAR(double(framesInFile()), (3072.0 + 2048) / 3, 4);
}

TEST_F(WriterBoxTest, UnconfiguredRingWritesNothingBeforeTheFirstLiveBuffer) {
  box_.route(tone(stereo48k_, 2048));
  EXPECT_EQ(box_.installWriter(makeWriter(stereo48k_)), 0u);
  EXPECT_EQ(liveChunks(), 0u);
  box_.route(tone(stereo48k_, 2048));
  EXPECT_EQ(liveChunks(), 1u);
  EXPECT_TRUE(box_.hasWriter());
  EXPECT_TRUE(box_.takeWriter());
  EXPECT_FALSE(box_.hasWriter());
}

TEST_F(WriterBoxTest, ChunksAfterTheWriterWasTakenFeedTheRingAgain) {
  box_.configurePreRoll(14400, stereo48k_, 2048);
  box_.installWriter(makeWriter(stereo48k_));
  box_.takeWriter();
  box_.route(tone(stereo48k_, 2048));
  EXPECT_EQ(box_.ringCount(), 1u);
  box_.clearRing();
  EXPECT_EQ(box_.ringCount(), 0u);
  EXPECT_EQ(box_.slotCount(), 9u);
}

}  // namespace
}  // namespace sayl
