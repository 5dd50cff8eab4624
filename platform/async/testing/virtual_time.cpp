#include "platform/async/testing/virtual_time.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include "platform/async/thread_event_queue.h"
#include "platform/clock/virtual_clock.h"

namespace platform::async::testing {

void settle() {
  const auto queue = ThreadEventQueue::current();
  auto* dispatcher = QAbstractEventDispatcher::instance();
  bool ranSomething = true;
  while (ranSomething || queue->pendingCount() > 0) {
    QCoreApplication::sendPostedEvents();
    ranSomething = dispatcher->processEvents(QEventLoop::AllEvents);
  }
}

void advanceAndSettle(clock::VirtualClock& clock, clock::Duration by) {
  const auto target = clock.now() + by;
  settle();
  for (auto next = clock.nextAlarmDeadline(); next && *next <= target;
       next = clock.nextAlarmDeadline()) {
    clock.advanceTo(*next);
    settle();
  }
  clock.advanceTo(target);
  settle();
}

}  // namespace platform::async::testing
