#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace corvane {

// The geometry and sizes of a loaded English streaming model. The defaults are the 2240 ms model.
struct NemotronStreamingConfig {
  std::int64_t sampleRate = 16000;
  std::int64_t melFeatures = 128;
  // New mel frames per chunk; a chunk is chunkMelFrames × 160 samples.
  std::int64_t chunkMelFrames = 224;
  std::int64_t chunkMs = 2240;
  // Mel frames of left context carried into the next chunk's encoder input.
  std::int64_t preEncodeCache = 9;
  std::int64_t totalMelFrames = 233;
  std::int64_t vocabSize = 1024;
  std::int64_t blankIdx = 1024;
  std::int64_t encoderDim = 1024;
  std::int64_t decoderHidden = 640;
  std::int64_t decoderLayers = 2;
  std::vector<std::int64_t> cacheChannelShape{1, 24, 70, 1024};
  std::vector<std::int64_t> cacheTimeShape{1, 24, 1024, 8};

  // Reads a model folder's "metadata.json". Every key is optional and a missing or mistyped one
  // takes the 1120 ms model's value, not the default above. Read and parse errors pass through
  // unchanged; a top level that is no object, or a chunk whose sample count leaves 64 bits, is
  // ASRError(processingFailed).
  static NemotronStreamingConfig read(const std::filesystem::path& file);

  std::int64_t chunkSamples() const { return chunkMelFrames * 160; }

  bool operator==(const NemotronStreamingConfig&) const = default;
};

}  // namespace corvane
