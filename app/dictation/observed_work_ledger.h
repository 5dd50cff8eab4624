#pragma once

#include <QObject>

#include <optional>
#include <set>

#include "app/dictation/work_ledger.h"

namespace sayl {

// The coordinator's in-flight work as the user interface observes it, with the claim bookkeeping
// kept beside it. A claim or a release always signals, even one that leaves the ledger as it was;
// assigning a whole value, a processing claim or a set of rescue claims signals only when the
// value changes. Main thread only.
class ObservedWorkLedger : public QObject {
  Q_OBJECT

 public:
  using ClaimID = WorkLedger::ClaimID;

  explicit ObservedWorkLedger(QObject* parent = nullptr);

  const WorkLedger& work() const { return work_; }
  void setWork(const WorkLedger& work);

  ClaimID claim(WorkLedger::Work kind);
  void release(ClaimID id);

  // The dictation claim whose processing is the current one.
  std::optional<ClaimID> processingClaim() const { return processingClaim_; }
  void setProcessingClaim(std::optional<ClaimID> claim);

  // Dictation claims abandoned at the processing limit whose late result still goes to the
  // history.
  const std::set<ClaimID>& rescueClaims() const { return rescueClaims_; }
  void setRescueClaims(const std::set<ClaimID>& claims);

 signals:
  void workChanged();
  void processingClaimChanged();
  void rescueClaimsChanged();

 private:
  WorkLedger work_;
  std::optional<ClaimID> processingClaim_;
  std::set<ClaimID> rescueClaims_;
};

}  // namespace sayl
