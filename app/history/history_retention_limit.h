#pragma once

#include <array>
#include <optional>

namespace sayl {

// How many of the newest entries the history keeps; stored by raw value.
enum class HistoryRetentionLimit {
  twentyFive = 25,
  fifty = 50,
  hundred = 100,
  twoFifty = 250,
  unlimited = 0
};

inline constexpr std::array<HistoryRetentionLimit, 5> allHistoryRetentionLimits{
    HistoryRetentionLimit::twentyFive, HistoryRetentionLimit::fifty, HistoryRetentionLimit::hundred,
    HistoryRetentionLimit::twoFifty, HistoryRetentionLimit::unlimited};

constexpr int rawValue(HistoryRetentionLimit limit) { return static_cast<int>(limit); }

// Exactly 25, 50, 100, 250 and 0 name a limit.
constexpr std::optional<HistoryRetentionLimit> historyRetentionLimitFromRawValue(long long raw) {
  for (const HistoryRetentionLimit limit : allHistoryRetentionLimits) {
    if (rawValue(limit) == raw) return limit;
  }
  return std::nullopt;
}

}  // namespace sayl
