#pragma once

#include <filesystem>

namespace corvane::testing {

// The tiny Parakeet Unified model folder that tools/engine/unified makes at build time, named as
// under the real models root; its models hear tone bursts like ScriptedUnifiedModels. Read-only:
// copy it before changing it.
std::filesystem::path unifiedTestModelFolder();

}  // namespace corvane::testing
