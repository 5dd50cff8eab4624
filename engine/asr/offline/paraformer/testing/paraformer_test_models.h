#pragma once

#include <filesystem>

namespace corvane::testing {

// The tiny Paraformer folder that tools/engine/offline makes at build time: both precisions (the
// int8 encoder as a package, the int8 decoder with float16 logits), the preprocessor, the
// CIF-alphas model and an array vocab.json. Read-only: copy it before changing it.
std::filesystem::path paraformerTestModelsFolder();

}  // namespace corvane::testing
