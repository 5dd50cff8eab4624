#include "platform/async/serial_executor.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform::async {
namespace {

TEST(SerialExecutorTest, RunsJobsOneAtATimeInSubmissionOrderAndFinishesThemBeforeGoing) {
  std::vector<int> ran;
  std::atomic<int> running{0};
  bool overlapped = false;
  {
    SerialExecutor executor("ordered");
    for (int i = 0; i < 100; ++i) {
      executor.post([&, i] {
        if (++running > 1) overlapped = true;
        ran.push_back(i);
        if (i == 99) executor.post([&] { ran.push_back(100); });
        --running;
      });
    }
  }
  ASSERT_EQ(ran.size(), 101u);
  for (int i = 0; i <= 100; ++i) EXPECT_EQ(ran[i], i);
  EXPECT_FALSE(overlapped);
}

TEST(SerialExecutorTest, RunGivesTheResultBackOnTheAwaitingThread) {
  SerialExecutor executor("recorder");
  auto ask = [&]() -> QCoro::Task<std::pair<std::string, std::thread::id>> {
    auto [name, ranOn] = co_await executor.run([] {
      return std::pair{QThread::currentThread()->objectName().toStdString(),
                       std::this_thread::get_id()};
    });
    EXPECT_NE(ranOn, std::this_thread::get_id());
    co_return std::pair{name, std::this_thread::get_id()};
  };

  const auto [threadName, resumedOn] = QCoro::waitFor(ask());

  EXPECT_EQ(threadName, "recorder");
  EXPECT_EQ(resumedOn, std::this_thread::get_id());
}

TEST(SerialExecutorTest, RunRethrowsTheWorksException) {
  SerialExecutor executor("failing");
  auto ask = [&]() -> QCoro::Task<std::string> {
    try {
      co_await executor.run([]() -> int { throw std::runtime_error("device lost"); });
    } catch (const std::runtime_error& error) {
      co_return error.what();
    }
    co_return "no error";
  };
  EXPECT_EQ(QCoro::waitFor(ask()), "device lost");
}

TEST(SerialExecutorTest, IsCurrentOnlyOnItsOwnThread) {
  SerialExecutor executor("current");
  EXPECT_FALSE(executor.isCurrent());
  auto ask = [&]() -> QCoro::Task<bool> {
    co_return co_await executor.run([&] { return executor.isCurrent(); });
  };
  EXPECT_TRUE(QCoro::waitFor(ask()));
}

TEST(SerialExecutorTest, VoidWorkResumesAfterItRan) {
  SerialExecutor executor("void");
  bool ran = false;
  auto ask = [&]() -> QCoro::Task<bool> {
    co_await executor.run([&] { ran = true; });
    co_return ran;
  };
  EXPECT_TRUE(QCoro::waitFor(ask()));
}

}  // namespace
}  // namespace platform::async
