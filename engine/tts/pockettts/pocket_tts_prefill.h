#pragma once

#include <optional>
#include <span>
#include <vector>

#include "engine/tts/pockettts/pocket_tts_kv_cache.h"
#include "engine/tts/pockettts/pocket_tts_voice_data.h"

namespace platform::ml {
class MLModel;
}

// Conditioning the key-value cache with a voice and then a text through cond_step (one vector
// per prediction) or cond_prefill (up to 256).
namespace corvane::PocketTtsSynthesizer {

// [1, 1, count] from values[offset, offset + count); throws processingFailed past the end.
ArrayPointer makeEmbeddingArray(std::span<const float> values, std::size_t offset,
                                std::size_t count);

void runCondPrefill(std::span<const float> values, std::int64_t count, KVCacheState& state,
                    const platform::ml::MLModel& model, const PocketTtsLayerKeys& keys);

struct PrefillModels {
  const platform::ml::MLModel& condStep;
  const PocketTtsLayerKeys& condStepKeys;
  const platform::ml::MLModel* condPrefill = nullptr;
  const PocketTtsLayerKeys* condPrefillKeys = nullptr;
  bool useCondPrefill = false;
};

// Conditions `state` on a text's embeddings, through cond_prefill when it is in use.
void conditionOnText(const std::vector<std::vector<float>>& textEmbeddings, KVCacheState& state,
                     const PrefillModels& models);

// The voice (its snapshot, or its prompt after bos_before_voice), then the text.
KVCacheState prefillKVCache(const PocketTtsVoiceData& voice,
                            const std::vector<std::vector<float>>& textEmbeddings,
                            const std::optional<std::vector<float>>& bosBeforeVoice,
                            const PrefillModels& models);

}  // namespace corvane::PocketTtsSynthesizer
