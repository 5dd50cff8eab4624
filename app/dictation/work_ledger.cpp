#include "app/dictation/work_ledger.h"

#include "app/raw_value.h"

#include <array>

namespace sayl {
namespace {

constexpr std::array kAllWork{WorkLedger::Work::dictation, WorkLedger::Work::note,
                              WorkLedger::Work::recovery, WorkLedger::Work::comparison};

}  // namespace

WorkLedger::ClaimID WorkLedger::claim(Work work) {
  ++lastID_;
  claims_[lastID_] = work;
  return lastID_;
}

void WorkLedger::release(ClaimID id) { claims_.erase(id); }

std::string WorkLedger::summary() const {
  if (claims_.empty()) return "idle";
  std::string text;
  for (const auto& [id, work] : claims_) {
    if (!text.empty()) text += ", ";
    text += rawValue(work);
    text += '#';
    text += std::to_string(id);
  }
  return text;
}

std::string_view rawValue(WorkLedger::Work work) {
  switch (work) {
    case WorkLedger::Work::dictation:
      return "dictation";
    case WorkLedger::Work::note:
      return "note";
    case WorkLedger::Work::recovery:
      return "recovery";
    case WorkLedger::Work::comparison:
      return "comparison";
  }
  return {};
}

std::optional<WorkLedger::Work> workFromRawValue(std::string_view raw) {
  return caseWithRawValue(kAllWork, raw);
}

}  // namespace sayl
