#pragma once

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "app/common/await_with_timeout.h"
#include "app/common/dictation_error.h"
#include "platform/async/detached_task.h"
#include "platform/async/outcome.h"
#include "platform/clock/clock.h"

namespace platform::log {
class Logger;
}

namespace sayl {

class RecorderRecovery;

// What the coordinator hands the watchdog of its calls into the recorder.
struct AudioCallWatchdog {
  // The coordinator's audio-call limit.
  platform::clock::Duration limit;
  // The suspending clock: a limit does not run out while the computer sleeps.
  platform::clock::Clock& clock;
  // The coordinator's "Dictation" logger.
  const platform::log::Logger& logger;
  RecorderRecovery& recovery;

  void logDidNotReturn(std::string_view label) const;
  void requestRecovery(std::string_view label) const;
};

namespace detail {

template <typename T>
struct LateSuccessHandlerOf {
  using type = std::function<QCoro::Task<void>(T)>;
};
template <>
struct LateSuccessHandlerOf<void> {
  using type = std::function<QCoro::Task<void>()>;
};

}  // namespace detail

// Runs on the main thread when a call that its caller stopped waiting for succeeds after all,
// with the call's value if it has one. It must not throw.
template <typename T>
using LateSuccessHandler = typename detail::LateSuccessHandlerOf<T>::type;

namespace detail {

// A call whose caller stopped waiting may still succeed; the handler undoes what it began. A
// late failure is dropped: the caller has been answered already.
template <typename T>
void handOverLateSuccess(platform::async::DetachedTask<platform::async::Outcome<T>> call,
                         LateSuccessHandler<T> onLateSuccess) {
  if (!onLateSuccess) return;
  platform::async::DetachedTask<void>::start(
      [call, onLateSuccess = std::move(onLateSuccess)]() -> QCoro::Task<void> {
        platform::async::Outcome<T> late = co_await call.value();
        if constexpr (std::is_void_v<T>) {
          try {
            late.get();
          } catch (...) {
            co_return;
          }
          co_await onLateSuccess();
        } else {
          std::optional<T> value;
          try {
            value.emplace(std::move(late).take());
          } catch (...) {
            co_return;
          }
          co_await onLateSuccess(std::move(*value));
        }
      });
}

}  // namespace detail

// Runs one call into the recorder (a start or a stop) under the audio-call limit. The call runs
// as its own task and is never cancelled. In time, its value is returned or its error thrown
// unchanged. Past the limit the recorder is taken for wedged: the line "<label> did not return
// within <N>s" is logged, the recording controller is asked to recover the recorder, and
// DictationError::audioUnresponsive is thrown; when the call later succeeds after all,
// `onLateSuccess` (if given) runs with its value.
//
// Asking `stop` to stop ends the wait with platform::CancellationError: no log line, no recovery,
// and `onLateSuccess` still runs if the abandoned call succeeds later, so no recording is left
// without an owner. `operation` and `onLateSuccess` may outlive this call and must hold what
// they use.
template <typename Operation, typename T = typename std::invoke_result_t<Operation&>::value_type>
QCoro::Task<T> withAudioCallTimeout(AudioCallWatchdog watchdog, std::string label,
                                    LateSuccessHandler<T> onLateSuccess, Operation operation,
                                    std::stop_token stop = {}) {
  auto call = startCarryingErrors(std::move(operation));
  std::optional<platform::async::Outcome<T>> outcome;
  try {
    outcome = co_await awaitWithTimeout(call, watchdog.limit, watchdog.clock, std::move(stop));
  } catch (const platform::CancellationError&) {
    detail::handOverLateSuccess<T>(call, std::move(onLateSuccess));
    throw;
  }
  if (outcome) {
    if constexpr (std::is_void_v<T>) {
      outcome->get();
      co_return;
    } else {
      co_return std::move(*outcome).take();
    }
  }
  watchdog.logDidNotReturn(label);
  detail::handOverLateSuccess<T>(call, std::move(onLateSuccess));
  watchdog.requestRecovery(label);
  throw DictationError::audioUnresponsive();
}

}  // namespace sayl
