#include "engine/asr/streaming/streaming_model_variant.h"

#include <array>
#include <cstddef>

namespace corvane {
namespace {

struct StreamingVariantRow {
  StreamingModelVariant variant;
  std::string_view rawValue;
  std::string_view displayName;
  StreamingEngineFamily family;
  Repo repo;
};

constexpr std::array<StreamingVariantRow, 11> streamingVariantRows{{
    {StreamingModelVariant::parakeetEou160ms, "parakeet-eou-160ms", "Parakeet EOU 120M (160ms)",
     StreamingEngineFamily::parakeetEou, Repo::parakeetEou160},
    {StreamingModelVariant::parakeetEou320ms, "parakeet-eou-320ms", "Parakeet EOU 120M (320ms)",
     StreamingEngineFamily::parakeetEou, Repo::parakeetEou320},
    {StreamingModelVariant::parakeetEou1280ms, "parakeet-eou-1280ms", "Parakeet EOU 120M (1280ms)",
     StreamingEngineFamily::parakeetEou, Repo::parakeetEou1280},
    {StreamingModelVariant::nemotron2240ms, "nemotron-2240ms", "Nemotron 0.6B (2240ms)",
     StreamingEngineFamily::nemotron, Repo::nemotronStreaming2240},
    {StreamingModelVariant::nemotron1120ms, "nemotron-1120ms", "Nemotron 0.6B (1120ms)",
     StreamingEngineFamily::nemotron, Repo::nemotronStreaming1120},
    {StreamingModelVariant::nemotron560ms, "nemotron-560ms", "Nemotron 0.6B (560ms)",
     StreamingEngineFamily::nemotron, Repo::nemotronStreaming560},
    {StreamingModelVariant::parakeetUnified2080ms, "parakeet-unified-2080ms",
     "Parakeet Unified 0.6B (2080ms)", StreamingEngineFamily::parakeetUnified,
     Repo::parakeetUnified},
    {StreamingModelVariant::parakeetUnified1120ms, "parakeet-unified-1120ms",
     "Parakeet Unified 0.6B (1120ms)", StreamingEngineFamily::parakeetUnified,
     Repo::parakeetUnified},
    {StreamingModelVariant::parakeetUnified320ms, "parakeet-unified-320ms",
     "Parakeet Unified 0.6B (320ms)", StreamingEngineFamily::parakeetUnified,
     Repo::parakeetUnified},
    {StreamingModelVariant::parakeetUnified640ms, "parakeet-unified-640ms",
     "Parakeet Unified 0.6B (640ms)", StreamingEngineFamily::parakeetUnified,
     Repo::parakeetUnified},
    {StreamingModelVariant::parakeetUnifiedOffline15s, "parakeet-unified-offline-15s",
     "Parakeet Unified 0.6B (offline 15s batch)", StreamingEngineFamily::parakeetUnified,
     Repo::parakeetUnified},
}};

constexpr std::array<StreamingModelVariant, 11> streamingVariantOrder = [] {
  std::array<StreamingModelVariant, 11> variants{};
  for (std::size_t index = 0; index < variants.size(); ++index) {
    variants[index] = streamingVariantRows[index].variant;
  }
  return variants;
}();

const StreamingVariantRow& streamingVariantRow(StreamingModelVariant variant) {
  return streamingVariantRows[static_cast<std::size_t>(variant)];
}

UnifiedConfig liveUnifiedConfig(int chunkFrames, int rightFrames) {
  UnifiedConfig config;
  config.leftFrames = 70;
  config.chunkFrames = chunkFrames;
  config.rightFrames = rightFrames;
  return config;
}

}  // namespace

std::span<const StreamingModelVariant> allStreamingModelVariants() { return streamingVariantOrder; }

std::string_view rawValue(StreamingModelVariant variant) {
  return streamingVariantRow(variant).rawValue;
}

std::optional<StreamingModelVariant> streamingModelVariantFromRawValue(std::string_view text) {
  for (const StreamingVariantRow& row : streamingVariantRows) {
    if (row.rawValue == text) return row.variant;
  }
  return std::nullopt;
}

std::string_view rawValue(StreamingEngineFamily family) {
  switch (family) {
    case StreamingEngineFamily::parakeetEou:
      return "parakeet-eou";
    case StreamingEngineFamily::nemotron:
      return "nemotron";
    case StreamingEngineFamily::parakeetUnified:
      return "parakeet-unified";
  }
  return "parakeet-eou";
}

std::optional<StreamingEngineFamily> streamingEngineFamilyFromRawValue(std::string_view text) {
  for (StreamingEngineFamily family :
       {StreamingEngineFamily::parakeetEou, StreamingEngineFamily::nemotron,
        StreamingEngineFamily::parakeetUnified}) {
    if (rawValue(family) == text) return family;
  }
  return std::nullopt;
}

std::string_view displayName(StreamingModelVariant variant) {
  return streamingVariantRow(variant).displayName;
}

StreamingEngineFamily engineFamily(StreamingModelVariant variant) {
  return streamingVariantRow(variant).family;
}

Repo repo(StreamingModelVariant variant) { return streamingVariantRow(variant).repo; }

std::optional<NemotronChunkSize> nemotronChunkSize(StreamingModelVariant variant) {
  switch (variant) {
    case StreamingModelVariant::nemotron2240ms:
      return NemotronChunkSize::ms2240;
    case StreamingModelVariant::nemotron1120ms:
      return NemotronChunkSize::ms1120;
    case StreamingModelVariant::nemotron560ms:
      return NemotronChunkSize::ms560;
    default:
      return std::nullopt;
  }
}

std::optional<UnifiedConfig> unifiedConfig(StreamingModelVariant variant) {
  switch (variant) {
    case StreamingModelVariant::parakeetUnified2080ms:
      return liveUnifiedConfig(13, 13);
    case StreamingModelVariant::parakeetUnified1120ms:
      return liveUnifiedConfig(7, 7);
    case StreamingModelVariant::parakeetUnified320ms:
      return liveUnifiedConfig(2, 2);
    case StreamingModelVariant::parakeetUnified640ms:
      return liveUnifiedConfig(7, 1);
    default:
      return std::nullopt;
  }
}

}  // namespace corvane
