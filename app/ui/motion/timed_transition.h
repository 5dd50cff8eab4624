#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QTimer>

#include <functional>

namespace sayl {

// A value that eases to each new target over `duration` milliseconds, stepped by a timer of its
// own, for QML. Qt Quick's animations would do the same, but while any of them runs, every window
// of the application is redrawn at every step: on a desktop that draws in software, a whole
// window each time, beside the one window that moves. The first target is taken at once, as a
// Behavior takes the first value it is given.
class TimedTransition : public QObject {
  Q_OBJECT
  Q_PROPERTY(double to READ to WRITE setTo NOTIFY toChanged)
  Q_PROPERTY(int duration MEMBER duration_ NOTIFY toChanged)
  Q_PROPERTY(QEasingCurve easing MEMBER easing_ NOTIFY toChanged)
  Q_PROPERTY(double value READ value NOTIFY valueChanged)
  Q_PROPERTY(bool running READ running NOTIFY runningChanged)

 public:
  using Clock = std::function<long long()>;  // milliseconds, steadily

  explicit TimedTransition(QObject* parent = nullptr);
  TimedTransition(Clock clock, QObject* parent = nullptr);

  double to() const { return to_; }
  void setTo(double to);
  double value() const { return value_; }
  bool running() const { return timer_.isActive(); }
  // One step at the clock's time, as the timer takes.
  void step();

  // The steps' spacing: a frame of a 60 Hz display.
  static constexpr int stepMilliseconds = 16;

 Q_SIGNALS:
  void toChanged();
  void valueChanged();
  void runningChanged();

 private:
  void setValue(double value);
  void setRunning(bool running);

  Clock clock_;
  QTimer timer_;
  QEasingCurve easing_{QEasingCurve::OutCubic};
  int duration_ = 250;
  double from_ = 0;
  double to_ = 0;
  double value_ = 0;
  long long startedAt_ = 0;
  bool hasTarget_ = false;
};

}  // namespace sayl
