#pragma once

#include <functional>
#include <optional>

namespace corvane {

// How urgently a detached task's work should run. A thread may lower its own priority but not
// raise it without privileges, so the starting thread's priority is the ceiling: `high` and
// `medium` keep it, `low` and `background` give way to other work.
enum class TaskPriority {
  high,
  medium,
  low,
  background,
  userInitiated = high,
  utility = low,
};

// Runs `work` on a new thread of its own that nobody joins: the caller goes on at once and the
// work runs to its end, also after its starter is gone. Without a priority the thread keeps the
// starting thread's. `work` must not throw. Throws std::system_error when no thread can be made.
void startDetachedTask(std::optional<TaskPriority> priority, std::function<void()> work);

}  // namespace corvane
