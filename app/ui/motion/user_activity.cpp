#include "app/ui/motion/user_activity.h"

#include <QEvent>

#include <string>

#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

const platform::log::Logger& activityLogger() {
  static const platform::log::Logger instance(std::string(platform::log::kAppSubsystem), "App");
  return instance;
}

}  // namespace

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
  if (idle_) {
    activityLogger().debug("Nobody touched the application for a while: its ambient motion stops");
  } else {
    activityLogger().debug("The user is back: ambient motion resumes");
  }
  Q_EMIT idleChanged();
}

}  // namespace sayl
