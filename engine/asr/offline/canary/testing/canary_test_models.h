#pragma once

#include <filesystem>

namespace corvane::testing {

// The tiny Canary folder that tools/engine/offline makes at build time: every precision's
// encoder and decoder (int4 as packages), the preprocessor, the projection and vocab.json.
// Read-only: copy it before changing it.
std::filesystem::path canaryTestModelsFolder();

}  // namespace corvane::testing
