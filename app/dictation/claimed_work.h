#pragma once

#include <QCoro/QCoroTask>

#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "app/common/await_with_timeout.h"
#include "app/common/dictation_error.h"
#include "app/dictation/observed_work_ledger.h"
#include "app/dictation/work_ledger.h"
#include "platform/async/outcome.h"
#include "platform/clock/clock.h"

namespace sayl {

// What claimed work asks of the coordinator before it takes a claim.
class BusyCheck {
 public:
  virtual ~BusyCheck() = default;

  // Repairs a hot-key session marked active with nothing recording behind it, which would
  // otherwise keep the coordinator busy for good.
  virtual void clearStaleHotkeySession() = 0;
  virtual std::optional<BusyReason> busyReason() const = 0;
};

// Returns once the ledger holds no claim or `until` has passed on `clock` (the continuous clock),
// looking every 0.05 s. An empty ledger returns at once, even past the deadline. `stop` is the
// ledger's owner ending (its lifetime's token): the wait then throws platform::CancellationError
// without looking at the ledger again.
QCoro::Task<void> waitForWorkToFinish(const ObservedWorkLedger& ledger,
                                      platform::clock::Instant until, platform::clock::Clock& clock,
                                      std::stop_token stop);

// Runs `operation` under a claim of `kind` for at most `limit` on `clock` (the suspending clock)
// and returns its value or throws its error. Throws DictationError::busy, without claiming, when
// the coordinator is busy, and DictationError::stillTranscribing when the limit passes first; the
// operation then runs on, and its eventual result is dropped. `stop` is the ledger's owner
// ending (its lifetime's token): the wait then ends at once with platform::CancellationError,
// while the ledger is still there. The claim is released on every outcome, before it is told.
template <typename Operation, typename T = typename std::invoke_result_t<Operation&>::value_type>
QCoro::Task<T> performClaimedWork(ObservedWorkLedger& ledger, BusyCheck& coordinator,
                                  platform::clock::Clock& clock, WorkLedger::Work kind,
                                  platform::clock::Duration limit, Operation operation,
                                  std::stop_token stop) {
  coordinator.clearStaleHotkeySession();
  if (const auto reason = coordinator.busyReason()) throw DictationError::busy(*reason);

  const auto id = ledger.claim(kind);
  const auto release = [&ledger, id] { ledger.release(id); };
  auto work = startCarryingErrors(std::move(operation));
  std::optional<platform::async::Outcome<T>> outcome;
  try {
    outcome = co_await awaitWithTimeout(work, limit, clock, std::move(stop));
  } catch (...) {
    release();
    throw;
  }
  release();
  if (!outcome) throw DictationError::stillTranscribing();
  co_return std::move(*outcome).take();
}

}  // namespace sayl
