#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "engine/asr/nemotron/nemotron_chunk_size.h"
#include "engine/asr/streaming/unified_config.h"
#include "engine/models/repo.h"

namespace corvane {

// The ready-made configurations of the live recognizers. Declaration order is the order of
// allStreamingModelVariants().
enum class StreamingModelVariant {
  parakeetEou160ms,
  parakeetEou320ms,
  parakeetEou1280ms,
  nemotron2240ms,
  nemotron1120ms,
  nemotron560ms,
  parakeetUnified2080ms,
  parakeetUnified1120ms,
  parakeetUnified320ms,
  parakeetUnified640ms,
  parakeetUnifiedOffline15s,
};

// The model family a variant belongs to.
enum class StreamingEngineFamily { parakeetEou, nemotron, parakeetUnified };

std::span<const StreamingModelVariant> allStreamingModelVariants();
// "parakeet-eou-160ms", "parakeet-unified-offline-15s", ...
std::string_view rawValue(StreamingModelVariant variant);
// Exact, case-sensitive match of a raw value, else nothing.
std::optional<StreamingModelVariant> streamingModelVariantFromRawValue(std::string_view text);

// "parakeet-eou", "nemotron" or "parakeet-unified".
std::string_view rawValue(StreamingEngineFamily family);
std::optional<StreamingEngineFamily> streamingEngineFamilyFromRawValue(std::string_view text);

// "Parakeet EOU 120M (320ms)": the variant's own name, which for the 320 ms end-of-utterance
// variant differs from the name its recognizer computes from its chunk size.
std::string_view displayName(StreamingModelVariant variant);
StreamingEngineFamily engineFamily(StreamingModelVariant variant);
// Every Unified variant shares one repository.
Repo repo(StreamingModelVariant variant);
// The chunk size of a Nemotron variant; nothing for any other.
std::optional<NemotronChunkSize> nemotronChunkSize(StreamingModelVariant variant);
// The geometry of a live Unified variant; nothing for any other, the offline one included (its
// recognizer picks its own geometry).
std::optional<UnifiedConfig> unifiedConfig(StreamingModelVariant variant);

}  // namespace corvane
