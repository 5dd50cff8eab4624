#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace platform::ml {
class MLModel;
class MLMultiArray;
class MLState;
struct MLPredictionOptions;
}  // namespace platform::ml

namespace corvane {

class NemotronMelExtractor;

// The streaming encoder's carried context: its three caches and the mel columns of the chunk
// before.
struct MultilingualEncoderContext {
  std::shared_ptr<platform::ml::MLMultiArray> cacheChannel;
  std::shared_ptr<platform::ml::MLMultiArray> cacheTime;
  std::shared_ptr<platform::ml::MLMultiArray> cacheLen;
  std::shared_ptr<platform::ml::MLMultiArray> melCache;
};

struct MultilingualEncoderGeometry {
  std::int64_t totalMelFrames = 0;
  std::int64_t melFeatures = 0;
  std::int64_t preEncodeCache = 0;
  std::int32_t promptId = 0;
};

// One chunk through the encoder: "encoded" [1, D, T], "encoder_proj" [1, T, 640] when the encoder
// gives it, and the context after the chunk.
struct MultilingualEncoderRun {
  std::shared_ptr<platform::ml::MLMultiArray> encoded;
  std::shared_ptr<platform::ml::MLMultiArray> encoderProj;
  MultilingualEncoderContext context;
  std::uint64_t melNanos = 0;
  std::uint64_t encoderNanos = 0;
};

// Mel, then the encoder on the carried context. A stateless encoder takes and gives all three
// caches (a cache output it lacks keeps the old cache); a stateful one keeps channel and time in
// `state` and takes only the length. Throws ASRError(processingFailed) "Encoder failed to produce
// output" without "encoded", and for an "encoded" that is not [1, D, T].
MultilingualEncoderRun runMultilingualEncoder(const platform::ml::MLModel& encoder,
                                              NemotronMelExtractor& melExtractor,
                                              std::span<const float> samples,
                                              const MultilingualEncoderContext& context,
                                              platform::ml::MLState* state,
                                              const MultilingualEncoderGeometry& geometry,
                                              const platform::ml::MLPredictionOptions& options);

// What the prefetch of the next chunk is handed: values only, so it can run beside the decode.
struct MultilingualPrefetchRequest {
  std::optional<std::vector<float>> nextSamples;
  bool statefulEncoder = false;
  MultilingualEncoderContext context;
  // Used by the prefetch alone, never by the chunk's own mel step.
  NemotronMelExtractor* melExtractor = nullptr;
  std::shared_ptr<const platform::ml::MLModel> encoder;
  MultilingualEncoderGeometry geometry;
  // Quiet next chunks are left to the chunk's own gate; 0 prefetches every chunk.
  float voiceGateRmsThreshold = 0;
};

// The next chunk's encoder run, or nothing when there is no next chunk, the prefetch is off
// ("CORVANE_DISABLE_TRIPLE_STAGE" present), the encoder is stateful, the context or extractor is
// missing, the chunk is quiet, or the encoder lacks "encoded" or a cache output. Errors of the mel
// step and the encoder pass through.
std::optional<MultilingualEncoderRun> prefetchNextChunk(const MultilingualPrefetchRequest& request);

// Root mean square of the samples; 0 for none.
float samplesRms(std::span<const float> samples);

}  // namespace corvane
