#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace platform::ml {
class MLModel;
}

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

  // The fixed order in which state inputs take outputs of their shape.
  static const std::vector<std::string>& stateInputOrder();

  enum class DiscoveryErrorKind { unmatchedStateInput, missingAudioOutput };
  struct DiscoveryError : std::runtime_error {
    DiscoveryError(DiscoveryErrorKind kind, const std::string& description)
        : std::runtime_error(description), kind(kind) {}
    DiscoveryErrorKind kind;
  };

  // From the model's description alone: outputs named like an input pair with it; the others
  // pair by shape, in trailing-number order.
  static PocketTtsMimiKeys discover(const platform::ml::MLModel& model);
};

}  // namespace corvane
