#include "platform/store/defaults_location.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/files/atomic_file.h"

namespace platform::store {
namespace {

std::optional<std::filesystem::path> absoluteFolder(const std::optional<std::string>& value) {
  if (!value || value->empty()) return std::nullopt;
  std::filesystem::path folder(*value);
  if (!folder.is_absolute()) return std::nullopt;
  return folder;
}

std::optional<std::string> homeFromUserDatabase() {
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr) {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

}  // namespace

std::filesystem::path standardDefaultsFile(const EnvironmentLookup& environment) {
  std::optional<std::filesystem::path> configFolder =
      absoluteFolder(environment("XDG_CONFIG_HOME"));
  if (!configFolder) {
    const std::optional<std::filesystem::path> home = absoluteFolder(environment("HOME"));
    if (!home) {
      throw files::FileError(files::FileErrorKind::io,
                             "There is no folder for the settings: neither XDG_CONFIG_HOME nor "
                             "HOME is an absolute path.");
    }
    configFolder = *home / ".config";
  }
  return *configFolder / "sayl" / "defaults.json";
}

std::filesystem::path applicationSupportFolder(const EnvironmentLookup& environment) {
  std::optional<std::filesystem::path> dataFolder = absoluteFolder(environment("XDG_DATA_HOME"));
  if (!dataFolder) {
    const std::optional<std::filesystem::path> home = absoluteFolder(environment("HOME"));
    if (!home) {
      throw files::FileError(files::FileErrorKind::io,
                             "There is no folder for the application's data: neither "
                             "XDG_DATA_HOME nor HOME is an absolute path.");
    }
    dataFolder = *home / ".local" / "share";
  }
  return *dataFolder / "sayl";
}

std::optional<std::string> processEnvironment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value != nullptr && *value != '\0') return std::string(value);
  if (name == "HOME") return homeFromUserDatabase();
  return std::nullopt;
}

}  // namespace platform::store
