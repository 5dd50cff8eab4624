#include "engine/asr/offline/forms/cua_s1_forms_manager.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <system_error>

#include "engine/asr/offline/forms/cua_s1_forms_error.h"
#include "engine/asr/offline/forms/cua_s1_forms_package.h"
#include "engine/foundation/ml_model_configuration_utils.h"
#include "engine/models/download_config.h"
#include "engine/models/model_load_fallback.h"
#include "engine/models/model_names.h"
#include "engine/models/repo.h"
#include "platform/error/error.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

constexpr int formsContext = CuaS1FormsManager::maxContextTokens;
constexpr int formsOptionWidth = CuaS1FormsManager::maxOptionTokens;
constexpr int formsRows = CuaS1FormsManager::maxOptions;

bool hasFormsShape(const platform::ml::MLFeatureDescription* feature, MLMultiArrayDataType type,
                   const std::vector<std::int64_t>& shape) {
  return feature && feature->multiArrayConstraint &&
         feature->multiArrayConstraint->dataType == type &&
         feature->multiArrayConstraint->shape == shape;
}

void checkFormsModel(const platform::ml::MLModel& model) {
  const auto& description = model.modelDescription();
  std::vector<std::string> names;
  for (const auto& input : description.inputDescriptions) names.push_back(input.name);
  std::sort(names.begin(), names.end());
  if (names != std::vector<std::string>{"context_ids", "option_ids", "option_mask"}) {
    throw CuaS1FormsError::invalidModel("Unexpected input names");
  }
  const std::pair<const char*, std::vector<std::int64_t>> inputs[] = {
      {"context_ids", {1, formsContext}},
      {"option_ids", {1, formsRows, formsOptionWidth}},
      {"option_mask", {1, formsRows}}};
  for (const auto& [name, shape] : inputs) {
    if (!hasFormsShape(description.input(name), MLMultiArrayDataType::int32, shape)) {
      throw CuaS1FormsError::invalidModel(std::string("Unexpected shape or type for ") + name);
    }
  }
  for (const char* name : {"logits", "probabilities"}) {
    if (!hasFormsShape(description.output(name), MLMultiArrayDataType::float32, {1, formsRows})) {
      throw CuaS1FormsError::invalidModel(std::string("Unexpected shape or type for ") + name);
    }
  }
}

// Writes the ids of the first `width` bytes of `text` at `out`; true when it had more.
bool writeFormsIds(std::string_view text, int width, std::int32_t* out) {
  const std::size_t used = std::min<std::size_t>(text.size(), static_cast<std::size_t>(width));
  for (std::size_t i = 0; i < used; ++i) {
    out[i] = static_cast<std::int32_t>(static_cast<unsigned char>(text[i])) + 1;
  }
  return text.size() > static_cast<std::size_t>(width);
}

// A path, or a "file://" URL; none for a URL of another scheme.
std::optional<fs::path> formsLocalPath(std::string_view url) {
  constexpr std::string_view fileScheme = "file://";
  if (url.starts_with(fileScheme)) return fs::path(url.substr(fileScheme.size()));
  const std::size_t colon = url.find(':');
  const std::size_t slash = url.find('/');
  if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) {
    return std::nullopt;
  }
  if (url.empty()) return std::nullopt;
  return fs::path(url);
}

}  // namespace

CuaS1FormsManager::CuaS1FormsManager(std::shared_ptr<platform::ml::MLModel> model) {
  checkFormsModel(*model);
  model_ = std::move(model);
}

fs::path CuaS1FormsManager::defaultModelsDirectory() {
  return MLModelConfigurationUtils::modelsDirectory();
}

