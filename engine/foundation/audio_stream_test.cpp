#include "engine/foundation/audio_stream.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <thread>

#include "platform/audio/pcm_buffer.h"
#include "platform/log/log_sink.h"
#include "platform/testing/event_wait.h"

namespace corvane {
namespace audio_stream_test {

using Options = AudioStream::Options;

std::vector<float> ramp(std::size_t count, float start = 1.0f) {
  std::vector<float> samples(count);
  std::iota(samples.begin(), samples.end(), start);
  return samples;
}

struct Received {
  std::vector<AudioStream::Chunk> chunks;
  AudioStream::Callback callback() {
    return [this](std::span<const float> samples, double time) {
      chunks.push_back({{samples.begin(), samples.end()}, time});
    };
  }
};

// What the tasks of an asynchronous consumer received, on whatever threads they ran. The tasks
// share its state, so a task still returning when the test ends finds it alive.
class AsyncReceived {
 public:
  struct Call {
    AudioStream::Chunk chunk;
    std::thread::id thread;
    int nice = 0;
  };

  // Holds every task until open() is called.
  AudioStream::AsyncCallback callback() const {
    return [state = state_](std::vector<float> samples, double time) {
      state->record({std::move(samples), time});
    };
  }
  template <typename C>
  std::function<void(C, double)> collectionCallback() const {
    return [state = state_](C samples, double time) {
      state->record({{samples.begin(), samples.end()}, time});
    };
  }

  void open() const {
    const std::lock_guard lock(state_->mutex);
    state_->open = true;
    state_->changed.notify_all();
  }
  // Waits for `count` tasks to have arrived.
  ::testing::AssertionResult waitForArrivals(std::size_t count) const {
    std::unique_lock lock(state_->mutex);
    return platform::testing::awaitCondition(
        state_->changed, lock, [&] { return state_->arrived >= count; },
        std::to_string(count) + " tasks to arrive");
  }
  // Waits for `count` tasks to have finished and returns their calls in chunk-time order.
  std::vector<Call> waitForCalls(std::size_t count) const {
    std::unique_lock lock(state_->mutex);
    EXPECT_TRUE(platform::testing::awaitCondition(
        state_->changed, lock, [&] { return state_->calls.size() >= count; },
        std::to_string(count) + " tasks to finish"));
    std::vector<Call> calls = state_->calls;
    std::sort(calls.begin(), calls.end(),
              [](const Call& a, const Call& b) { return a.chunk.time < b.chunk.time; });
    return calls;
  }

 private:
  struct State {
    void record(AudioStream::Chunk chunk) {
      std::unique_lock lock(mutex);
      ++arrived;
      changed.notify_all();
      changed.wait(lock, [&] { return open; });
      calls.push_back({std::move(chunk), std::this_thread::get_id(),
                       getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()))});
      changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    std::size_t arrived = 0;
    std::vector<Call> calls;
  };

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Collects log records and lets a test wait for lines that tasks write.
class WaitingLogSink final : public platform::log::LogSink {
 public:
  WaitingLogSink() : replaced_(platform::log::exchangeLogSink(this)) {}
  ~WaitingLogSink() override { platform::log::exchangeLogSink(replaced_); }

  void receive(const platform::log::LogRecord& record) override {
    const std::lock_guard lock(mutex_);
    messages_.push_back(record.message);
    changed_.notify_all();
  }
  // Waits until `message` was logged `count` times.
  ::testing::AssertionResult waitFor(const std::string& message, std::size_t count) {
    std::unique_lock lock(mutex_);
    return platform::testing::awaitCondition(
        changed_, lock,
        [&] {
          return static_cast<std::size_t>(
                     std::count(messages_.begin(), messages_.end(), message)) >= count;
        },
        "\"" + message + "\" to be logged " + std::to_string(count) + " times");
  }

