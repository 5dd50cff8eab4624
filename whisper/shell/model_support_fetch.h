#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "whisper/decoding/model_support.h"

namespace larkspur {

// Which models suit which devices, as the repository's support file says; the built-in table
// when the repository has none or it cannot be fetched or read (logged). Never throws.
ModelSupportConfig fetchModelSupportConfig(const std::string& repo,
                                           const std::optional<std::filesystem::path>& downloadBase,
                                           const std::optional<std::string>& token,
                                           const std::string& configName,
                                           const std::string& endpoint);

// The models the configuration (the built-in table when none is given) names for a device.
ModelSupport modelSupportForDevice(std::string_view deviceIdentifier,
                                   const std::optional<ModelSupportConfig>& config = std::nullopt);

// Only the default model and the disabled ones of that answer.
struct DefaultAndDisabledModels {
  std::string defaultModel;
  std::vector<std::string> disabled;

  friend bool operator==(const DefaultAndDisabledModels&,
                         const DefaultAndDisabledModels&) = default;
};
DefaultAndDisabledModels defaultAndDisabledModels(
    std::string_view deviceIdentifier,
    const std::optional<ModelSupportConfig>& config = std::nullopt);

// The top folders of a repository's file paths that name a Whisper size, without repeats,
// ordered by the first size each names (tiny first, large-v3 last) and then by text. The
// sizes below large must be followed by "/" to count; any folder naming "large" counts.
std::vector<std::string> availableModelNames(const std::vector<std::string>& filePaths);

}  // namespace larkspur
