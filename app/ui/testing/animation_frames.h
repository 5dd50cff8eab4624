#pragma once

#include <QObject>

class QQuickWindow;

namespace sayl::testing {

// Keeps every animation a window shows moving on each frame it draws, as fast as it draws: once a
// frame, every ambient clock in the window ticks and every level display steps, and the window is
// asked for the next frame. A few thousand frames take seconds rather than the minutes of the
// animations' own timers, and each frame shows a moment none before it showed.
class AnimationFrames : public QObject {
 public:
  explicit AnimationFrames(QQuickWindow& window);

  // The frames the window has drawn since this was made.
  long frames() const { return frames_; }
  // Runs the event loop until the window has drawn `count` more frames; false when the tests'
  // limit for an event passed first.
  bool draw(long count);

 private:
  void advance();

  QQuickWindow& window_;
  long frames_ = 0;
};

// The process's anonymous resident memory (RssAnon of /proc/self/status) in kB, taken after the
// allocator has given back what it holds free; -1 where the system does not say.
long anonymousMemoryKilobytes();

}  // namespace sayl::testing
