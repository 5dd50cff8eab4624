#include "engine/tts/supertonic3/supertonic3_model_store.h"

#include <algorithm>
#include <charconv>
#include <chrono>

#include "engine/models/model_names.h"
#include "engine/tts/supertonic3/supertonic3_error.h"
#include "engine/tts/supertonic3/supertonic3_resource_downloader.h"
#include "platform/files/read_file.h"
#include "platform/ml/ml_model.h"
#include "platform/text/number_text.h"

namespace corvane {

namespace {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using platform::ml::MLModel;
using platform::ml::MLModelConfiguration;

MLModelConfiguration configurationWith(MLComputeUnits units) {
  MLModelConfiguration configuration;
  configuration.computeUnits = units;
  return configuration;
}

std::string twoDecimals(double seconds) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 2);
  return {text, result.ptr};
}

}  // namespace

Supertonic3ModelStore::Supertonic3ModelStore(std::optional<fs::path> directory,
                                             MLComputeUnits computeUnits,
                                             Supertonic3VectorEstimator vectorEstimatorOption)
    : directory_(std::move(directory)),
      computeUnits_(computeUnits),
      vectorEstimatorOption_(vectorEstimatorOption),
      config_(Supertonic3Config::defaults()) {}

MLComputeUnits Supertonic3ModelStore::vectorEstimatorUnits(MLComputeUnits preferred) const {
  return computeUnits_ == MLComputeUnits::cpuOnly ? MLComputeUnits::cpuOnly : preferred;
}

void Supertonic3ModelStore::readConfig(const fs::path& folder) {
  const fs::path file = folder / std::string(ModelNames::Supertonic3::configFile);
  if (!fs::exists(file)) return;
  try {
    std::error_code readError;
    const std::optional<std::string> bytes = platform::files::readWholeFile(file, readError);
    if (!bytes) throw fs::filesystem_error("tts.json could not be read", file, readError);
    config_ = Supertonic3Config::decode(*bytes);
  } catch (const std::exception& error) {
    logger_.warning(std::string("Failed to decode tts.json (") + error.what() +
                    "); using compile-time defaults");
  }
}

