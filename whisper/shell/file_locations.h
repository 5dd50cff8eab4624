#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace larkspur {

// The engine's own names for two of its core package's file lookups.

// A user-given path made absolute (ferrowind::resolveAbsolutePath).
std::string resolveAbsolutePath(std::string_view path);

// The file of the model `modelName` in `folder` (ferrowind::ModelUtilities::modelURL).
std::filesystem::path detectModelURL(const std::filesystem::path& folder,
                                     std::string_view modelName);

}  // namespace larkspur
