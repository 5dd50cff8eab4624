#include "app/audio/async_stream.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

#include "platform/async/detached_task.h"
#include "platform/async/testing/virtual_time.h"

namespace sayl {
namespace {

using platform::async::DetachedTask;
using platform::async::testing::settle;

TEST(AsyncStreamTest, NewestBufferingKeepsOnlyTheLatestValue) {
  auto [stream, input] = AsyncStream<int>::make(StreamBuffering::newest);
  input.yield(1);
  input.yield(2);
  EXPECT_EQ(stream.tryNext(), 2);
  EXPECT_FALSE(stream.tryNext());
}

TEST(AsyncStreamTest, FinishedStreamHandsOutWhatItBufferedThenEnds) {
  auto [stream, input] = AsyncStream<int>::make(StreamBuffering::unbounded);
  input.yield(1);
  input.yield(2);
  input.finish();
  EXPECT_FALSE(input.yield(3));
  std::vector<int> read;
  auto reader = DetachedTask<void>::start([&, stream = stream]() -> QCoro::Task<void> {
    while (auto value = co_await stream.next()) read.push_back(*value);
  });
  settle();
  EXPECT_TRUE(reader.isFinished());
  EXPECT_EQ(read, (std::vector<int>{1, 2}));
  EXPECT_TRUE(stream.isDrained());
}

// A producer that goes without finishing (a recorder torn down mid-recording) cannot yield any
// more: its waiting reader gets what was buffered, then the end, and its frame goes.
TEST(AsyncStreamTest, TheLastContinuationGoingEndsTheStream) {
  std::vector<int> read;
  std::optional<DetachedTask<void>> reader;
  {
    auto [stream, input] = AsyncStream<int>::make(StreamBuffering::unbounded);
    reader = DetachedTask<void>::start([&read, stream = stream]() -> QCoro::Task<void> {
      while (auto value = co_await stream.next()) read.push_back(*value);
    });
    const auto copy = input;
    input.yield(1);
    settle();
    copy.yield(2);
    EXPECT_FALSE(reader->isFinished());
  }
  settle();
  EXPECT_TRUE(reader->isFinished());
  EXPECT_EQ(read, (std::vector<int>{1, 2}));
}

TEST(AsyncStreamTest, WaitingReaderIsResumedOnItsThreadByAnotherThreadsYield) {
  auto [stream, input] = AsyncStream<int>::make(StreamBuffering::unbounded);
  std::vector<int> read;
  const auto readerThread = std::this_thread::get_id();
  bool sameThread = true;
  auto reader = DetachedTask<void>::start([&, stream = stream]() -> QCoro::Task<void> {
    while (auto value = co_await stream.next()) {
      sameThread = sameThread && std::this_thread::get_id() == readerThread;
      read.push_back(*value);
    }
  });
  settle();
  std::thread producer([input = input] {
    for (int i = 0; i < 100; ++i) input.yield(i);
    input.finish();
  });
  producer.join();
  while (!reader.isFinished()) settle();
  EXPECT_EQ(read.size(), 100u);
  EXPECT_EQ(read.back(), 99);
  EXPECT_TRUE(sameThread);
}

}  // namespace
}  // namespace sayl
