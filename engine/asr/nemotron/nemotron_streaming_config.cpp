#include "engine/asr/nemotron/nemotron_streaming_config.h"

#include <limits>
#include <utility>

#include "engine/asr/nemotron/nemotron_metadata_fields.h"
#include "engine/foundation/asr_error.h"
#include "platform/json/json.h"

namespace corvane {

NemotronStreamingConfig NemotronStreamingConfig::read(const std::filesystem::path& file) {
  const auto document = platform::json::JsonDocument::parseFile(file.string());
  const platform::json::JsonValue root = document.root();
  if (!root.isObject()) throw ASRError::processingFailed("Invalid metadata.json format");

  const auto integer = [&](const char* key, std::int64_t fallback) {
    return metadataInteger(root[key]).value_or(fallback);
  };
  const auto shape = [&](const char* key, std::vector<std::int64_t> fallback) {
    return metadataIntegers(root[key]).value_or(std::move(fallback));
  };
  NemotronStreamingConfig config;
  config.sampleRate = integer("sample_rate", 16000);
  config.melFeatures = integer("mel_features", 128);
  config.chunkMelFrames = integer("chunk_mel_frames", 112);
  config.chunkMs = integer("chunk_ms", 1120);
  config.preEncodeCache = integer("pre_encode_cache", 9);
  config.totalMelFrames = integer("total_mel_frames", 121);
  config.vocabSize = integer("vocab_size", 1024);
  config.blankIdx = integer("blank_idx", 1024);
  config.encoderDim = integer("encoder_dim", 1024);
  config.decoderHidden = integer("decoder_hidden", 640);
  config.decoderLayers = integer("decoder_layers", 2);
  config.cacheChannelShape = shape("cache_channel_shape", {1, 24, 70, 1024});
  config.cacheTimeShape = shape("cache_time_shape", {1, 24, 1024, 8});

  // The recognizers cut chunks of chunkSamples(); a count that overflows would wrap to nonsense.
  constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 160;
  if (config.chunkMelFrames > limit || config.chunkMelFrames < -limit) {
    throw ASRError::processingFailed("Invalid metadata.json format: chunk_mel_frames is too large");
  }
  return config;
}

}  // namespace corvane
