#pragma once

#include <functional>
#include <string>

#include "app/history/date.h"

namespace platform::clock {
class Clock;
}
namespace platform::desktop {
class Pasteboard;
}

namespace sayl {

class HistoryContext;
class TextCleanupManager;

// What the history views work with. All outlive the views.
struct HistoryServices {
  HistoryContext* context = nullptr;
  const TextCleanupManager* cleanup = nullptr;
  platform::desktop::Pasteboard* pasteboard = nullptr;
  // The name to show for a model name an entry stored.
  std::function<std::string(const std::string&)> modelDisplayName;
  // Waits on it are measured on a monotonic clock.
  platform::clock::Clock* clock = nullptr;
  DateSource now = systemDate;
  // The calendar's time zone and the dates' locale; empty: the user's.
  std::string zoneId;
  std::string localeId;
};

}  // namespace sayl
