#pragma once

#include <optional>

#include "engine/foundation/tdt_config.h"

namespace corvane {

// The settings of one Parakeet transcription engine.
struct ASRConfig {
  int sampleRate = 16000;
  TdtConfig tdtConfig;
  int encoderHiddenSize = 1024;
  int parallelChunkConcurrency = 4;
  bool streamingEnabled = true;
  int streamingThreshold = 480000;
  std::optional<bool> melChunkContextOverride;
  bool dualDecodeArbitration = false;
  bool seamGapRepair = true;
  double seamGapRepairMinGapSeconds = 1.5;

  ASRConfig() = default;
  // Concurrency below 1 becomes 1; a minimum gap not above 0.5 (or NaN) becomes 0.5.
  ASRConfig(int sampleRate, TdtConfig tdtConfig, int encoderHiddenSize,
            int parallelChunkConcurrency, bool streamingEnabled, int streamingThreshold,
            std::optional<bool> melChunkContextOverride, bool dualDecodeArbitration,
            bool seamGapRepair, double seamGapRepairMinGapSeconds);

  static const ASRConfig& defaultConfig();

  // The override when set, otherwise true.
  bool melChunkContextEnabled() const { return melChunkContextOverride.value_or(true); }

  bool operator==(const ASRConfig&) const = default;
};

}  // namespace corvane
