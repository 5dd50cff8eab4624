#pragma once

#include <filesystem>

namespace corvane::testing {

// The tiny Cohere Transcribe folder that tools/engine/offline makes at build time: the encoder,
// both cache-external decoders and vocab.json. Read-only: copy it before changing it.
std::filesystem::path cohereTestModelsFolder();

}  // namespace corvane::testing
