#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

// Names of the streaming Mimi decoder: which output is the audio, which output returns each
// state input's next value, and every state input's shape.
struct PocketTtsMimiKeys {
  struct StatePair {
    std::string input;
    std::string output;

    bool operator==(const StatePair&) const = default;
  };

  std::string audioOutput;
  std::vector<StatePair> stateMapping;
  std::map<std::string, std::vector<std::int64_t>> stateShapes;

  bool operator==(const PocketTtsMimiKeys&) const = default;
};

}  // namespace corvane
