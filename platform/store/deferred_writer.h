#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "platform/clock/clock.h"

namespace platform::store {

// Writes a store's file on a thread of its own, `delay` after the first change not yet written:
// the changes that follow within the delay ride along. A run of changes (a field typed into, a
// slider dragged) thus costs one write every `delay`, and none of them waits for the disk.
//
// A write that leaves something unwritten (a full disk, a folder that went away) is tried again,
// each time twice as long after the last, up to a minute: the store keeps what it could not
// write. Once a few writes in a row have failed, problem() says why, until one succeeds, so that
// the user can be told.
class DeferredWriter {
 public:
  // Writes what the store holds at the time; none when everything is written, else why not.
  // Runs on the writer's thread, or on a flushing caller's, beside the store's other callers.
  using Write = std::function<std::optional<std::string>()>;

  // Failed writes in a row after which problem() speaks.
  static constexpr int failuresBeforeProblem = 3;

  DeferredWriter(clock::Clock& clock, clock::Duration delay, Write write);
  // Stops the thread at once, also in the middle of a delay: the owner writes what is left.
  ~DeferredWriter();

  DeferredWriter(const DeferredWriter&) = delete;
  DeferredWriter& operator=(const DeferredWriter&) = delete;

  // A change was stored: it is written within `delay`.
  void changed();
  // Writes now, on the calling thread; what fails is tried again as a due write's would be.
  void flush();

  // Why the store's changes have not reached the disk, once writes keep failing.
  std::optional<std::string> problem() const;

  class ProblemObservation {
   public:
    virtual ~ProblemObservation() = default;
  };
  // `changed` runs when problem() changes, on the thread of the write that changed it, one call
  // at a time; never once the token is gone. There is one observer: a later one replaces it.
  [[nodiscard]] std::unique_ptr<ProblemObservation> observeProblem(std::function<void()> changed);

 private:
  struct ProblemHandler;

  void run(std::stop_token stop);
  void writeAndSettle();
  // With mutex_ held: a write due `after` from now, unless one is due already.
  void scheduleLocked(clock::Duration after);

  clock::Clock& clock_;
  const clock::Duration delay_;
  const Write write_;
  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  bool due_ = false;  // guarded by mutex_
  int failures_ = 0;  // guarded by mutex_: failed writes since the last that wrote everything
  std::optional<std::string> problem_;       // guarded by mutex_
  std::shared_ptr<ProblemHandler> handler_;  // guarded by mutex_
  // Set from the first change not yet written until its write starts; guarded by mutex_. Made
  // after the lock, so that it goes first and no alarm of it fires into a lock that is gone.
  std::unique_ptr<clock::Alarm> alarm_;
  std::jthread thread_;  // last: it starts once the rest is made
};

}  // namespace platform::store
