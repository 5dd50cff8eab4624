#pragma once

#include <QAnimationDriver>

namespace sayl::tools {

// The clock of every Qt Quick animation in the screenshot program: time moves only when the
// program says so, a fixed frame at a time, so an animation shows the same moment however busy
// the machine is. Needs the single-threaded render loop: the threaded one installs its own
// driver over this one.
class FixedStepAnimationDriver final : public QAnimationDriver {
 public:
  static constexpr qint64 frameMilliseconds = 16;

  FixedStepAnimationDriver() { install(); }
  ~FixedStepAnimationDriver() override { uninstall(); }
  FixedStepAnimationDriver(const FixedStepAnimationDriver&) = delete;
  FixedStepAnimationDriver& operator=(const FixedStepAnimationDriver&) = delete;

  // Moves every animation on by `milliseconds`, a frame at a time; the events each frame posts
  // (an animation started by a change, a binding that follows) are handled between frames.
  void advanceBy(qint64 milliseconds);

  qint64 elapsed() const override { return elapsed_; }

 protected:
  // The animation system adds this driver's time to the moment it started it: time counts
  // afresh from each start.
  void start() override;

 private:
  qint64 elapsed_ = 0;
};

}  // namespace sayl::tools
