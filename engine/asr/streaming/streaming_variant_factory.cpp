#include "engine/asr/streaming/streaming_variant_factory.h"

#include <stdexcept>
#include <utility>

#include "engine/asr/nemotron/streaming_nemotron_asr_manager.h"
#include "engine/asr/streaming/streaming_eou_asr_manager.h"
#include "engine/asr/streaming/streaming_unified_asr_manager.h"
#include "engine/asr/streaming/unified_asr_manager.h"

namespace corvane {

namespace {

constexpr int variantEouDebounceMs = 1280;

// The offline batch shares the live variants' settings with the widest chunk and look-ahead.
UnifiedConfig offlineUnifiedConfig() {
  UnifiedConfig config;
  config.leftFrames = 70;
  config.chunkFrames = 13;
  config.rightFrames = 13;
  return config;
}

}  // namespace

std::unique_ptr<StreamingAsrManager> makeManager(
    StreamingModelVariant variant,
    std::optional<platform::ml::MLModelConfiguration> configuration) {
  platform::ml::MLModelConfiguration chosen =
      configuration.value_or(platform::ml::MLModelConfiguration{});
  const auto eou = [&](StreamingChunkSize chunkSize) -> std::unique_ptr<StreamingAsrManager> {
    return std::make_unique<StreamingEouAsrManager>(std::move(chosen), chunkSize,
                                                    variantEouDebounceMs, false);
  };
  switch (variant) {
    case StreamingModelVariant::parakeetEou160ms:
      return eou(StreamingChunkSize::ms160);
    case StreamingModelVariant::parakeetEou320ms:
      return eou(StreamingChunkSize::ms320);
    case StreamingModelVariant::parakeetEou1280ms:
      return eou(StreamingChunkSize::ms1280);
    case StreamingModelVariant::nemotron2240ms:
    case StreamingModelVariant::nemotron1120ms:
    case StreamingModelVariant::nemotron560ms:
      return std::make_unique<StreamingNemotronAsrManager>(std::move(chosen),
                                                           *nemotronChunkSize(variant));
    case StreamingModelVariant::parakeetUnified2080ms:
    case StreamingModelVariant::parakeetUnified1120ms:
    case StreamingModelVariant::parakeetUnified320ms:
    case StreamingModelVariant::parakeetUnified640ms:
      return std::make_unique<StreamingUnifiedAsrManager>(
          std::move(chosen), *unifiedConfig(variant), UnifiedEncoderPrecision::int8);
    case StreamingModelVariant::parakeetUnifiedOffline15s:
      return std::make_unique<UnifiedAsrManager>(std::move(chosen), offlineUnifiedConfig(),
                                                 UnifiedEncoderPrecision::int8);
  }
  throw std::invalid_argument("Unknown streaming model variant");
}

}  // namespace corvane
