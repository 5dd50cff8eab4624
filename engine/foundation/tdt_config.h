#pragma once

#include <vector>

namespace corvane {

// The TDT decoder's settings, carried by ASRConfig.
struct TdtConfig {
  bool includeTokenDuration = true;
  int maxSymbolsPerStep = 10;
  std::vector<int> durationBins{0, 1, 2, 3, 4};
  int blankId = 8192;
  int boundarySearchFrames = 20;
  int maxTokensPerChunk = 150;
  int consecutiveBlankLimit = 5;

  static const TdtConfig& defaultConfig();

  bool operator==(const TdtConfig&) const = default;
};

}  // namespace corvane
