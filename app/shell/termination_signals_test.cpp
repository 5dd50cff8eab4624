#include "app/shell/termination_signals.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

namespace sayl {
namespace {

// Runs the event loop, as main does, with `signalNumber` raised as its first event: true when
// the loop ended because the signal asked the application to quit, false at the guard's limit.
bool quitsOnSignal(int signalNumber) {
  bool limitReached = false;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [&limitReached] {
    limitReached = true;
    QCoreApplication::exit(1);
  });
  guard.start(std::chrono::minutes(2));
  QTimer::singleShot(0, [signalNumber] { std::raise(signalNumber); });
  QCoreApplication::exec();
  return !limitReached;
}

TEST(TerminationSignalsTest, EachSignalThatAsksTheProcessToEndQuitsTheEventLoop) {
  for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signalNumber);
    const TerminationSignals handling;
    EXPECT_TRUE(quitsOnSignal(signalNumber));
  }
}

TEST(TerminationSignalsTest, OnceGoneTheSignalsHaveTheirFormerActionsAgain) {
  struct sigaction before {};
  ::sigaction(SIGTERM, nullptr, &before);
  { const TerminationSignals handling; }
  struct sigaction after {};
  ::sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace sayl
