#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/models/repo.h"

namespace corvane {

// The chunk lengths of the English streaming Nemotron model, one hub variant each. The raw value
// is the chunk length in milliseconds; declaration order is the order of allNemotronChunkSizes().
enum class NemotronChunkSize : std::int64_t { ms2240 = 2240, ms1120 = 1120, ms560 = 560 };

std::span<const NemotronChunkSize> allNemotronChunkSizes();
std::int64_t rawValue(NemotronChunkSize chunkSize);
// The case for 2240, 1120 or 560 milliseconds, else nothing.
std::optional<NemotronChunkSize> nemotronChunkSizeFromRawValue(std::int64_t milliseconds);
Repo repo(NemotronChunkSize chunkSize);
// The variant's folder inside its hub repository: "nemotron_coreml_" + milliseconds + "ms".
std::string subdirectory(NemotronChunkSize chunkSize);

}  // namespace corvane
