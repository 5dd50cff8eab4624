#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/error/error.h"
#include "platform/ml/ml_compute_units.h"
#include "platform/ml/ml_model_configuration.h"

namespace corvane {

enum class ModelsDirectoryErrorKind { noApplicationSupportFolder };

// There is no per-user data folder to put models in.
class ModelsDirectoryError : public platform::KindedError<ModelsDirectoryErrorKind> {
 public:
  using KindedError::KindedError;
};

namespace MLModelConfigurationUtils {

// Looks up an environment variable; nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// The user's Application Support folder: $XDG_DATA_HOME when it is absolute, else
// $HOME/.local/share, else the home folder of the user's account entry. Never a shared
// temporary folder: throws ModelsDirectoryError when no home folder is known.
std::filesystem::path applicationSupportFolder(const EnvironmentLookup& environment);
std::filesystem::path applicationSupportFolder();

// The user's cache folder: $XDG_CACHE_HOME when it is absolute, else $HOME/.cache, else the
// account's home folder followed by ".cache". Creates nothing; throws ModelsDirectoryError when
// no home folder is known.
std::filesystem::path userCacheFolder(const EnvironmentLookup& environment);
std::filesystem::path userCacheFolder();

// "<Application Support>/Corvane/Models", followed by a repository's folder name (one or two
// components) when one is given. Creates nothing. Throws std::invalid_argument for a folder
// name that is empty, absolute or climbs out with "..".
std::filesystem::path modelsDirectory(std::optional<std::string_view> repoFolderName = {});
std::filesystem::path modelsDirectory(const EnvironmentLookup& environment,
                                      std::optional<std::string_view> repoFolderName = {});

// A configuration with the compute units and low-precision accumulation on the GPU allowed.
platform::ml::MLModelConfiguration defaultConfiguration(platform::ml::MLComputeUnits computeUnits);

}  // namespace MLModelConfigurationUtils

}  // namespace corvane
