#include "engine/tts/styletts2/styletts2_model_store.h"

#include <algorithm>
#include <charconv>
#include <chrono>

#include "engine/models/model_names.h"
#include "engine/tts/styletts2/styletts2_constants.h"
#include "engine/tts/styletts2/styletts2_error.h"
#include "engine/tts/styletts2/styletts2_resource_downloader.h"
#include "platform/ml/ml_model.h"
#include "platform/text/number_text.h"

namespace corvane {

namespace {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using platform::ml::MLModel;
namespace names = ModelNames::StyleTTS2;

struct DefaultModel {
  std::string_view file;
  MLComputeUnits units;
};

// In load order, with the units each model runs best on.
constexpr std::array<DefaultModel, 8> defaultModels{{
    {names::textEncoderFile, MLComputeUnits::cpuOnly},
    {names::bertFile, MLComputeUnits::all},
    {names::refEncoderFile, MLComputeUnits::cpuAndGPU},
    {names::diffusionSamplerFile, MLComputeUnits::all},
    {names::durationPredictorFile, MLComputeUnits::cpuOnly},
    {names::f0nHarSourceFile, MLComputeUnits::cpuOnly},
    {names::decoderPreFile, MLComputeUnits::cpuAndNeuralEngine},
    {names::decoderUpsampleFile, MLComputeUnits::cpuOnly},
}};

}  // namespace

StyleTTS2ModelStore::StyleTTS2ModelStore(std::optional<fs::path> directory,
                                         MLComputeUnits computeUnits)
    : directory_(std::move(directory)), computeUnits_(computeUnits) {}

MLComputeUnits StyleTTS2ModelStore::unitsFor(MLComputeUnits preferred) const {
  return computeUnits_ == MLComputeUnits::cpuOnly ? MLComputeUnits::cpuOnly : preferred;
}

std::shared_ptr<MLModel> StyleTTS2ModelStore::loadModel(const fs::path& folder,
                                                        const std::string& name,
                                                        MLComputeUnits units) const {
  const fs::path url = folder / name;
  if (!fs::exists(url)) throw StyleTTS2Error::modelFileNotFound(name);
  platform::ml::MLModelConfiguration configuration;
  configuration.computeUnits = units;
  std::shared_ptr<MLModel> model;
  try {
    model = MLModel::load(url, configuration);
  } catch (const std::exception& error) {
    throw StyleTTS2Error::corruptedModel(name, error.what());
  }
  logger_.info("Loaded " + name);
  return model;
}

void StyleTTS2ModelStore::loadIfNeeded() {
  const std::lock_guard lock(mutex_);
  if (models_[0]) return;
  const fs::path folder = StyleTTS2ResourceDownloader::ensureModels(directory_);
  repoDirectory_ = folder;
  logger_.info("Loading StyleTTS2 CoreML models from " + folder.string() + "…");
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t index = 0; index < defaultModels.size(); ++index) {
    models_[index] = loadModel(folder, std::string(defaultModels[index].file),
                               unitsFor(defaultModels[index].units));
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  logger_.info("StyleTTS2 default models loaded in " +
               platform::text::fixedPointText(elapsed.count(), 2) + "s");
}

std::shared_ptr<MLModel> StyleTTS2ModelStore::model(Role role) const {
  const std::lock_guard lock(mutex_);
  const auto& model = models_[static_cast<std::size_t>(role)];
  if (!model) throw StyleTTS2Error::notInitialized();
  return model;
}

void StyleTTS2ModelStore::validateTokenCount(std::int64_t tokenCount) {
  if (tokenCount > StyleTTS2Constants::tokenBuckets.back()) {
    throw StyleTTS2Error::noBucketAvailable(tokenCount);
  }
}

std::shared_ptr<MLModel> StyleTTS2ModelStore::bucketModel(
    std::int64_t tokenCount, Role defaultRole,
    std::map<std::int64_t, std::shared_ptr<MLModel>>& table, const std::string& filePrefix) {
  const std::lock_guard lock(mutex_);
  if (tokenCount <= StyleTTS2Constants::defaultTokenLength) {
    const auto& model = models_[static_cast<std::size_t>(defaultRole)];
    if (!model) throw StyleTTS2Error::notInitialized();
    return model;
  }
  const auto& buckets = StyleTTS2Constants::tokenBuckets;
  const auto bucket = std::find_if(buckets.begin(), buckets.end(),
                                   [&](int length) { return length >= tokenCount; });
  if (bucket == buckets.end()) throw StyleTTS2Error::noBucketAvailable(tokenCount);
  if (const auto loaded = table.find(*bucket); loaded != table.end()) return loaded->second;
  if (!repoDirectory_) throw StyleTTS2Error::notInitialized();
  StyleTTS2ResourceDownloader::ensureBucket(*bucket, *repoDirectory_);
  auto model =
      loadModel(*repoDirectory_, filePrefix + platform::text::integerText(*bucket) + ".mlmodelc",
                unitsFor(MLComputeUnits::all));
  table[*bucket] = model;
  return model;
}

std::shared_ptr<MLModel> StyleTTS2ModelStore::bertModel(std::int64_t tokenCount) {
  return bucketModel(tokenCount, Role::bert, bucketBertModels_, std::string(names::bert) + "_t");
}

std::shared_ptr<MLModel> StyleTTS2ModelStore::samplerModel(std::int64_t tokenCount) {
  return bucketModel(tokenCount, Role::fusedDiffusionSampler, bucketSamplerModels_,
                     std::string(names::diffusionSampler) + "_t");
}

fs::path StyleTTS2ModelStore::repositoryDirectory() const {
  const std::lock_guard lock(mutex_);
  if (!repoDirectory_) throw StyleTTS2Error::notInitialized();
  return *repoDirectory_;
}

void StyleTTS2ModelStore::unload() {
  const std::lock_guard lock(mutex_);
  for (auto& model : models_) model.reset();
  bucketBertModels_.clear();
  bucketSamplerModels_.clear();
}

}  // namespace corvane
