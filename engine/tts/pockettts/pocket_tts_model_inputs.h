#pragma once

#include <memory>
#include <span>
#include <vector>

namespace platform::ml {
class MLMultiArray;
}

namespace corvane {
struct PocketTtsConstantsBundle;
}

// The small arrays the generation loop feeds the flow language model, and text embeddings.
namespace corvane::PocketTtsSynthesizer {

// One 1024-value row of the text-embedding table per id; ids outside the table are clamped
// into it with a warning. Throws processingFailed for a table without a row.
std::vector<std::vector<float>> embedTextTokens(std::span<const int> ids,
                                                const PocketTtsConstantsBundle& constants);

// [1, 1, 32] from the first 32 values; throws processingFailed for fewer.
std::shared_ptr<platform::ml::MLMultiArray> makeLatentInput(std::span<const float> values);
// [1, 1, 32] of quiet NaN: the language model's "no previous frame".
std::shared_ptr<platform::ml::MLMultiArray> makeNaNLatentInput();
// [32] from the first 32 values; throws processingFailed for fewer.
std::shared_ptr<platform::ml::MLMultiArray> makeBosEmbeddingArray(std::span<const float> values);

}  // namespace corvane::PocketTtsSynthesizer
