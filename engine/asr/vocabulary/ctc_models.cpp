#include "engine/asr/vocabulary/ctc_models.h"

#include <array>
#include <charconv>
#include <fstream>
#include <sstream>

#include "engine/asr/parakeet/asr_models_error.h"
#include "engine/foundation/app_logger.h"
#include "engine/foundation/ml_model_configuration_utils.h"
#include "engine/foundation/system_info.h"
#include "engine/models/download_config.h"
#include "engine/models/hub_log.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_cache.h"
#include "engine/models/model_load_fallback.h"
#include "engine/models/model_load_flow.h"
#include "engine/models/model_names.h"
#include "engine/models/retry_policy.h"
#include "platform/json/json.h"
#include "platform/ml/ml_compute_units.h"
#include "platform/ml/ml_model.h"
#include "platform/text/number_text.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;

constexpr std::array<CtcModelVariant, 2> ctcVariants = {CtcModelVariant::ctc110m,
                                                        CtcModelVariant::ctc06b};
// Far above any real vocabulary file.
constexpr std::uintmax_t maxVocabularyFileBytes = 64u << 20;

const AppLogger& ctcModelsLogger() {
  static const AppLogger logger("CtcModels");
  return logger;
}

std::string describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& caught) {
    return caught.what();
  } catch (...) {
    return "unknown error";
  }
}

// One load of repository models with a second attempt after a first failure that a fresh
// download may cure.
DownloadUtils::LoadedModels guardedModelLoad(Repo repository, const fs::path& modelsRoot,
                                             const std::vector<std::string>& names) {
  const AppLogger& log = DownloadUtils::logger();
  SystemInfoReporter::shared().logOnce(log);
  const auto attempt = [&] {
    return DownloadUtils::loadModelsAttempt(repository, names, modelsRoot,
                                            MLComputeUnits::cpuAndNeuralEngine, std::nullopt,
                                            DownloadConfig::defaultConfig(), {});
  };
  try {
    return attempt();
  } catch (...) {
    const std::exception_ptr first = std::current_exception();
    const std::string description = describe(first);
    if (DownloadUtils::offlineMode()) {
      log.warning("Offline mode: load failed and re-download blocked. " + description);
      throw;
    }
    if (RetryPolicy::isCancellation(first)) {
      log.info("Load cancelled; preserving model cache. " + description);
      throw;
    }
    if (RetryPolicy::isRetryable(first)) {
      log.warning("Load failed with transient network error; preserving model cache for resume. " +
                  description);
      throw;
    }
    log.warning("First load failed: " + description);
    log.info("Deleting cache and re-downloading\u2026");
  }
  DownloadUtils::deleteCorruptedCache(modelsRoot / folderName(repository), modelsRoot);
  try {
    return attempt();
  } catch (...) {
    if (RetryPolicy::isCancellation(std::current_exception())) throw;
    std::set<std::string> required = ModelNames::requiredModelNames(repository, std::nullopt);
    required.insert(names.begin(), names.end());
    DownloadUtils::diagnoseLoadFailure(repository, modelsRoot, required);
    throw;
  }
}

std::string readVocabularyText(const fs::path& file) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(file, error);
  if (error) throw fs::filesystem_error("Cannot read vocab.json", file, error);
  if (size > maxVocabularyFileBytes) {
    throw fs::filesystem_error("vocab.json is too large", file,
                               std::make_error_code(std::errc::file_too_large));
  }
  std::ifstream stream(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << stream.rdbuf();
  if (!stream) {
    throw fs::filesystem_error("Cannot read vocab.json", file,
                               std::make_error_code(std::errc::io_error));
  }
  return std::move(bytes).str();
}

std::optional<int> decimalId(std::string_view key) {
  if (key.size() > 1 && key.front() == '+' && key[1] != '-' && key[1] != '+') key.remove_prefix(1);
  int id = 0;
  const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), id);
  if (key.empty() || error != std::errc() || end != key.data() + key.size()) return std::nullopt;
  return id;
}

