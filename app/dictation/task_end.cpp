#include "app/dictation/task_end.h"

namespace sayl {

QCoro::Task<void> waitForEnd(std::optional<platform::async::DetachedTask<void>> task) {
  if (!task) co_return;
  try {
    co_await task->value();
  } catch (...) {
  }
}

}  // namespace sayl
