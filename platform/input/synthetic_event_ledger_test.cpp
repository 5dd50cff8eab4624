#include "platform/input/synthetic_event_ledger.h"

#include <gtest/gtest.h>

namespace platform::input {
namespace {

using Clock = SyntheticEventLedger::Clock;

TEST(SyntheticEventLedgerTest, EachRecordMatchesOneEventOfTheSameKeyAndDirection) {
  SyntheticEventLedger ledger;
  const Clock::time_point now = Clock::now();
  ledger.record(47, true, now);
  ledger.record(47, false, now);
  EXPECT_TRUE(ledger.consume(47, false, now));
  EXPECT_FALSE(ledger.consume(47, false, now)) << "used up";
  EXPECT_TRUE(ledger.consume(47, true, now));
  EXPECT_FALSE(ledger.consume(47, true, now)) << "the user's own second press is not ours";
  EXPECT_FALSE(ledger.consume(30, true, now));
}

TEST(SyntheticEventLedgerTest, UserKeysInBetweenDoNotDisturbTheMatching) {
  SyntheticEventLedger ledger;
  const Clock::time_point now = Clock::now();
  ledger.record(29, true, now);
  ledger.record(47, true, now);
  EXPECT_FALSE(ledger.consume(30, true, now));
  EXPECT_TRUE(ledger.consume(29, true, now));
  EXPECT_TRUE(ledger.consume(47, true, now));
}

TEST(SyntheticEventLedgerTest, RecordsThatNeverCameBackExpire) {
  SyntheticEventLedger ledger;
  const Clock::time_point now = Clock::now();
  ledger.record(47, true, now);
  EXPECT_FALSE(ledger.consume(
      47, true, now + SyntheticEventLedger::kLifetime + std::chrono::milliseconds(1)));
}

}  // namespace
}  // namespace platform::input
