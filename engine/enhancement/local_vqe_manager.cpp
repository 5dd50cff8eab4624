#include "engine/enhancement/local_vqe_manager.h"

#include <array>
#include <charconv>
#include <chrono>
#include <string>
#include <utility>

#include "engine/enhancement/local_vqe_error.h"
#include "engine/foundation/audio_converter.h"
#include "engine/foundation/ml_model_configuration_utils.h"
#include "engine/models/download_config.h"
#include "engine/models/model_load_fallback.h"
#include "engine/models/model_names.h"
#include "engine/models/repo.h"
#include "platform/ml/ml_model.h"

namespace corvane {
namespace {

std::string localVqeSeconds(double seconds) {
  std::array<char, 64> text{};
  const auto result =
      std::to_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed, 2);
  return std::string(text.data(), result.ptr);
}

}  // namespace

LocalVqeManager::LocalVqeManager(LocalVqeConfig config,
                                 std::shared_ptr<const platform::ml::MLModel> model)
    : logger_("LocalVqeManager"), config_(config), model_(std::move(model)) {}

std::unique_ptr<LocalVqeManager> LocalVqeManager::download(
    LocalVqeConfig config, const ProgressHandler& progressHandler,
    const std::optional<std::filesystem::path>& modelsFolder, std::stop_token stop) {
  const auto start = std::chrono::steady_clock::now();
  const std::string file = ModelNames::LocalVQE::compiledModelFile(config.variant, config.chunk);
  const std::string tag = ModelNames::LocalVQE::variantTag(config.variant, config.chunk);
  TransferContext context;
  context.stop = std::move(stop);
  const DownloadUtils::LoadedModels loaded = ModelHub::loadModels(
      Repo::localVqe, {file}, modelsFolder.value_or(MLModelConfigurationUtils::modelsDirectory()),
      config.computeUnits, tag, DownloadConfig::defaultConfig(), progressHandler, context);
  const auto model = loaded.find(file);
  if (model == loaded.end() || !model->second) {
    throw LocalVqeError::modelLoadingFailed(file + " missing after download");
  }
  auto manager = std::make_unique<LocalVqeManager>(config, model->second);
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  manager->logger_.info("LocalVQE " + std::string(rawValue(config.variant)) + "/" +
                        std::string(rawValue(config.chunk)) + " loaded in " +
                        localVqeSeconds(elapsed) + "s");
  return manager;
}

std::unique_ptr<LocalVqeManager> LocalVqeManager::fromDirectory(
    LocalVqeConfig config, const std::filesystem::path& modelDirectory) {
  const std::filesystem::path url =
      modelDirectory / ModelNames::LocalVQE::compiledModelFile(config.variant, config.chunk);
  platform::ml::MLModelConfiguration settings;
  settings.computeUnits = config.computeUnits;
  std::shared_ptr<platform::ml::MLModel> model;
  try {
    model = platform::ml::MLModel::load(url, settings);
  } catch (const std::exception& error) {
    throw LocalVqeError::modelLoadingFailed(url.string() + ": " + error.what());
  }
  return std::make_unique<LocalVqeManager>(config, std::move(model));
}

std::unique_ptr<LocalVqeStream> LocalVqeManager::makeStream() const {
  if (!model_) throw LocalVqeError::notInitialized();
  return std::make_unique<LocalVqeStream>(model_, samplesPerCall(config_.chunk));
}

std::vector<float> LocalVqeManager::process(std::span<const float> mic,
                                            std::span<const float> reference,
                                            std::stop_token stop) const {
  if (!model_) throw LocalVqeError::notInitialized();
  const std::unique_ptr<LocalVqeStream> stream = makeStream();
  std::vector<float> enhanced = stream->enhance(mic, reference, stop);
  const std::vector<float> rest = stream->flush(stop);
  enhanced.insert(enhanced.end(), rest.begin(), rest.end());
  return enhanced;
}

std::vector<float> LocalVqeManager::process(std::span<const float> mic,
                                            std::stop_token stop) const {
  const std::vector<float> silence(mic.size(), 0.0f);
  return process(mic, silence, std::move(stop));
}

std::vector<float> LocalVqeManager::process(
    const std::filesystem::path& micUrl, const std::optional<std::filesystem::path>& referenceUrl,
    std::stop_token stop) const {
  const AudioConverter converter(static_cast<double>(sampleRate));
  const std::vector<float> mic = converter.resampleAudioFile(micUrl);
  std::vector<float> reference;
  if (referenceUrl) reference = converter.resampleAudioFile(*referenceUrl);
  reference.resize(mic.size(), 0.0f);
  return process(mic, reference, std::move(stop));
}

}  // namespace corvane
