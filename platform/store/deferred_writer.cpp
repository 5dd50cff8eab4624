#include "platform/store/deferred_writer.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace platform::store {
namespace {

// The longest a failed write waits for its next try.
constexpr clock::Duration kLongestRetryWait = std::chrono::minutes(1);

}  // namespace

// The observer's callback, which a call in progress holds while it runs, so that its token's
// end waits for it.
struct DeferredWriter::ProblemHandler {
  std::mutex calling;
  std::function<void()> changed;  // guarded by calling; empty once the token is gone
};

namespace {

class ProblemToken final : public DeferredWriter::ProblemObservation {
 public:
  explicit ProblemToken(std::function<void()> end) : end_(std::move(end)) {}
  ~ProblemToken() override { end_(); }

 private:
  std::function<void()> end_;
};

}  // namespace

DeferredWriter::DeferredWriter(clock::Clock& clock, clock::Duration delay, Write write)
    : clock_(clock),
      delay_(delay),
      write_(std::move(write)),
      thread_([this](std::stop_token stop) { run(std::move(stop)); }) {}

DeferredWriter::~DeferredWriter() = default;

// The alarm is set by the change itself, so its deadline counts from the change whenever the
// writer's thread gets to run; its callback only wakes that thread, and no disk work ever waits
// on the clock's own thread.
void DeferredWriter::scheduleLocked(clock::Duration after) {
  if (alarm_) return;
  alarm_ = clock_.alarmAt(clock_.now() + after, [this] {
    std::lock_guard lock(mutex_);
    due_ = true;
    wake_.notify_one();
  });
}

void DeferredWriter::changed() {
  std::lock_guard lock(mutex_);
  scheduleLocked(delay_);
}

void DeferredWriter::flush() { writeAndSettle(); }

void DeferredWriter::writeAndSettle() {
  const std::optional<std::string> failure = write_();
  std::shared_ptr<ProblemHandler> handler;
  {
    std::lock_guard lock(mutex_);
    const std::optional<std::string> before = problem_;
    if (failure) {
      ++failures_;
      if (failures_ >= failuresBeforeProblem) problem_ = failure;
      const int doublings = std::min(failures_, 7);
      scheduleLocked(std::min<clock::Duration>(delay_ * (1 << doublings), kLongestRetryWait));
    } else {
      failures_ = 0;
      problem_.reset();
    }
    if (problem_ != before) handler = handler_;
  }
  if (!handler) return;
  std::lock_guard calling(handler->calling);
  if (handler->changed) handler->changed();
}

std::optional<std::string> DeferredWriter::problem() const {
  std::lock_guard lock(mutex_);
  return problem_;
}

std::unique_ptr<DeferredWriter::ProblemObservation> DeferredWriter::observeProblem(
    std::function<void()> changed) {
  auto handler = std::make_shared<ProblemHandler>();
  handler->changed = std::move(changed);
  {
    std::lock_guard lock(mutex_);
    handler_ = handler;
  }
  return std::make_unique<ProblemToken>([handler] {
    std::lock_guard calling(handler->calling);
    handler->changed = nullptr;
  });
}

void DeferredWriter::run(std::stop_token stop) {
  for (;;) {
    std::unique_ptr<clock::Alarm> fired;
    {
      std::unique_lock lock(mutex_);
      if (!wake_.wait(lock, stop, [this] { return due_; })) return;
      due_ = false;
      // Changes from here on are due again: one made during the write is not lost.
      fired = std::move(alarm_);
    }
    // Outside the lock: letting an alarm go waits for its callback, which takes the lock.
    fired.reset();
    writeAndSettle();
  }
}

}  // namespace platform::store
