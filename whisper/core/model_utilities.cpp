#include "whisper/core/model_utilities.h"

#include <string>
#include <system_error>

#include "platform/ml/ml_model.h"
#include "platform/ml/ml_model_description.h"

namespace ferrowind::ModelUtilities {
namespace {

constexpr std::string_view kPackageModelFile = "Data/com.apple.CoreML/model.mlmodel";

std::filesystem::path compiledModelPath(const std::filesystem::path& folder,
                                        std::string_view modelName) {
  return folder / (std::string(modelName) + ".mlmodelc");
}

std::optional<std::int64_t> declaredDimension(const platform::ml::MLFeatureDescription* feature,
                                              std::int64_t position) {
  if (feature == nullptr || feature->type != platform::ml::MLFeatureType::multiArray ||
      !feature->multiArrayConstraint) {
    return std::nullopt;
  }
  const auto& shape = feature->multiArrayConstraint->shape;
  if (position < 0 || position >= static_cast<std::int64_t>(shape.size())) return std::nullopt;
  return shape[static_cast<std::size_t>(position)];
}

}  // namespace

std::filesystem::path modelURL(const std::filesystem::path& folder, std::string_view modelName) {
  const std::filesystem::path compiled = compiledModelPath(folder, modelName);
  const std::filesystem::path package =
      folder / (std::string(modelName) + ".mlpackage") / kPackageModelFile;
  std::error_code error;
  const bool compiledExists = std::filesystem::exists(compiled, error);
  const bool packageExists = std::filesystem::exists(package, error);
  return packageExists && !compiledExists ? package : compiled;
}

std::filesystem::path findModelURL(const std::filesystem::path& folder, std::string_view modelName,
                                   bool searchSubfolders) {
  if (!searchSubfolders) return modelURL(folder, modelName);
  const std::filesystem::path compiled = compiledModelPath(folder, modelName);
  std::error_code error;
  if (std::filesystem::exists(compiled, error)) return compiled;
  const std::string bundleName = compiled.filename().string();
  std::filesystem::recursive_directory_iterator entries(folder, error);
  if (error) return compiled;
  for (const std::filesystem::recursive_directory_iterator end; entries != end;
       entries.increment(error)) {
    if (error) break;
    if (entries->path().filename() == bundleName) return entries->path();
  }
  return compiled;
}

std::optional<std::filesystem::path> firstModelURL(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return std::nullopt;
  std::optional<std::filesystem::path> firstPackage;
  for (const std::filesystem::directory_iterator end; entries != end; entries.increment(error)) {
    if (error) break;
    const std::filesystem::path& path = entries->path();
    if (path.extension() == ".mlmodelc") return path;
    if (path.extension() == ".mlpackage" && !firstPackage) firstPackage = path / kPackageModelFile;
  }
  return firstPackage;
}

std::optional<std::int64_t> inputDimension(const std::shared_ptr<platform::ml::MLModel>& model,
                                           std::string_view featureName, std::int64_t position) {
  if (!model) return std::nullopt;
  return declaredDimension(model->modelDescription().input(featureName), position);
}

std::optional<std::int64_t> outputDimension(const std::shared_ptr<platform::ml::MLModel>& model,
                                            std::string_view featureName, std::int64_t position) {
  if (!model) return std::nullopt;
  return declaredDimension(model->modelDescription().output(featureName), position);
}

}  // namespace ferrowind::ModelUtilities
