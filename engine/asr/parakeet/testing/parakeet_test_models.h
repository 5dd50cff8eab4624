#pragma once

#include <filesystem>

#include "engine/asr/parakeet/asr_model_version.h"

namespace corvane::testing {

// The root of the tiny Parakeet TDT model sets that tools/engine/parakeet makes at build time:
// one folder per version, named as under the real models root. Read-only: copy a folder before
// changing it.
std::filesystem::path parakeetTestModelsRoot();

// parakeetTestModelsRoot() / the version's folder name.
std::filesystem::path parakeetTestModelFolder(AsrModelVersion version);

// The same sets written as compiled ML Programs (model.mil, weights, the binary
// coremldata.bin), which compute the same outputs.
std::filesystem::path parakeetProgramTestModelsRoot();
std::filesystem::path parakeetProgramTestModelFolder(AsrModelVersion version);

}  // namespace corvane::testing
