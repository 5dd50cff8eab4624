#pragma once

#include "platform/clock/clock.h"

namespace platform::clock {
class VirtualClock;
}

namespace platform::async::testing {

// Runs the calling thread's queued calls (coroutine resumptions, queued Qt calls and events)
// until none remain, so that every coroutine of this thread that can go on has gone as far as it
// can. It does not wait for work on other threads.
void settle();

// Advances `clock` by `by` one alarm at a time, settling after each, so a coroutine woken by an
// alarm runs at that alarm's instant and its next sleep starts from there. Settles before and
// after as well.
void advanceAndSettle(clock::VirtualClock& clock, clock::Duration by);

}  // namespace platform::async::testing