 private:
  platform::log::LogSink* replaced_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> messages_;
};

int writerNice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }

TEST(AudioStreamTest, SizesFromSeconds) {
  const AudioStream stream(Options{.chunkDuration = 1.0});
  EXPECT_EQ(stream.chunkSize(), 16000);
  EXPECT_EQ(stream.skipSize(), 16000);
  EXPECT_EQ(stream.bufferCapacity(), 32000u);
  EXPECT_EQ(stream.overlapSize(), 0);
}

TEST(AudioStreamTest, InvalidSettingsAreRefused) {
  struct Case {
    Options options;
    AudioStreamError error;
  };
  const std::vector<Case> cases{
      {{.chunkDuration = 1.0, .chunkSkip = 1.5}, AudioStreamError::invalidChunkSkip},
      {{.chunkDuration = 1.0, .chunkSkip = 0.0}, AudioStreamError::invalidChunkSkip},
      {{.chunkDuration = 0.00001}, AudioStreamError::invalidChunkDuration},
      {{.chunkDuration = 1.0, .bufferCapacity = 0.5}, AudioStreamError::bufferTooSmall},
      {{.chunkDuration = NAN}, AudioStreamError::invalidChunkDuration},
      {{.chunkDuration = 1.0, .chunkSkip = INFINITY}, AudioStreamError::invalidChunkSkip},
      {{.chunkDuration = 1.0, .bufferCapacity = 1e12}, AudioStreamError::bufferTooSmall},
      {{.chunkDuration = 1.0, .sampleRate = 0}, AudioStreamError::invalidSampleRate},
      {{.chunkDuration = 1.0, .sampleRate = NAN}, AudioStreamError::invalidSampleRate},
  };
  for (const Case& c : cases) {
    try {
      AudioStream stream(c.options);
      ADD_FAILURE() << "accepted " << c.options.chunkDuration;
    } catch (const AudioStreamException& error) {
      EXPECT_EQ(error.kind(), c.error);
    }
  }
}

TEST(AudioStreamTest, StartSilentPrependsTheOverlapAsSilence) {
  AudioStream stream(Options{.chunkDuration = 1.0,
                             .chunkSkip = 0.25,
                             .startupStrategy = AudioStreamStartupStrategy::startSilent,
                             .startTime = 10.0});
  stream.write(ramp(3999));
  EXPECT_FALSE(stream.hasFullChunk());
  stream.write(std::vector<float>{4000});
  const auto chunk = stream.readChunk();
  ASSERT_TRUE(chunk);
  ASSERT_EQ(chunk->samples.size(), 16000u);
  EXPECT_EQ(chunk->samples[11999], 0.0f);
  EXPECT_EQ(chunk->samples[12000], 1.0f);
  EXPECT_EQ(chunk->samples[15999], 4000.0f);
  EXPECT_DOUBLE_EQ(chunk->time, 9.25);
  EXPECT_FALSE(stream.readChunk());
}

TEST(AudioStreamTest, RampUpGrowsChunksBySkip) {
  AudioStream stream(Options{.chunkDuration = 1.0,
                             .chunkSkip = 0.25,
                             .startupStrategy = AudioStreamStartupStrategy::rampUpChunkSize,
                             .startTime = 2.0});
  Received received;
  stream.setCallback(received.callback());
  for (int i = 0; i < 6; ++i) stream.write(ramp(4000, static_cast<float>(i * 4000 + 1)));
  ASSERT_EQ(received.chunks.size(), 6u);
  const std::vector<std::size_t> sizes{4000, 8000, 12000, 16000, 16000, 16000};
  const std::vector<double> times{2.0, 2.0, 2.0, 2.0, 2.25, 2.5};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(received.chunks[i].samples.size(), sizes[i]) << i;
    EXPECT_DOUBLE_EQ(received.chunks[i].time, times[i]) << i;
  }
  EXPECT_EQ(received.chunks[5].samples.front(), 8001.0f);
}

TEST(AudioStreamTest, OneLongWriteDeliversEveryChunkInOrder) {
  AudioStream stream(Options{.chunkDuration = 1.0, .chunkSkip = 1.0, .bufferCapacity = 4.0});
  Received received;
  stream.setCallback(received.callback());
  stream.write(ramp(48000));
  ASSERT_EQ(received.chunks.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(received.chunks[i].time, static_cast<double>(i));
    EXPECT_EQ(received.chunks[i].samples.front(), static_cast<float>(i * 16000 + 1));
  }
}

