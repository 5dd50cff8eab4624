#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace corvane {

// The stored voice-conditioned key-value cache of a built-in voice.
struct PocketTtsVoiceCacheSnapshot {
  struct LayerCache {
    // For L = cacheSeqLen: L × 1024 key values then L × 1024 value values, position-major.
    std::vector<float> cache;
    // Positions filled in this layer.
    std::int64_t offset = 0;

    bool operator==(const LayerCache&) const = default;
  };

  std::vector<LayerCache> layers;
  std::int64_t cacheSeqLen = 0;

  bool operator==(const PocketTtsVoiceCacheSnapshot&) const = default;
};

// A voice ready for conditioning: a prompt of promptLength vectors of 1024 values, and for
// built-in voices the cache it conditions to.
struct PocketTtsVoiceData {
  std::vector<float> audioPrompt;
  std::int64_t promptLength = 0;
  std::optional<PocketTtsVoiceCacheSnapshot> cacheSnapshot;

  bool operator==(const PocketTtsVoiceData&) const = default;
};

}  // namespace corvane
