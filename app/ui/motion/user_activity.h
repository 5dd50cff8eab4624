#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

class QEvent;

namespace sayl {

// Whether the user has left the application alone: no pointer, key, wheel or touch input reached
// any of its windows, and none of them was activated, for `idleAfter`. Ambient motion that nobody
// is attending to stops then, so a window left open on a desktop without graphics acceleration
// costs nothing while it stands still. Starts as attended; the first quiet period counts from
// construction. Main thread.
class UserActivity final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool idle READ idle NOTIFY idleChanged)

 public:
  static constexpr std::chrono::milliseconds defaultIdleAfter{10'000};

  explicit UserActivity(std::chrono::milliseconds idleAfter = defaultIdleAfter,
                        QObject* parent = nullptr);

  // Counts the input of every window of `application` from now on.
  void watch(QObject& application);

  bool idle() const { return idle_; }
  // The user did something: attended again, and the quiet period starts over.
  void noteActivity();

  // Whether an event is the user's own doing.
  static bool isUserInput(const QEvent& event);

 Q_SIGNALS:
  void idleChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setIdle(bool idle);

  QTimer quiet_;
  bool idle_ = false;
};

}  // namespace sayl
