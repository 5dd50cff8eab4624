#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace sayl {

// The coordinator's record of work still in flight after a recording has ended. Each unit holds
// a numbered claim from its start until its owner stops waiting for it, so an empty ledger means
// that nobody waits any more, not that no work runs. Ids are never reused: `lastID` only grows.
class WorkLedger {
 public:
  enum class Work { dictation, note, recovery, comparison };

  using ClaimID = std::int64_t;

  const std::map<ClaimID, Work>& claims() const { return claims_; }
  ClaimID lastID() const { return lastID_; }

  ClaimID claim(Work work);
  // An id that is not held (released already, or never handed out) changes nothing.
  void release(ClaimID id);

  // "idle", or the claims in id order as kind#id, for log lines.
  std::string summary() const;

  bool operator==(const WorkLedger&) const = default;

 private:
  std::map<ClaimID, Work> claims_;
  ClaimID lastID_ = 0;
};

std::string_view rawValue(WorkLedger::Work work);
std::optional<WorkLedger::Work> workFromRawValue(std::string_view raw);

}  // namespace sayl
