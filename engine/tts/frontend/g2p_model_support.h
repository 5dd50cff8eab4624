#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace platform::ml {
class MLModel;
class MLMultiArray;
}  // namespace platform::ml

// What the English and the multilingual grapheme-to-phoneme models share.
namespace corvane::G2PModelSupport {

// Gives the synthesis cache folder; throws what finding or making it throws.
using BaseDirectory = std::function<std::filesystem::path()>;

// "Models/kokoro" below the synthesis cache folder.
std::filesystem::path kokoroModelsFolder(const BaseDirectory& baseDirectory);

// A compiled model loaded to run on the CPU only; load errors are thrown unchanged.
std::shared_ptr<platform::ml::MLModel> loadCpuModel(const std::filesystem::path& folder);

// An int32 array of shape [1, n] holding `values`.
std::shared_ptr<platform::ml::MLMultiArray> int32Row(std::span<const std::int32_t> values);

// The token with the largest logit at [0, position, ·], the lowest index winning a tie, 0 for
// an empty last dimension. None for logits that are not [1, ≥ position + 1, V] or a V past the
// 32-bit range: malformed model output.
std::optional<std::int32_t> greedyToken(const platform::ml::MLMultiArray& logits,
                                        std::int64_t position);

}  // namespace corvane::G2PModelSupport
