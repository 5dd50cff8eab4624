#include "engine/foundation/detached_task.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

namespace corvane {

namespace {

constexpr int kLeastUrgentNice = 19;

// Linux keeps a niceness per thread: PRIO_PROCESS with a thread id changes only that thread.
int currentThreadNice() {
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  return errno == 0 ? nice : 0;
}

// The niceness a task of `priority` runs at, given its starter's.
int niceFor(TaskPriority priority, int startingNice) {
  int lowered = 0;
  switch (priority) {
    case TaskPriority::high:
    case TaskPriority::medium:
      lowered = 0;
      break;
    case TaskPriority::low:
      lowered = 5;
      break;
    case TaskPriority::background:
      lowered = 10;
      break;
  }
  return std::min(kLeastUrgentNice, startingNice + lowered);
}

}  // namespace

void startDetachedTask(std::optional<TaskPriority> priority, std::function<void()> work) {
  std::optional<int> nice;
  if (priority) nice = niceFor(*priority, currentThreadNice());
  std::thread([nice, work = std::move(work)] {
    // Best effort: a thread that keeps its starter's priority still does the work.
    if (nice && *nice != currentThreadNice()) {
      setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), *nice);
    }
    work();
  }).detach();
}

}  // namespace corvane
