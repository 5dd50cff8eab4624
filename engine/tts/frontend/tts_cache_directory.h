#pragma once

#include <filesystem>

#include "engine/foundation/ml_model_configuration_utils.h"

namespace corvane::TtsCacheDirectory {

// The folder below which every synthesis engine keeps its downloaded models: "corvane" in the
// user's cache folder, created when nothing stands there yet. Throws the file system's error
// when it cannot be created, ModelsDirectoryError when the user has no home folder.
std::filesystem::path baseDirectory();
std::filesystem::path baseDirectory(
    const MLModelConfigurationUtils::EnvironmentLookup& environment);

}  // namespace corvane::TtsCacheDirectory
