#include "engine/foundation/ml_model_configuration_utils.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::MLModelConfigurationUtils {

namespace {

std::filesystem::path accountHome() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
  passwd entry{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 ||
      result == nullptr || result->pw_dir == nullptr) {
    return {};
  }
  std::filesystem::path home(result->pw_dir);
  return home.is_absolute() ? home : std::filesystem::path();
}

std::filesystem::path homeFolder(const EnvironmentLookup& environment) {
  const char* home = environment("HOME");
  std::filesystem::path folder = home != nullptr && std::filesystem::path(home).is_absolute()
                                     ? std::filesystem::path(home)
                                     : accountHome();
  if (folder.empty()) {
    throw ModelsDirectoryError(ModelsDirectoryErrorKind::noApplicationSupportFolder,
                               "No home folder is known for this user, so there is no folder "
                               "to keep the speech models in.");
  }
  return folder;
}

}  // namespace

std::filesystem::path applicationSupportFolder(const EnvironmentLookup& environment) {
  const char* dataHome = environment("XDG_DATA_HOME");
  if (dataHome != nullptr && std::filesystem::path(dataHome).is_absolute()) {
    return std::filesystem::path(dataHome);
  }
  return homeFolder(environment) / ".local" / "share";
}

std::filesystem::path applicationSupportFolder() {
  return applicationSupportFolder([](const char* name) { return std::getenv(name); });
}

std::filesystem::path userCacheFolder(const EnvironmentLookup& environment) {
  const char* cacheHome = environment("XDG_CACHE_HOME");
  if (cacheHome != nullptr && std::filesystem::path(cacheHome).is_absolute()) {
    return std::filesystem::path(cacheHome);
  }
  return homeFolder(environment) / ".cache";
}

std::filesystem::path userCacheFolder() {
  return userCacheFolder([](const char* name) { return std::getenv(name); });
}

std::filesystem::path modelsDirectory(const EnvironmentLookup& environment,
                                      std::optional<std::string_view> repoFolderName) {
  std::filesystem::path folder = applicationSupportFolder(environment) / "Corvane" / "Models";
  if (repoFolderName) {
    // A repository's folder stays inside the models folder.
    const std::filesystem::path relative(*repoFolderName);
    bool inside = !relative.empty() && relative.is_relative();
    for (const auto& component : relative) inside = inside && component != ".." && component != ".";
    if (!inside) {
      throw std::invalid_argument("Not a repository folder name: \"" +
                                  std::string(*repoFolderName) + "\"");
    }
    folder /= relative;
  }
  return folder;
}

std::filesystem::path modelsDirectory(std::optional<std::string_view> repoFolderName) {
  return modelsDirectory([](const char* name) { return std::getenv(name); }, repoFolderName);
}

platform::ml::MLModelConfiguration defaultConfiguration(platform::ml::MLComputeUnits computeUnits) {
  platform::ml::MLModelConfiguration configuration;
  configuration.computeUnits = computeUnits;
  configuration.allowLowPrecisionAccumulationOnGPU = true;
  return configuration;
}

}  // namespace corvane::MLModelConfigurationUtils