TEST(AudioStreamTest, MostRecentSkipsWhatTheConsumerMissed) {
  AudioStream stream(Options{.chunkDuration = 1.0,
                             .chunkSkip = 1.0,
                             .chunkingStrategy = AudioStreamChunkingStrategy::useMostRecent,
                             .startTime = 5.0,
                             .bufferCapacity = 4.0});
  Received received;
  stream.setCallback(received.callback());
  stream.write(ramp(48000));
  ASSERT_EQ(received.chunks.size(), 1u);
  EXPECT_DOUBLE_EQ(received.chunks[0].time, 7.0);
  EXPECT_EQ(received.chunks[0].samples.front(), 32001.0f);
}

TEST(AudioStreamTest, OverflowKeepsTheNewestAudioOnTheTimeline) {
  AudioStream stream(Options{.chunkDuration = 1.0, .chunkSkip = 0.5, .bufferCapacity = 1.5});
  stream.write(ramp(40000));  // more than the 24,000-sample buffer in one block
  const auto chunk = stream.readChunk();
  ASSERT_TRUE(chunk);
  EXPECT_EQ(chunk->samples.front(), 16001.0f);
  EXPECT_DOUBLE_EQ(chunk->time, 1.0);
}

TEST(AudioStreamTest, TimestampsFillGapsAndOverwriteOverlaps) {
  AudioStream stream(Options{.chunkDuration = 1.0});
  stream.write(std::vector<float>(8000, 1.0f), 0.5);
  // Ends 0.1 s later than the buffered audio plus its own length: 1,600 zeros go first.
  stream.write(std::vector<float>(4800, 2.0f), 0.9);
  stream.write(std::vector<float>(1600, 5.0f));
  const auto chunk = stream.readChunk();
  ASSERT_TRUE(chunk);
  EXPECT_EQ(chunk->samples[7999], 1.0f);
  EXPECT_EQ(chunk->samples[8000], 0.0f);
  EXPECT_EQ(chunk->samples[9599], 0.0f);
  EXPECT_EQ(chunk->samples[9600], 2.0f);
  EXPECT_EQ(chunk->samples[14399], 2.0f);

  AudioStream overlapping(Options{.chunkDuration = 1.0});
  overlapping.write(std::vector<float>(12000, 1.0f), 0.75);
  // Ends at 0.875 s although 12,000 + 4,000 samples would end at 1.0 s: it overwrites the
  // newest 2,000 samples.
  overlapping.write(std::vector<float>(4000, 3.0f), 0.875);
  overlapping.write(std::vector<float>(2000, 4.0f));
  const auto mixed = overlapping.readChunk();
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->samples[9999], 1.0f);
  EXPECT_EQ(mixed->samples[10000], 3.0f);
  EXPECT_EQ(mixed->samples[13999], 3.0f);
  EXPECT_EQ(mixed->samples[14000], 4.0f);
}

TEST(AudioStreamTest, OverlapBeforeTheBufferStartMovesTheTimelineBack) {
  AudioStream stream(Options{.chunkDuration = 0.5, .startTime = 1.0});
  stream.write(std::vector<float>(8000, 5.0f), 1.25);  // claims to end before it could
  const auto chunk = stream.readChunk();
  ASSERT_TRUE(chunk);
  EXPECT_DOUBLE_EQ(chunk->time, 0.75);
}

TEST(AudioStreamTest, EmptyWriteChangesNothing) {
  AudioStream stream(Options{.chunkDuration = 1.0,
                             .startupStrategy = AudioStreamStartupStrategy::startSilent,
                             .startTime = 3.0});
  int calls = 0;
  stream.setCallback([&](std::span<const float>, double) { ++calls; });
  stream.write(std::span<const float>(), 4.0);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(stream.hasFullChunk());
}