// The vocabulary, or none when the document is not an object of strings.
std::optional<CtcVocabulary> readVocabulary(const fs::path& folder) {
  const fs::path file = folder / ModelNames::CTC::vocabularyFile;
  if (!fs::exists(file)) {
    throw AsrModelsError::modelNotFound(std::string(ModelNames::CTC::vocabularyFile), file);
  }
  const platform::json::JsonDocument document =
      platform::json::JsonDocument::parse(readVocabularyText(file));
  const platform::json::JsonValue root = document.root();
  std::optional<CtcVocabulary> vocabulary;
  if (root.isObject()) {
    vocabulary.emplace();
    for (const auto& [key, value] : root.members()) {
      const std::optional<std::string> piece = value.asString();
      if (!piece) {
        vocabulary.reset();
        break;
      }
      if (const std::optional<int> id = decimalId(key)) vocabulary->insert_or_assign(*id, *piece);
    }
  }
  ctcModelsLogger().info("Loaded CTC vocabulary with " +
                         std::to_string(vocabulary ? vocabulary->size() : 0) + " tokens from " +
                         file.string());
  return vocabulary;
}

// Without pieces the blank id would be 0 and every spotting meaningless.
CtcVocabulary requireVocabulary(const fs::path& folder) {
  std::optional<CtcVocabulary> vocabulary = readVocabulary(folder);
  if (!vocabulary || vocabulary->empty()) {
    throw AsrModelsError::loadingFailed("CTC vocab.json at " + folder.string() +
                                        " holds no token pieces");
  }
  return std::move(*vocabulary);
}

std::string_view computeUnitsName(MLComputeUnits units) {
  switch (static_cast<int>(units)) {
    case 0:
      return "cpuOnly";
    case 1:
      return "cpuAndGPU";
    case 2:
      return "all";
    case 3:
      return "cpuAndNeuralEngine";
    default:
      return "unknown";
  }
}

}  // namespace

std::span<const CtcModelVariant> allCtcModelVariants() { return ctcVariants; }

std::string_view rawValue(CtcModelVariant variant) {
  return variant == CtcModelVariant::ctc110m ? "ctc110m" : "ctc06b";
}

std::optional<CtcModelVariant> ctcModelVariantFromRawValue(std::string_view text) {
  for (CtcModelVariant variant : ctcVariants) {
    if (rawValue(variant) == text) return variant;
  }
  return std::nullopt;
}

std::string_view displayName(CtcModelVariant variant) {
  return variant == CtcModelVariant::ctc110m ? "Parakeet CTC 110M (hybrid)"
                                             : "Parakeet CTC 0.6B (pure)";
}

Repo repo(CtcModelVariant variant) {
  return variant == CtcModelVariant::ctc110m ? Repo::parakeetCtc110m : Repo::parakeetCtc06b;
}

std::shared_ptr<platform::ml::MLModel> loadMLModel(
    const fs::path& url, const platform::ml::MLModelConfiguration& configuration) {
  return platform::ml::MLModel::load(url, configuration);
}

fs::path CtcModels::defaultCacheDirectory(CtcModelVariant variant) {
  return MLModelConfigurationUtils::modelsDirectory(folderName(repo(variant)));
}

platform::ml::MLModelConfiguration CtcModels::defaultConfiguration() {
  return MLModelConfigurationUtils::defaultConfiguration(MLComputeUnits::cpuAndNeuralEngine);
}

bool CtcModels::modelsExist(const fs::path& folder) {
  for (const std::string& name : ModelNames::CTC::requiredModels()) {
    if (!fs::exists(folder / name)) return false;
  }
  return fs::exists(folder / ModelNames::CTC::vocabularyFile);
}

