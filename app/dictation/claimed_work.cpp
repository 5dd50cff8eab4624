#include "app/dictation/claimed_work.h"

#include "platform/async/sleep.h"
#include "platform/error/error.h"

namespace sayl {
namespace {

constexpr platform::clock::Duration kWorkPollInterval = std::chrono::milliseconds(50);

}  // namespace

QCoro::Task<void> waitForWorkToFinish(const ObservedWorkLedger& ledger,
                                      platform::clock::Instant until, platform::clock::Clock& clock,
                                      std::stop_token stop) {
  while (!ledger.work().claims().empty() && clock.now() < until) {
    const bool slept = co_await platform::async::sleepUnlessStopped(clock, kWorkPollInterval, stop);
    if (!slept) throw platform::CancellationError();
  }
}

}  // namespace sayl
