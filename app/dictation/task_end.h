#pragma once

#include <QCoro/QCoroTask>

#include <optional>

#include "platform/async/detached_task.h"

namespace sayl {

// The end of `task`, at once when there is none. Its failure is its own to report: it ends the
// wait as its value would.
QCoro::Task<void> waitForEnd(std::optional<platform::async::DetachedTask<void>> task);

}  // namespace sayl
