#include "app/dictation/observed_work_ledger.h"

namespace sayl {

ObservedWorkLedger::ObservedWorkLedger(QObject* parent) : QObject(parent) {}

void ObservedWorkLedger::setWork(const WorkLedger& work) {
  if (work == work_) return;
  work_ = work;
  emit workChanged();
}

ObservedWorkLedger::ClaimID ObservedWorkLedger::claim(WorkLedger::Work kind) {
  const ClaimID id = work_.claim(kind);
  emit workChanged();
  return id;
}

void ObservedWorkLedger::release(ClaimID id) {
  work_.release(id);
  emit workChanged();
}

void ObservedWorkLedger::setProcessingClaim(std::optional<ClaimID> claim) {
  if (claim == processingClaim_) return;
  processingClaim_ = claim;
  emit processingClaimChanged();
}

void ObservedWorkLedger::setRescueClaims(const std::set<ClaimID>& claims) {
  if (claims == rescueClaims_) return;
  rescueClaims_ = claims;
  emit rescueClaimsChanged();
}

}  // namespace sayl
