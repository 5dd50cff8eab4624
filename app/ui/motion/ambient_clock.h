#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace sayl {

class DesktopAccessibility;
class UserActivity;

// The clock of an ambient animation, for QML: ticks at most `fps` times a second while the pause
// rule lets it, and gives the shared time value (see ambient_clock_rule.h). Whoever places it
// binds the window's state; the desktop's motion wish comes from the shared accessibility object,
// and whether the user attends to the application from the shared user activity.
class AmbientClock : public QObject {
  Q_OBJECT
  Q_PROPERTY(double fps READ fps WRITE setFps NOTIFY inputsChanged)
  Q_PROPERTY(bool pausesInBackground MEMBER pausesInBackground_ WRITE setPausesInBackground NOTIFY
                 inputsChanged)
  Q_PROPERTY(bool paused MEMBER paused_ WRITE setPaused NOTIFY inputsChanged)
  Q_PROPERTY(bool offscreen MEMBER offscreen_ WRITE setOffscreen NOTIFY inputsChanged)
  Q_PROPERTY(bool windowActive MEMBER windowActive_ WRITE setWindowActive NOTIFY inputsChanged)
  Q_PROPERTY(bool windowVisible MEMBER windowVisible_ WRITE setWindowVisible NOTIFY inputsChanged)
  Q_PROPERTY(bool running READ running NOTIFY runningChanged)
  Q_PROPERTY(double time READ time NOTIFY timeChanged)

 public:
  using WallClock = std::function<long long()>;  // Unix time in milliseconds

  explicit AmbientClock(QObject* parent = nullptr);
  AmbientClock(DesktopAccessibility* accessibility, UserActivity* activity, WallClock wallClock,
               QObject* parent = nullptr);

  // The accessibility and user-activity objects that clocks made by QML read.
  static void setSharedAccessibility(DesktopAccessibility* accessibility);
  static void setSharedUserActivity(UserActivity* activity);

  double fps() const { return fps_; }
  void setFps(double fps);
  void setPausesInBackground(bool value);
  void setPaused(bool value);
  void setOffscreen(bool value);
  void setWindowActive(bool value);
  void setWindowVisible(bool value);

  bool running() const { return timer_.isActive(); }
  double time() const { return time_; }
  // Takes the time value now, as a tick does.
  void tick();

 Q_SIGNALS:
  void inputsChanged();
  void runningChanged();
  void timeChanged();

 private:
  void setInput(bool& field, bool value);
  void update();
  bool reduceMotion() const;

  DesktopAccessibility* accessibility_;
  UserActivity* activity_;
  WallClock wallClock_;
  QTimer timer_;
  double fps_ = 30;
  bool pausesInBackground_ = false;
  bool paused_ = false;
  bool offscreen_ = false;
  bool windowActive_ = true;
  bool windowVisible_ = true;
  double time_ = 12.0;
};

}  // namespace sayl
