#include "engine/enhancement/local_vqe_config.h"

namespace corvane {

std::string_view rawValue(LocalVqeVariant variant) {
  return variant == LocalVqeVariant::v13 ? "v1.3" : "v1.2";
}

std::optional<LocalVqeVariant> localVqeVariantFromRawValue(std::string_view text) {
  for (const LocalVqeVariant variant : {LocalVqeVariant::v13, LocalVqeVariant::v12}) {
    if (rawValue(variant) == text) return variant;
  }
  return std::nullopt;
}

std::string_view rawValue(LocalVqeChunk chunk) {
  return chunk == LocalVqeChunk::realtime16ms ? "16ms" : "256ms";
}

std::optional<LocalVqeChunk> localVqeChunkFromRawValue(std::string_view text) {
  for (const LocalVqeChunk chunk : {LocalVqeChunk::realtime16ms, LocalVqeChunk::batch256ms}) {
    if (rawValue(chunk) == text) return chunk;
  }
  return std::nullopt;
}

std::int64_t samplesPerCall(LocalVqeChunk chunk) {
  return chunk == LocalVqeChunk::realtime16ms ? 256 : 4096;
}

std::int64_t framesPerCall(LocalVqeChunk chunk) { return samplesPerCall(chunk) / 256; }

}  // namespace corvane