TEST(AudioStreamTest, ThrowingCallbackConsumesOnlyItsChunk) {
  AudioStream stream(Options{.chunkDuration = 1.0, .bufferCapacity = 4.0});
  int calls = 0;
  stream.setCallback([&](std::span<const float>, double) {
    ++calls;
    throw std::runtime_error("consumer failed");
  });
  EXPECT_THROW(stream.write(ramp(48000)), std::runtime_error);
  EXPECT_EQ(calls, 1);
  stream.removeCallback();
  const auto next = stream.readChunk();
  ASSERT_TRUE(next);
  EXPECT_DOUBLE_EQ(next->time, 1.0);
  EXPECT_TRUE(stream.readChunk());
  EXPECT_FALSE(stream.readChunk());
}

TEST(AudioStreamTest, CallbackMayRemoveItself) {
  AudioStream stream(Options{.chunkDuration = 1.0, .bufferCapacity = 4.0});
  int calls = 0;
  stream.setCallback([&](std::span<const float>, double) {
    ++calls;
    stream.removeCallback();
  });
  stream.write(ramp(48000));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(stream.hasFullChunk());
}

TEST(AudioStreamTest, ConsumersMayAskForTheirOwnCollection) {
  AudioStream stream(Options{.chunkDuration = 0.5, .startTime = 3.0, .bufferCapacity = 2.0});
  std::vector<std::pair<std::deque<float>, double>> received;
  stream.setCallback<std::deque<float>>([&](std::deque<float> samples, double time) {
    received.emplace_back(std::move(samples), time);
    if (received.size() == 2) throw std::runtime_error("consumer failed");
  });
  EXPECT_THROW(stream.write(ramp(24000)), std::runtime_error);
  ASSERT_EQ(received.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto expected = ramp(8000, static_cast<float>(i * 8000 + 1));
    EXPECT_EQ(received[i].first, std::deque<float>(expected.begin(), expected.end())) << i;
    EXPECT_DOUBLE_EQ(received[i].second, 3.0 + 0.5 * static_cast<double>(i)) << i;
  }
  // The chunk handed to the failing call is gone; the third waits for a reader.
  stream.removeCallback();
  const auto third = stream.readChunk();
  ASSERT_TRUE(third);
  EXPECT_DOUBLE_EQ(third->time, 4.0);
}

TEST(AudioStreamTest, ReadersMayAskForTheirOwnCollection) {
  AudioStream stream(Options{.chunkDuration = 0.25,
                             .chunkSkip = 0.125,
                             .startupStrategy = AudioStreamStartupStrategy::startSilent,
                             .startTime = 1.0});
  EXPECT_FALSE(stream.readChunk<std::deque<float>>());
  stream.write(ramp(2000));
  const auto chunk = stream.readChunk<std::deque<float>>();
  ASSERT_TRUE(chunk);
  ASSERT_EQ(chunk->samples.size(), 4000u);
  EXPECT_EQ(chunk->samples[1999], 0.0f);
  EXPECT_EQ(chunk->samples[2000], 1.0f);
  EXPECT_EQ(chunk->samples.back(), 2000.0f);
  EXPECT_DOUBLE_EQ(chunk->time, 0.875);
  EXPECT_FALSE(stream.readChunk<std::deque<float>>());
}

TEST(AudioStreamTest, AnEmptyCollectionConsumerLeavesTheChunksToTheReader) {
  const std::function<void(AudioStream&)> setters[] = {
      [](AudioStream& stream) {
        stream.setCallback<std::deque<float>>(std::function<void(std::deque<float>, double)>());
      },
      [](AudioStream& stream) {
        stream.setAsyncCallback<std::deque<float>>(
            std::nullopt, std::function<void(std::deque<float>, double)>());
      },
  };
  for (const auto& set : setters) {
    AudioStream stream(Options{.chunkDuration = 0.5, .bufferCapacity = 2.0});
    Received earlier;
    stream.setCallback(earlier.callback());
    set(stream);
    stream.write(ramp(16000));
    EXPECT_TRUE(earlier.chunks.empty());
    const auto first = stream.readChunk();
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(first->time, 0.0);
    EXPECT_TRUE(stream.readChunk());
  }
}

