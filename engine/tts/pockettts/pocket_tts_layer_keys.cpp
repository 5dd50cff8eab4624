#include "engine/tts/pockettts/pocket_tts_layer_keys.h"

#include "engine/tts/pockettts/pocket_tts_error.h"

namespace corvane {

PocketTtsLayerKeys PocketTtsLayerKeys::fixedNames(int layerCount, bool isFlowLM) {
  PocketTtsLayerKeys keys;
  keys.vCacheKeys.emplace();
  for (int layer = 0; layer < layerCount; ++layer) {
    const std::string index = pocketTtsDecimal(layer);
    keys.cacheKeys.push_back("new_k_cache" + index);
    keys.vCacheKeys->push_back("new_v_cache" + index);
    keys.positionKeys.push_back("new_position" + index);
  }
  if (isFlowLM) {
    keys.transformerOut = "transformer_out";
    keys.eosLogit = "is_eos";
  }
  return keys;
}

}  // namespace corvane
