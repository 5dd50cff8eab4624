#include "engine/tts/frontend/tts_cache_directory.h"

#include <cstdlib>

namespace corvane::TtsCacheDirectory {

std::filesystem::path baseDirectory(
    const MLModelConfigurationUtils::EnvironmentLookup& environment) {
  const std::filesystem::path folder =
      MLModelConfigurationUtils::userCacheFolder(environment) / "corvane";
  // Whatever stands there already is handed back as it is, a plain file included: the engines
  // report their own errors when they try to write below it.
  std::error_code statusError;
  if (std::filesystem::exists(std::filesystem::symlink_status(folder, statusError))) {
    return folder;
  }
  // Several engines may create it at once; create_directories accepts a folder made meanwhile.
  std::filesystem::create_directories(folder);
  return folder;
}

std::filesystem::path baseDirectory() {
  return baseDirectory([](const char* name) { return std::getenv(name); });
}

}  // namespace corvane::TtsCacheDirectory