void Supertonic3ModelStore::loadIfNeeded() {
  const std::lock_guard lock(mutex_);
  if (textEncoderModel_) return;
  const fs::path folder = Supertonic3ResourceDownloader::ensureAssets(
      directory_, vectorEstimatorOption_.variantIdentifier());
  repoDirectory_ = folder;
  readConfig(folder);
  logger_.info("Loading Supertonic-3 CoreML models from " + folder.string() + "…");
  const auto start = std::chrono::steady_clock::now();
  const MLModelConfiguration shared = configurationWith(computeUnits_);
  textEncoderModel_ =
      loadModel(folder, std::string(ModelNames::Supertonic3::textEncoderFile), shared);
  durationPredictorModel_ =
      loadModel(folder, std::string(ModelNames::Supertonic3::durationPredictorFile), shared);
  vocoderModel_ = loadModel(folder, std::string(ModelNames::Supertonic3::vocoderFile), shared);
  switch (vectorEstimatorOption_.kind()) {
    case Supertonic3VectorEstimator::Kind::dynamic: {
      const std::string quantization(
          Supertonic3Quantizations::rawValue(*vectorEstimatorOption_.quantization()));
      vectorEstimatorModel_ = loadModel(
          folder, ModelNames::Supertonic3::vectorEstimatorFile(quantization, std::nullopt),
          configurationWith(vectorEstimatorUnits(MLComputeUnits::cpuAndGPU)));
      break;
    }
    case Supertonic3VectorEstimator::Kind::fp16Dynamic:
      vectorEstimatorModel_ =
          loadModel(folder, std::string(ModelNames::Supertonic3::defaultVectorEstimatorFile),
                    configurationWith(computeUnits_));
      break;
    case Supertonic3VectorEstimator::Kind::aneBucketed:
      // Each bucket loads when a latent first needs it.
      break;
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  logger_.info("Supertonic-3 models loaded in " + twoDecimals(elapsed.count()) + "s");
}

std::shared_ptr<MLModel> Supertonic3ModelStore::loadModel(
    const fs::path& folder, const std::string& name,
    const MLModelConfiguration& configuration) const {
  const fs::path url = folder / name;
  if (!fs::exists(url)) throw Supertonic3Error::modelFileNotFound(name);
  std::shared_ptr<MLModel> model;
  try {
    model = MLModel::load(url, configuration);
  } catch (const std::exception& error) {
    throw Supertonic3Error::corruptedModel(name, error.what());
  }
  logger_.info("Loaded " + name);
  return model;
}

std::shared_ptr<MLModel> Supertonic3ModelStore::textEncoder() const {
  const std::lock_guard lock(mutex_);
  if (!textEncoderModel_) throw Supertonic3Error::notInitialized();
  return textEncoderModel_;
}

std::shared_ptr<MLModel> Supertonic3ModelStore::durationPredictor() const {
  const std::lock_guard lock(mutex_);
  if (!durationPredictorModel_) throw Supertonic3Error::notInitialized();
  return durationPredictorModel_;
}

std::shared_ptr<MLModel> Supertonic3ModelStore::vocoder() const {
  const std::lock_guard lock(mutex_);
  if (!vocoderModel_) throw Supertonic3Error::notInitialized();
  return vocoderModel_;
}

Supertonic3ModelStore::VectorEstimatorModel Supertonic3ModelStore::vectorEstimator(
    std::int64_t latentLength) {
  const std::lock_guard lock(mutex_);
  if (vectorEstimatorOption_.kind() != Supertonic3VectorEstimator::Kind::aneBucketed) {
    if (!vectorEstimatorModel_) throw Supertonic3Error::notInitialized();
    return {vectorEstimatorModel_, latentLength};
  }
  const auto buckets = ModelNames::Supertonic3::aneLengths();
  const auto bucket = std::find_if(buckets.begin(), buckets.end(),
                                   [&](int length) { return length >= latentLength; });
  if (bucket == buckets.end()) {
    throw Supertonic3Error::inferenceFailed(
        "vector_estimator", "latent length " + platform::text::integerText(latentLength) +
                                " exceeds largest ANE bucket " +
                                platform::text::integerText(buckets.back()) +
                                "; use a dynamic VectorEstimator");
  }
  if (const auto loaded = bucketModels_.find(*bucket); loaded != bucketModels_.end()) {
    return {loaded->second, *bucket};
  }
  if (!repoDirectory_) throw Supertonic3Error::notInitialized();
  const std::string quantization(
      Supertonic3Quantizations::rawValue(*vectorEstimatorOption_.quantization()));
  auto model = loadModel(
      *repoDirectory_, ModelNames::Supertonic3::vectorEstimatorFile(quantization, *bucket),
      configurationWith(vectorEstimatorUnits(MLComputeUnits::cpuAndNeuralEngine)));
  bucketModels_[*bucket] = model;
  return {std::move(model), *bucket};
}

fs::path Supertonic3ModelStore::repositoryDirectory() const {
  const std::lock_guard lock(mutex_);
  if (!repoDirectory_) throw Supertonic3Error::notInitialized();
  return *repoDirectory_;
}

fs::path Supertonic3ModelStore::unicodeIndexerURL() const {
  return repositoryDirectory() / std::string(ModelNames::Supertonic3::unicodeIndexerFile);
}

Supertonic3Config Supertonic3ModelStore::config() const {
  const std::lock_guard lock(mutex_);
  return config_;
}

void Supertonic3ModelStore::unload() {
  const std::lock_guard lock(mutex_);
  textEncoderModel_.reset();
  durationPredictorModel_.reset();
  vectorEstimatorModel_.reset();
  bucketModels_.clear();
  vocoderModel_.reset();
}

}  // namespace corvane
