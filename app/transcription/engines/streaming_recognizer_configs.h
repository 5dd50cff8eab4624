#pragma once

#include <string>

namespace sayl {

// The streaming Parakeet recognizer's window geometry and decoder sizes.
struct UnifiedConfig {
  int leftFrames = 70;
  int chunkFrames = 7;
  int rightFrames = 7;
  int sampleRate = 16000;
  int frameSamples = 1280;
  int melFeatures = 128;
  int decoderLayers = 2;
  int decoderHidden = 640;
  int blankIdx = 1024;
  int maxSymbolsPerFrame = 10;

  // "70_7_7" for the application's configuration.
  std::string variantName() const {
    return std::to_string(leftFrames) + "_" + std::to_string(chunkFrames) + "_" +
           std::to_string(rightFrames);
  }

  friend bool operator==(const UnifiedConfig&, const UnifiedConfig&) = default;
};

enum class UnifiedEncoderPrecision { int8, fp16 };

// The English streaming Nemotron recognizer's chunk lengths.
enum class NemotronChunkSize { ms2240, ms1120, ms560 };

}  // namespace sayl
