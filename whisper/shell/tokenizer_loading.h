#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "whisper/decoding/model_variant.h"

namespace larkspur {

class WhisperTokenizer;

// "openai/whisper-" + the size's description.
std::string tokenizerRepositoryName(ModelVariant variant);

// The model size a decoder's vocabulary and an encoder's embedding width belong to; an
// unrecognised vocabulary is logged and read as `base`.
ModelVariant variantForModelShape(std::int64_t vocabularySize, std::int64_t embeddingWidth);

// The tokenizer of a model size. A local "tokenizer.json" is looked for in the hub client's
// folder of the size's repository under `tokenizerFolder` (or the client's default base), then
// in `tokenizerFolder` itself, then in each further folder; a local copy that cannot be read
// is logged and the hub is asked instead. Throws what the hub download throws. Blocking.
std::shared_ptr<const WhisperTokenizer> loadTokenizer(
    ModelVariant variant, const std::optional<std::filesystem::path>& tokenizerFolder,
    const std::vector<std::filesystem::path>& additionalSearchPaths = {},
    bool useBackgroundSession = false, std::stop_token stop = {});

}  // namespace larkspur
