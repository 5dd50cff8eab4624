#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/models/engine_variants.h"
#include "platform/ml/ml_compute_units.h"

namespace corvane {

std::string_view rawValue(LocalVqeVariant variant);
std::optional<LocalVqeVariant> localVqeVariantFromRawValue(std::string_view text);
std::string_view rawValue(LocalVqeChunk chunk);
std::optional<LocalVqeChunk> localVqeChunkFromRawValue(std::string_view text);
// Samples one prediction consumes and yields, and its hops of 256 samples.
std::int64_t samplesPerCall(LocalVqeChunk chunk);
std::int64_t framesPerCall(LocalVqeChunk chunk);

// Which LocalVQE model runs, on which block size and compute units.
struct LocalVqeConfig {
  LocalVqeVariant variant = LocalVqeVariant::v13;
  LocalVqeChunk chunk = LocalVqeChunk::batch256ms;
  platform::ml::MLComputeUnits computeUnits = platform::ml::MLComputeUnits::cpuOnly;

  static LocalVqeConfig defaultConfig() { return {}; }

  friend bool operator==(const LocalVqeConfig&, const LocalVqeConfig&) = default;
};

}  // namespace corvane
