#include "app/ui/testing/animation_frames.h"

#include <malloc.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QQuickItem>
#include <QQuickWindow>

#include <charconv>
#include <chrono>
#include <fstream>
#include <string>
#include <string_view>

#include "app/ui/motion/ambient_clock.h"
#include "app/ui/visualizer/level_display_item.h"
#include "platform/testing/event_limit.h"

namespace sayl::testing {

AnimationFrames::AnimationFrames(QQuickWindow& window) : window_(window) {
  // Queued: the render thread swaps the frame; the animations move on the main thread.
  connect(
      &window_, &QQuickWindow::frameSwapped, this,
      [this] {
        ++frames_;
        advance();
      },
      Qt::QueuedConnection);
}

void AnimationFrames::advance() {
  constexpr qint64 kReferenceDateUnixMs = 978307200000LL;
  const double date =
      static_cast<double>(QDateTime::currentMSecsSinceEpoch() - kReferenceDateUnixMs) / 1000.0;
  // Looked up each frame: loaders make the clocks and displays of a stage as it appears. A clock
  // ticks here whether or not its own rule runs it: a window on a bare X server is never active.
  // The scenes hang in the window by their items, not as children of its objects.
  for (QQuickItem* scene : window_.contentItem()->childItems()) {
    for (auto* clock : scene->findChildren<AmbientClock*>()) clock->tick();
    for (auto* display : scene->findChildren<LevelDisplayItem*>()) display->step(date);
  }
  window_.update();
}

bool AnimationFrames::draw(long count) {
  const long target = frames_ + count;
  const auto giveUp = std::chrono::steady_clock::now() + platform::testing::eventLimit();
  window_.update();
  while (frames_ < target) {
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

long anonymousMemoryKilobytes() {
  malloc_trim(0);
  std::ifstream status("/proc/self/status");
  constexpr std::string_view kKey = "RssAnon:";
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with(kKey)) continue;
    const auto digits = line.find_first_of("0123456789");
    if (digits == std::string::npos) return -1;
    long value = -1;
    std::from_chars(line.data() + digits, line.data() + line.size(), value);
    return value;
  }
  return -1;
}

}  // namespace sayl::testing
