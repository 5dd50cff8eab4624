#include "engine/tts/inflect/inflect_model_store.h"

#include <exception>

#include "engine/models/model_names.h"
#include "engine/tts/inflect/inflect_constants.h"
#include "engine/tts/inflect/inflect_error.h"
#include "engine/tts/inflect/inflect_resource_downloader.h"
#include "platform/ml/ml_model.h"
#include "platform/text/number_text.h"

namespace corvane {

namespace fs = std::filesystem;

InflectModelStore::InflectModelStore(InflectVariant variant, std::optional<fs::path> directory,
                                     platform::ml::MLComputeUnits computeUnits)
    : variant_(variant), directory_(std::move(directory)), computeUnits_(computeUnits) {}

void InflectModelStore::loadIfNeeded(const ProgressHandler& progressHandler,
                                     const TransferContext& context) {
  const std::lock_guard lock(mutex_);
  if (encoderModel_) return;
  const fs::path folder =
      InflectResourceDownloader::ensureModels(variant_, directory_, progressHandler, context);
  repoDirectory_ = folder;
  encoderModel_ = loadModel(folder, std::string(ModelNames::Inflect::encoderFile));
  logger_.info("Inflect " + std::string(rawValue(variant_)) + " encoder loaded from " +
               folder.string());
}

std::shared_ptr<platform::ml::MLModel> InflectModelStore::encoderModel() const {
  const std::lock_guard lock(mutex_);
  return encoderModel_;
}

std::shared_ptr<platform::ml::MLModel> InflectModelStore::encoder() const {
  auto model = encoderModel();
  if (!model) throw InflectError::notInitialized();
  return model;
}

InflectModelStore::Bucket InflectModelStore::synthesizer(std::int64_t frames) {
  int bucket = 0;
  for (const int length : InflectConstants::frameBuckets) {
    if (length >= frames) {
      bucket = length;
      break;
    }
  }
  if (bucket == 0) throw InflectError::durationOverflow(frames, InflectConstants::maxFrames);
  const std::lock_guard lock(mutex_);
  if (const auto cached = bucketModels_.find(bucket); cached != bucketModels_.end()) {
    return {cached->second, bucket};
  }
  if (!repoDirectory_) throw InflectError::notInitialized();
  auto model = loadModel(*repoDirectory_, ModelNames::Inflect::synthesizerFile(bucket));
  bucketModels_[bucket] = model;
  logger_.info("Inflect " + std::string(rawValue(variant_)) + " synthesizer bucket f" +
               platform::text::integerText(bucket) + " loaded");
  return {std::move(model), bucket};
}

void InflectModelStore::unload() {
  const std::lock_guard lock(mutex_);
  encoderModel_.reset();
  bucketModels_.clear();
}

std::shared_ptr<platform::ml::MLModel> InflectModelStore::loadModel(const fs::path& folder,
                                                                    const std::string& name) const {
  const fs::path url = folder / name;
  if (!fs::exists(fs::symlink_status(url))) throw InflectError::modelFileNotFound(name);
  platform::ml::MLModelConfiguration configuration;
  configuration.computeUnits = computeUnits_;
  try {
    return platform::ml::MLModel::load(url, configuration);
  } catch (const std::exception& error) {
    throw InflectError::corruptedModel(name, error.what());
  }
}

}  // namespace corvane
