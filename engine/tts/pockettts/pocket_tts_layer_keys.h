#pragma once

#include <optional>
#include <string>
#include <vector>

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

  bool operator==(const PocketTtsLayerKeys&) const = default;
};

}  // namespace corvane
