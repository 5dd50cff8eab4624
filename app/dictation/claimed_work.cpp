#include "app/dictation/claimed_work.h"

#include <QPointer>

#include "platform/async/sleep.h"

namespace sayl {
namespace {

constexpr platform::clock::Duration kWorkPollInterval = std::chrono::milliseconds(50);

}  // namespace

QCoro::Task<void> waitForWorkToFinish(const ObservedWorkLedger& ledger,
                                      platform::clock::Instant until,
                                      platform::clock::Clock& clock) {
  const QPointer<const ObservedWorkLedger> watched(&ledger);
  while (watched && !watched->work().claims().empty() && clock.now() < until) {
    co_await platform::async::sleepFor(clock, kWorkPollInterval);
  }
}

}  // namespace sayl
