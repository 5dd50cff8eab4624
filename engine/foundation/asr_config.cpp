#include "engine/foundation/asr_config.h"

#include <utility>

namespace corvane {

ASRConfig::ASRConfig(int sampleRate, TdtConfig tdtConfig, int encoderHiddenSize,
                     int parallelChunkConcurrency, bool streamingEnabled, int streamingThreshold,
                     std::optional<bool> melChunkContextOverride, bool dualDecodeArbitration,
                     bool seamGapRepair, double seamGapRepairMinGapSeconds)
    : sampleRate(sampleRate),
      tdtConfig(std::move(tdtConfig)),
      encoderHiddenSize(encoderHiddenSize),
      parallelChunkConcurrency(parallelChunkConcurrency < 2 ? 1 : parallelChunkConcurrency),
      streamingEnabled(streamingEnabled),
      streamingThreshold(streamingThreshold),
      melChunkContextOverride(melChunkContextOverride),
      dualDecodeArbitration(dualDecodeArbitration),
      seamGapRepair(seamGapRepair),
      // Written so that NaN also takes the floor.
      seamGapRepairMinGapSeconds(seamGapRepairMinGapSeconds > 0.5 ? seamGapRepairMinGapSeconds
                                                                  : 0.5) {}

const ASRConfig& ASRConfig::defaultConfig() {
  static const ASRConfig config;
  return config;
}

}  // namespace corvane
