#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "whisper/decoding/model_support.h"

namespace larkspur {

// Which models suit which devices, as the repository's support file says; the built-in table
// when the repository has none or it cannot be fetched or read (logged). Never throws.
ModelSupportConfig fetchModelSupportConfig(const std::string& repo,
                                           const std::optional<std::filesystem::path>& downloadBase,
                                           const std::optional<std::string>& token,
                                           const std::string& configName,
                                           const std::string& endpoint);

}  // namespace larkspur
