#pragma once

#include <optional>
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

// Chatterbox Nano output capacity.
enum class ChatterboxNanoOutputCapacity { standard, extended };

// PocketTTS precision and where its models run.
enum class PocketTtsPrecision { fp16, int8 };
enum class PocketTtsModelPlacement { gpu, ane, aneState };

}  // namespace corvane
