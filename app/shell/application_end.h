#pragma once

#include <chrono>
#include <functional>

namespace sayl {

class AppDependencies;

// How the main thread's work goes on while the end waits for it: the event loop for a moment,
// or, once the display connection is lost and the event loop may no longer run, only the calls
// that the application's own threads post to the main thread.
using RunMainThreadFor = std::function<void(std::chrono::milliseconds)>;
void runEventLoopFor(std::chrono::milliseconds duration);
void runQueuedCallsFor(std::chrono::milliseconds duration);

// How long the end waits for the dictation in hand, and then for its cancellation to reach it.
inline constexpr std::chrono::seconds quitWorkLimit{4};
inline constexpr std::chrono::seconds quitCancelLimit{2};

// The application's end, one order whatever asked for it (the menus' Quit, a termination signal,
// the session's end, the display going away): no dictation starts from now on; the paste gives
// the user's clipboard back and ends its waits (not where the display is gone, and the clipboard
// with it); the dictation in hand goes on to its end, its transcript kept in History rather than
// pasted, for at most quitWorkLimit, and is then cancelled, its recording kept among the
// unfinished ones, for at most quitCancelLimit more; then every waiting coroutine sees its owner
// end, and the main thread's queue is drained while every owner still exists. The caller then
// closes the queue, so that an answer a worker thread gives later is dropped, and destroys the
// graph. Main thread only.
void endApplicationInOrder(AppDependencies& deps, const RunMainThreadFor& run, bool displayLost);

}  // namespace sayl
