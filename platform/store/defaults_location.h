#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace platform::store {

// Answers an environment variable's value; none when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The file of the application's store: "$XDG_CONFIG_HOME/sayl/defaults.json", where an unset,
// empty or relative XDG_CONFIG_HOME means "$HOME/.config". Throws files::FileError when HOME is
// needed and is not an absolute path either.
std::filesystem::path standardDefaultsFile(const EnvironmentLookup& environment);

// The application's data folder, where the history store and the synced documents live:
// "$XDG_DATA_HOME/sayl", where an unset, empty or relative XDG_DATA_HOME means
// "$HOME/.local/share". Throws files::FileError when HOME is needed and is not an absolute path
// either.
std::filesystem::path applicationSupportFolder(const EnvironmentLookup& environment);

// The process environment, where an empty variable counts as unset, with HOME taken from the
// user database when it is unset.
std::optional<std::string> processEnvironment(const std::string& name);

}  // namespace platform::store
