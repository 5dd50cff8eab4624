#pragma once

#include <optional>
#include <variant>
#include <vector>

namespace larkspur {

// Which channels of a file become the mono signal.
struct AudioInputConfig {
  struct SpecificChannel {
    int channel = 0;
    friend bool operator==(const SpecificChannel&, const SpecificChannel&) = default;
  };
  // An absent or empty list mixes every channel.
  struct SumChannels {
    std::optional<std::vector<int>> channels;
    friend bool operator==(const SumChannels&, const SumChannels&) = default;
  };
  using ChannelMode = std::variant<SpecificChannel, SumChannels>;

  ChannelMode channelMode = SumChannels{};

  friend bool operator==(const AudioInputConfig&, const AudioInputConfig&) = default;
};

}  // namespace larkspur