fs::path CtcModels::download(const std::optional<fs::path>& directory, CtcModelVariant variant,
                             bool force) {
  const fs::path target = directory.value_or(defaultCacheDirectory(variant));
  const std::string name(displayName(variant));
  ctcModelsLogger().info("Preparing CTC models (" + name + ") at: " + target.string());
  const fs::path modelsRoot = target.parent_path();
  const Repo repository = repo(variant);
  if (force) {
    // Only the repository's own folder goes: the caller's folder may hold anything else.
    const fs::path repositoryFolder = modelsRoot / folderName(repository);
    if (fs::exists(fs::symlink_status(repositoryFolder))) fs::remove_all(repositoryFolder);
  } else if (modelsExist(target)) {
    ctcModelsLogger().info("CTC models already present at: " + target.string());
    return target;
  }
  guardedModelLoad(repository, modelsRoot, {modelFileNames[0]});
  guardedModelLoad(repository, modelsRoot, {modelFileNames[1]});
  // The model loads fetch only the models; the vocabulary comes with the repository's files.
  const std::set<std::string> vocabulary = {std::string(ModelNames::CTC::vocabularyFile)};
  DownloadUtils::prepareAndLoad(repository, modelsRoot, vocabulary, std::nullopt,
                                DownloadConfig::defaultConfig(), {}, [] {});
  ctcModelsLogger().info("Successfully downloaded CTC models (" + name + ")");
  return target;
}

CtcModels CtcModels::load(const fs::path& directory, CtcModelVariant variant) {
  const std::string name(displayName(variant));
  ctcModelsLogger().info("Loading CTC models (" + name + ") from: " + directory.string());
  const fs::path modelsRoot = directory.parent_path();
  CtcModels models;
  models.configuration = defaultConfiguration();
  const DownloadUtils::LoadedModels loaded =
      guardedModelLoad(repo(variant), modelsRoot, modelFileNames);
  const auto mel = loaded.find(modelFileNames[0]);
  const auto encoder = loaded.find(modelFileNames[1]);
  if (mel == loaded.end() || encoder == loaded.end() || !mel->second || !encoder->second) {
    throw AsrModelsError::loadingFailed("Failed to load CTC MelSpectrogram or AudioEncoder models");
  }
  models.melSpectrogram = mel->second;
  models.encoder = encoder->second;
  models.vocabulary = requireVocabulary(directory);
  models.variant = variant;
  models.folder = directory;
  ctcModelsLogger().info("Successfully loaded CTC models (" + name + ") and vocabulary");
  return models;
}

CtcModels CtcModels::downloadAndLoad(const std::optional<fs::path>& directory,
                                     CtcModelVariant variant) {
  return load(download(directory, variant, false), variant);
}

CtcModels CtcModels::loadDirect(const fs::path& directory, CtcModelVariant variant) {
  const AppLogger& log = ctcModelsLogger();
  log.info("Loading CTC models directly from: " + directory.string());
  CtcModels models;
  models.configuration = defaultConfiguration();
  const auto loadOne = [&](std::string_view fileName, std::string_view shortName) {
    const fs::path url = directory / fileName;
    if (!fs::exists(url)) throw AsrModelsError::modelNotFound(std::string(shortName), url);
    try {
      auto model = loadMLModel(url, models.configuration);
      log.info("Loaded " + std::string(shortName) + " directly from: " + url.string());
      return model;
    } catch (const std::exception&) {
      log.info("Direct load failed, attempting compilation...");
    }
    return loadMLModel(platform::ml::MLModel::compileModel(url), models.configuration);
  };
  models.melSpectrogram =
      loadOne(ModelNames::CTC::melSpectrogramFile, ModelNames::CTC::melSpectrogram);
  models.encoder = loadOne(ModelNames::CTC::audioEncoderFile, ModelNames::CTC::audioEncoder);
  log.info("CTC models loaded with computeUnits: " +
           std::string(computeUnitsName(models.configuration.computeUnits)));
  models.vocabulary = requireVocabulary(directory);
  models.variant = variant;
  models.folder = directory;
  log.info("Successfully loaded CTC models directly (" +
           platform::text::integerText(models.vocabulary.size()) + " vocab tokens)");
  return models;
}

CtcVocabulary CtcModels::loadVocabulary(const fs::path& folder) {
  return readVocabulary(folder).value_or(CtcVocabulary{});
}

}  // namespace corvane
