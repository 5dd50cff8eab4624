#pragma once

#include <optional>

#include "app/dictation/claimed_work.h"
#include "app/dictation/dictation_coordinator.h"

namespace sayl {

// The coordinator as claimed work asks it whether it is free.
class CoordinatorBusyCheck final : public BusyCheck {
 public:
  explicit CoordinatorBusyCheck(DictationCoordinator& coordinator) : coordinator_(coordinator) {}

  void clearStaleHotkeySession() override { coordinator_.clearStaleHotkeySession(); }
  std::optional<BusyReason> busyReason() const override { return coordinator_.busyReason(); }

 private:
  DictationCoordinator& coordinator_;
};

}  // namespace sayl
