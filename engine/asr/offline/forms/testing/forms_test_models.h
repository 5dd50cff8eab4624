#pragma once

#include <filesystem>

namespace corvane::testing {

// The tiny form option classifiers that tools/engine/offline makes at build time: good.mlmodelc,
// good.mlpackage and the broken extra_input, flat_logits, nan_logits and padded_mass models.
// Read-only: copy them before changing them.
std::filesystem::path formsTestModelsFolder();

}  // namespace corvane::testing