TEST(AudioStreamTest, AsyncConsumersGetEveryChunkOnTasksTheWriteDoesNotWaitFor) {
  const AsyncReceived received;
  {
    AudioStream stream(Options{.chunkDuration = 1.0, .startTime = 4.0, .bufferCapacity = 4.0});
    stream.setAsyncCallback(std::nullopt, received.callback());
    stream.write(ramp(48000));
    // Every task has its chunk and is held: the write returned without waiting for any of them.
    ASSERT_TRUE(received.waitForArrivals(3));
    EXPECT_FALSE(stream.hasFullChunk());
  }
  // The tasks outlive the stream.
  received.open();

  const auto calls = received.waitForCalls(3);
  ASSERT_EQ(calls.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(calls[i].chunk.time, 4.0 + static_cast<double>(i)) << i;
    ASSERT_EQ(calls[i].chunk.samples.size(), 16000u) << i;
    EXPECT_EQ(calls[i].chunk.samples.front(), static_cast<float>(i * 16000 + 1)) << i;
    EXPECT_NE(calls[i].thread, std::this_thread::get_id()) << i;
  }
}

TEST(AudioStreamTest, AsyncConsumersMayAskForTheirOwnCollection) {
  const AsyncReceived received;
  received.open();
  AudioStream stream(Options{.chunkDuration = 0.5});
  stream.setAsyncCallback<std::deque<float>>(TaskPriority::utility,
                                             received.collectionCallback<std::deque<float>>());
  stream.write(ramp(8000));

  const auto calls = received.waitForCalls(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].chunk.samples, ramp(8000));
  EXPECT_DOUBLE_EQ(calls[0].chunk.time, 0.0);
}

TEST(AudioStreamTest, AsyncTasksRunAtTheirPriority) {
  const int writer = writerNice();
  struct Case {
    std::optional<TaskPriority> priority;
    int nice;
  };
  const Case cases[] = {
      {std::nullopt, writer},
      {TaskPriority::high, writer},
      {TaskPriority::medium, writer},
      {TaskPriority::low, std::min(19, writer + 5)},
      {TaskPriority::background, std::min(19, writer + 10)},
  };
  for (const Case& c : cases) {
    const AsyncReceived received;
    received.open();
    AudioStream stream(Options{.chunkDuration = 0.5});
    stream.setAsyncCallback(c.priority, received.callback());
    stream.write(ramp(8000));
    const auto calls = received.waitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].nice, c.nice) << (c.priority ? static_cast<int>(*c.priority) : -1);
  }
  EXPECT_EQ(writerNice(), writer) << "the writer keeps its own priority";
}

TEST(AudioStreamTest, AFailingAsyncConsumerNeitherFailsTheWriteNorGoesUnlogged) {
  const std::string line = "An asynchronous chunk consumer failed: consumer failed";
  WaitingLogSink log;
  AudioStream stream(Options{.chunkDuration = 0.5, .bufferCapacity = 2.0});
  stream.setAsyncCallback(std::nullopt, [](std::vector<float>, double) {
    throw std::runtime_error("consumer failed");
  });

  EXPECT_NO_THROW(stream.write(ramp(16000)));
  EXPECT_FALSE(stream.hasFullChunk()) << "both chunks were handed on";
  EXPECT_TRUE(log.waitFor(line, 2));
}

TEST(AudioStreamTest, BuffersInOtherFormatsAreConverted) {
  AudioStream stream(Options{.chunkDuration = 0.1});
  auto buffer = platform::audio::PcmBuffer::make(platform::audio::makeFormat(48000, 2), 4800);
  for (std::uint32_t i = 0; i < 4800; ++i) {
    buffer->channelData(0)[i] = 0.5f;
    buffer->channelData(1)[i] = 0.5f;
  }
  buffer->setFrameLength(4800);
  stream.write(*buffer);
  const auto chunk = stream.readChunk();
  ASSERT_TRUE(chunk);
  EXPECT_EQ(chunk->samples.size(), 1600u);
  EXPECT_NEAR(chunk->samples[800], 0.5f, 1e-3);
}

}  // namespace audio_stream_test
}  // namespace corvane