std::unique_ptr<CuaS1FormsManager> CuaS1FormsManager::downloadAndLoad(
    const std::optional<fs::path>& directory, platform::ml::MLComputeUnits computeUnits,
    const ProgressHandler& progress) {
  const std::string name(ModelNames::CuaS1Forms::modelFile);
  const DownloadUtils::LoadedModels loaded = DownloadUtils::loadModels(
      Repo::cuaS1Forms, {name}, directory.value_or(defaultModelsDirectory()), computeUnits,
      std::nullopt, DownloadConfig::defaultConfig(), progress);
  const auto found = loaded.find(name);
  if (found == loaded.end() || !found->second) {
    throw CuaS1FormsError::invalidModel("Downloaded model is missing " + name);
  }
  return std::make_unique<CuaS1FormsManager>(found->second);
}

std::unique_ptr<CuaS1FormsManager> CuaS1FormsManager::load(
    std::string_view localUrl, platform::ml::MLComputeUnits computeUnits) {
  const std::optional<fs::path> path = formsLocalPath(localUrl);
  if (!path) throw CuaS1FormsError::invalidModel("A local file URL is required");
  const std::string extension = path->extension().string();
  platform::ml::MLModelConfiguration configuration;
  configuration.computeUnits = computeUnits;
  if (extension == ".mlmodelc") {
    return std::make_unique<CuaS1FormsManager>(platform::ml::MLModel::load(*path, configuration));
  }
  if (extension != ".mlpackage") {
    throw CuaS1FormsError::invalidModel("Expected a .mlpackage or .mlmodelc URL");
  }
  const CuaS1FormsPackage package = CuaS1FormsPackage::prepare(*path);
  fs::path compiled;
  try {
    compiled = platform::ml::MLModel::compileModel(package.url);
  } catch (...) {
    package.removeTemporaryDirectory();
    throw;
  }
  package.removeTemporaryDirectory();
  // The compiler's folder is private to this load; nothing of it is kept.
  struct RemoveCompiledFolder {
    fs::path folder;
    ~RemoveCompiledFolder() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  } cleanup{compiled.parent_path()};
  return std::make_unique<CuaS1FormsManager>(platform::ml::MLModel::load(compiled, configuration));
}

CuaS1FormsInputs CuaS1FormsManager::encodeInputs(std::string_view context,
                                                 const std::vector<std::string>& options) {
  if (context.empty()) throw CuaS1FormsError::emptyContext();
  const int count = static_cast<int>(std::min<std::size_t>(options.size(), 1 << 30));
  if (count < 2 || count > formsRows) throw CuaS1FormsError::invalidOptionCount(count);
  CuaS1FormsInputs inputs;
  inputs.contextIds.assign(formsContext, 0);
  inputs.optionIds.assign(static_cast<std::size_t>(formsRows) * formsOptionWidth, 0);
  inputs.optionMask.assign(formsRows, 0);
  inputs.contextWasTruncated = writeFormsIds(context, formsContext, inputs.contextIds.data());
  for (int k = 0; k < count; ++k) {
    const std::string& option = options[static_cast<std::size_t>(k)];
    if (option.empty()) throw CuaS1FormsError::emptyOption(k);
    if (writeFormsIds(
            option, formsOptionWidth,
            inputs.optionIds.data() + static_cast<std::ptrdiff_t>(k) * formsOptionWidth)) {
      inputs.truncatedOptionIndices.push_back(k);
    }
    inputs.optionMask[static_cast<std::size_t>(k)] = 1;
  }
  return inputs;
}

std::shared_ptr<MLMultiArray> CuaS1FormsManager::makeInt32Array(
    const std::vector<std::int32_t>& values, std::vector<std::int64_t> shape) {
  auto array = MLMultiArray::create(std::move(shape), MLMultiArrayDataType::int32);
  if (array->count() != static_cast<std::int64_t>(values.size())) {
    throw CuaS1FormsError::invalidModel("Input values do not fill their array");
  }
  std::copy(values.begin(), values.end(), array->data<std::int32_t>());
  return array;
}

