#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace larkspur {

// The model folder names in the order of their sizes (tiny, tiny.en, base, ... large-v3, each
// name taking the longest size name it holds as a "-", "_" or "/"-separated part), names of
// one size by name, names of no known size last; each name once.
std::vector<std::string> formatModelFiles(const std::vector<std::string>& modelFiles);

// The models the repository's support table gives this device (`device`) that match at least
// one of the shell patterns, as formatModelFiles orders them. The table comes from the hub
// through the hub client's listing and snapshot; without one the built-in table answers. Never
// throws.
std::vector<std::string> fetchAvailableModels(
    const std::string& repo, const std::vector<std::string>& globs,
    const std::optional<std::filesystem::path>& downloadBase,
    const std::optional<std::string>& token, const std::string& remoteConfigName,
    const std::string& endpoint, const std::string& device);

}  // namespace larkspur
