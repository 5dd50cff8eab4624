#include "app/dictation/work_ledger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sayl {
namespace {

using Work = WorkLedger::Work;

TEST(WorkLedgerTest, FreshLedgerIsIdleAndHandsOutIdsFromOne) {
  WorkLedger ledger;
  EXPECT_TRUE(ledger.claims().empty());
  EXPECT_EQ(ledger.lastID(), 0);
  EXPECT_EQ(ledger.summary(), "idle");

  EXPECT_EQ(ledger.claim(Work::dictation), 1);
  EXPECT_EQ(ledger.claim(Work::dictation), 2);
}

TEST(WorkLedgerTest, ReleasedIdsAreNeverHandedOutAgain) {
  WorkLedger ledger;
  ledger.claim(Work::dictation);
  ledger.claim(Work::note);
  EXPECT_EQ(ledger.summary(), "dictation#1, note#2");

  ledger.release(1);
  EXPECT_EQ(ledger.summary(), "note#2");
  ledger.release(2);
  EXPECT_EQ(ledger.summary(), "idle");
  EXPECT_EQ(ledger.lastID(), 2);

  EXPECT_EQ(ledger.claim(Work::recovery), 3);
}

TEST(WorkLedgerTest, ReleasingAnIdNotHeldChangesNothing) {
  WorkLedger ledger;
  ledger.claim(Work::dictation);
  ledger.claim(Work::comparison);
  ledger.release(1);
  const WorkLedger before = ledger;

  ledger.release(1);
  ledger.release(7);

  EXPECT_EQ(ledger, before);
  EXPECT_EQ(ledger.lastID(), 2);
  EXPECT_EQ(ledger.summary(), "comparison#2");
}

TEST(WorkLedgerTest, SummaryListsClaimsByIdNotByKind) {
  WorkLedger ledger;
  for (int i = 0; i < 8; ++i) ledger.release(ledger.claim(Work::dictation));
  ASSERT_EQ(ledger.claim(Work::recovery), 9);
  ASSERT_EQ(ledger.claim(Work::comparison), 10);

  EXPECT_EQ(ledger.summary(), "recovery#9, comparison#10");
}

TEST(WorkLedgerTest, LedgersAreEqualOnlyWithTheSameClaimsAndLastId) {
  WorkLedger a;
  WorkLedger b;
  EXPECT_EQ(a, b);

  a.claim(Work::note);
  b.claim(Work::recovery);
  EXPECT_NE(a, b);

  a.release(1);
  b.release(1);
  EXPECT_EQ(a, b);

  // Back to no claims, but one id has been handed out.
  EXPECT_NE(a, WorkLedger());
}

TEST(WorkLedgerTest, WorkRoundTripsThroughItsRawValues) {
  const std::vector<std::pair<Work, std::string>> cases = {{Work::dictation, "dictation"},
                                                           {Work::note, "note"},
                                                           {Work::recovery, "recovery"},
                                                           {Work::comparison, "comparison"}};
  for (const auto& [work, raw] : cases) {
    EXPECT_EQ(rawValue(work), raw);
    EXPECT_EQ(workFromRawValue(raw), work) << raw;
  }
}

TEST(WorkLedgerTest, UnknownOrMiscasedRawValuesGiveNoWork) {
  for (const char* raw : {"", "Dictation", "NOTE", "rescue", "note "}) {
    EXPECT_EQ(workFromRawValue(raw), std::nullopt) << raw;
  }
}

}  // namespace
}  // namespace sayl
