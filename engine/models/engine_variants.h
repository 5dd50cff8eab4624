#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace corvane {

// Enumerations of the engines whose cases pick model files. They are declared here, beside the
// file names that depend on them, so that every engine and the downloads share one definition.

// Encoder precision of the unified Parakeet recognizer.
enum class UnifiedEncoderPrecision { int8, fp16 };

// Precision of the Canary model.
enum class CanaryPrecision { int4, fp16, int8 };
std::string_view rawValue(CanaryPrecision precision);
std::optional<CanaryPrecision> canaryPrecisionFromRawValue(std::string_view text);

// LocalVQE model version and chunk length.
enum class LocalVqeVariant { v13, v12 };
enum class LocalVqeChunk { realtime16ms, batch256ms };

// Chatterbox Nano output capacity: the standard flow decoder has 500 speech-token slots and a
// 20 s vocoder window, the extended one 1000 slots and 40 s.
enum class ChatterboxNanoOutputCapacity { standard, extended };
namespace ChatterboxNanoOutputCapacities {
std::span<const ChatterboxNanoOutputCapacity> allCases();
std::string_view rawValue(ChatterboxNanoOutputCapacity capacity);
// Exactly "standard" or "extended"; nothing for any other text.
std::optional<ChatterboxNanoOutputCapacity> fromRawValue(std::string_view text);
int flowTokenCount(ChatterboxNanoOutputCapacity capacity);
int melFrameCount(ChatterboxNanoOutputCapacity capacity);
// The most speech codes one synthesis may generate so that the voice's prompt codes, the
// generated codes and the three trailing silence codes fit the flow decoder's slots.
std::int64_t maxGeneratedTokens(ChatterboxNanoOutputCapacity capacity, std::int64_t promptTokens);
}  // namespace ChatterboxNanoOutputCapacities

// PocketTTS precision and where its models run.
enum class PocketTtsPrecision { fp16, int8 };
enum class PocketTtsModelPlacement { gpu, ane, aneState };

}  // namespace corvane
