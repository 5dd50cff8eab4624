#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace platform::ml {
class MLModel;
}

namespace ferrowind {

// Where a model of a folder lives on disk, and the sizes its description declares. Nothing here
// loads a model or reports an error: a missing file gives the compiled-bundle path (which the
// caller then finds absent) and a missing size gives none.
namespace ModelUtilities {

// Name.mlmodelc, unless only the package form Name.mlpackage exists, whose model file is
// returned instead.
std::filesystem::path modelURL(const std::filesystem::path& folder, std::string_view modelName);

// With `searchSubfolders`, the first Name.mlmodelc anywhere under the folder (the direct one
// first); packages are not looked for in that mode.
std::filesystem::path findModelURL(const std::filesystem::path& folder, std::string_view modelName,
                                   bool searchSubfolders);

// The first compiled model of the folder, else the first package's model file, else none.
std::optional<std::filesystem::path> firstModelURL(const std::filesystem::path& folder);

// Dimension `position` of the declared shape of a multi-array input or output; none without a
// model, a feature of that name, a multi-array shape or such a position.
std::optional<std::int64_t> inputDimension(const std::shared_ptr<platform::ml::MLModel>& model,
                                           std::string_view featureName, std::int64_t position);
std::optional<std::int64_t> outputDimension(const std::shared_ptr<platform::ml::MLModel>& model,
                                            std::string_view featureName, std::int64_t position);

}  // namespace ModelUtilities
}  // namespace ferrowind
