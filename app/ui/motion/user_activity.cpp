#include "app/ui/motion/user_activity.h"

#include <QEvent>

namespace sayl {

UserActivity::UserActivity(std::chrono::milliseconds idleAfter, QObject* parent) : QObject(parent) {
  quiet_.setSingleShot(true);
  quiet_.setInterval(idleAfter);
  connect(&quiet_, &QTimer::timeout, this, [this] { setIdle(true); });
  quiet_.start();
}

void UserActivity::watch(QObject& application) { application.installEventFilter(this); }

void UserActivity::noteActivity() {
  quiet_.start();
  setIdle(false);
}

bool UserActivity::isUserInput(const QEvent& event) {
  switch (event.type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletMove:
    case QEvent::TabletPress:
    case QEvent::WindowActivate:
      return true;
    default:
      return false;
  }
}

bool UserActivity::eventFilter(QObject* watched, QEvent* event) {
  // One input event reaches the window and then each item it is delivered to; restarting the
  // timer for each costs less than telling them apart.
  if (event != nullptr && isUserInput(*event)) noteActivity();
  return QObject::eventFilter(watched, event);
}

void UserActivity::setIdle(bool idle) {
  if (idle_ == idle) return;
  idle_ = idle;
  Q_EMIT idleChanged();
}

}  // namespace sayl
