#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace sayl::testing {

// Runs the application's event loop, as main does, with `action` as its first event: true when
// the loop ended because the application was asked to quit, false at the guard's limit.
inline bool quitsOn(const std::function<void()>& action) {
  bool limitReached = false;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&limitReached] {
    limitReached = true;
    QCoreApplication::exit(1);
  });
  guard.start(std::chrono::minutes(2));
  QTimer::singleShot(0, action);
  QCoreApplication::exec();
  return !limitReached;
}

}  // namespace sayl::testing
