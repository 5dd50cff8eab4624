#include "app/shell/termination_signals.h"

#include <gtest/gtest.h>

#include <csignal>

#include "app/shell/testing/quits_on.h"

namespace sayl {
namespace {

TEST(TerminationSignalsTest, EachSignalThatAsksTheProcessToEndQuitsTheEventLoop) {
  for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signalNumber);
    const TerminationSignals handling;
    EXPECT_TRUE(testing::quitsOn([signalNumber] { std::raise(signalNumber); }));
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