std::vector<float> CuaS1FormsManager::readScores(const std::string& name,
                                                 const platform::ml::MLFeatureProvider& output) {
  const auto value = output.featureValue(name);
  const auto array = value ? value->multiArrayValue() : nullptr;
  if (!array || array->shape() != std::vector<std::int64_t>{1, formsRows} ||
      array->dataType() != MLMultiArrayDataType::float32) {
    throw CuaS1FormsError::invalidOutput(name + " must be float32 [1, 32]");
  }
  std::vector<float> scores(formsRows);
  for (int i = 0; i < formsRows; ++i) {
    scores[static_cast<std::size_t>(i)] = array->data<float>()[array->memoryOffset(i)];
  }
  return scores;
}

CuaS1FormsScores CuaS1FormsManager::scoreOptions(const std::vector<float>& logits,
                                                 const std::vector<float>& probabilities,
                                                 int optionCount) {
  if (optionCount < 2 || optionCount > formsRows || logits.size() != formsRows ||
      probabilities.size() != formsRows) {
    throw CuaS1FormsError::invalidOutput("Unexpected output size");
  }
  const auto finite = [](float value) { return std::isfinite(value); };
  if (!std::all_of(logits.begin(), logits.end(), finite) ||
      !std::all_of(probabilities.begin(), probabilities.end(), finite)) {
    throw CuaS1FormsError::invalidOutput("Model outputs contain a nonfinite value");
  }
  if (!std::all_of(probabilities.begin(), probabilities.end(),
                   [](float p) { return p >= 0.0f && p <= 1.0f; })) {
    throw CuaS1FormsError::invalidOutput("Probabilities must be between zero and one");
  }
  if (!std::all_of(probabilities.begin() + optionCount, probabilities.end(),
                   [](float p) { return p == 0.0f; })) {
    throw CuaS1FormsError::invalidOutput("Padded options received probability mass");
  }
  CuaS1FormsScores scores;
  scores.logits.assign(logits.begin(), logits.begin() + optionCount);
  scores.rawProbabilities.assign(probabilities.begin(), probabilities.begin() + optionCount);
  const double largest = *std::max_element(scores.logits.begin(), scores.logits.end());
  std::vector<double> exponentials;
  double sum = 0.0;
  for (const float logit : scores.logits) {
    exponentials.push_back(std::exp(static_cast<double>(logit) - largest));
    sum += exponentials.back();
  }
  for (const double e : exponentials) scores.probabilities.push_back(static_cast<float>(e / sum));
  for (int i = 1; i < optionCount; ++i) {
    if (scores.probabilities[static_cast<std::size_t>(i)] >
        scores.probabilities[static_cast<std::size_t>(scores.selectedIndex)]) {
      scores.selectedIndex = i;
    }
  }
  return scores;
}

CuaS1FormsResult CuaS1FormsManager::classify(std::string_view context,
                                             const std::vector<std::string>& options,
                                             std::stop_token stop) {
  const std::lock_guard lock(mutex_);
  if (stop.stop_requested()) throw platform::CancellationError();
  const CuaS1FormsInputs inputs = encodeInputs(context, options);
  const auto output = model_->prediction(platform::ml::MLDictionaryFeatureProvider(
      std::map<std::string, std::shared_ptr<MLMultiArray>>{
          {"context_ids", makeInt32Array(inputs.contextIds, {1, formsContext})},
          {"option_ids", makeInt32Array(inputs.optionIds, {1, formsRows, formsOptionWidth})},
          {"option_mask", makeInt32Array(inputs.optionMask, {1, formsRows})}}));
  const std::vector<float> logits = readScores("logits", *output);
  const std::vector<float> probabilities = readScores("probabilities", *output);
  const CuaS1FormsScores scores =
      scoreOptions(logits, probabilities, static_cast<int>(options.size()));
  CuaS1FormsResult result;
  result.selectedIndex = scores.selectedIndex;
  result.selectedOption = options[static_cast<std::size_t>(scores.selectedIndex)];
  result.probabilities = scores.probabilities;
  result.rawProbabilities = scores.rawProbabilities;
  result.logits = scores.logits;
  result.contextWasTruncated = inputs.contextWasTruncated;
  result.truncatedOptionIndices = inputs.truncatedOptionIndices;
  return result;
}

}  // namespace corvane
