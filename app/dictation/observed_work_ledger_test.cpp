#include "app/dictation/observed_work_ledger.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace sayl {
namespace {

using Work = WorkLedger::Work;

class ObservedWorkLedgerTest : public ::testing::Test {
 protected:
  ObservedWorkLedger observed;
  QSignalSpy workChanges{&observed, &ObservedWorkLedger::workChanged};
};

TEST_F(ObservedWorkLedgerTest, ClaimAndReleaseEachNotifyEvenWhenTheContentComesBack) {
  const auto id = observed.claim(Work::recovery);
  observed.release(id);

  EXPECT_EQ(workChanges.count(), 2);
  EXPECT_TRUE(observed.work().claims().empty());
  EXPECT_EQ(observed.work().lastID(), 1);
}

TEST_F(ObservedWorkLedgerTest, ReleasingAnIdNotHeldStillNotifies) {
  observed.release(42);

  EXPECT_EQ(workChanges.count(), 1);
  EXPECT_EQ(observed.work(), WorkLedger());
}

TEST_F(ObservedWorkLedgerTest, AssigningAnEqualLedgerIsSilent) {
  observed.claim(Work::note);
  workChanges.clear();

  const WorkLedger same = observed.work();
  observed.setWork(same);

  EXPECT_EQ(workChanges.count(), 0);
}

TEST_F(ObservedWorkLedgerTest, AssigningADifferentLedgerNotifies) {
  WorkLedger other;
  other.claim(Work::comparison);

  observed.setWork(other);

  EXPECT_EQ(workChanges.count(), 1);
  EXPECT_EQ(observed.work(), other);
}

TEST_F(ObservedWorkLedgerTest, ProcessingClaimNotifiesOnlyOnChange) {
  QSignalSpy changes(&observed, &ObservedWorkLedger::processingClaimChanged);

  observed.setProcessingClaim(3);
  observed.setProcessingClaim(3);
  observed.setProcessingClaim(std::nullopt);
  observed.setProcessingClaim(std::nullopt);

  EXPECT_EQ(changes.count(), 2);
  EXPECT_EQ(observed.processingClaim(), std::nullopt);
}

TEST_F(ObservedWorkLedgerTest, RescueClaimsNotifyOnlyOnChange) {
  QSignalSpy changes(&observed, &ObservedWorkLedger::rescueClaimsChanged);

  observed.setRescueClaims({4, 7});
  observed.setRescueClaims({7, 4});
  observed.setRescueClaims({4});

  EXPECT_EQ(changes.count(), 2);
  EXPECT_EQ(observed.rescueClaims(), (std::set<ObservedWorkLedger::ClaimID>{4}));
}

}  // namespace
}  // namespace sayl
