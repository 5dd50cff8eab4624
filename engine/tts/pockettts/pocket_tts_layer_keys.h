#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ml {
class MLModel;
}

namespace corvane {

// The output names of one cached model (cond_step, cond_prefill or flowlm_step).
struct PocketTtsLayerKeys {
  // One per layer in layer order: the combined cache, or the key cache of a split-cache model.
  std::vector<std::string> cacheKeys;
  // Split-cache models only.
  std::optional<std::vector<std::string>> vCacheKeys;
  std::vector<std::string> positionKeys;
  // The flow language model only.
  std::optional<std::string> transformerOut;
  std::optional<std::string> eosLogit;

  // "new_k_cache" + i, "new_v_cache" + i, "new_position" + i; the flow LM adds
  // "transformer_out" and "is_eos".
  static PocketTtsLayerKeys fixedNames(int layerCount, bool isFlowLM);

  enum class DiscoveryErrorKind { shapeMismatch, positionMismatch, missingFlowLMOutputs };
  struct DiscoveryError : std::runtime_error {
    DiscoveryError(DiscoveryErrorKind kind, const std::string& description)
        : std::runtime_error(description), kind(kind) {}
    DiscoveryErrorKind kind;
  };

  // The names found by output shape in the model's description; nothing is run.
  static PocketTtsLayerKeys discover(const platform::ml::MLModel& model, bool isFlowLM,
                                     int expectedLayers, const std::string& modelName);

  bool operator==(const PocketTtsLayerKeys&) const = default;
};

// Sort keys of output names: "new_cache_<N>_..." gives layer (N - 1) / 2; the trailing decimal
// number of a name.
std::optional<std::int64_t> cacheLayerIndex(std::string_view name);
std::optional<std::int64_t> trailingInteger(std::string_view name);
// Keyed names first, by key; then by plain string order.
bool layerKeyOrder(std::string_view left, std::string_view right,
                   const std::function<std::optional<std::int64_t>(std::string_view)>& key);

}  // namespace corvane
