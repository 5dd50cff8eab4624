#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/asr/nemotron/nemotron_multilingual_tokenizer.h"
#include "engine/asr/nemotron/streaming_nemotron_multilingual_asr_manager.h"
#include "engine/foundation/asr_error.h"
#include "engine/foundation/ml_model_configuration_utils.h"
#include "engine/models/asset_downloader.h"
#include "engine/models/file_set_download.h"
#include "engine/models/repo.h"
#include "platform/json/json.h"
#include "platform/ml/compiled_model_files.h"
#include "platform/ml/ml_model.h"
#include "platform/text/characters.h"
#include "platform/text/number_text.h"
#include "platform/text/text_case.h"

namespace corvane {

namespace {

namespace fs = std::filesystem;

// What the app checks before it calls a variant downloaded.
constexpr std::array<std::string_view, 6> multilingualVariantFiles{
    "metadata.json",    "tokenizer.json",   "preprocessor.mlmodelc",
    "encoder.mlmodelc", "decoder.mlmodelc", "joint.mlmodelc"};

void downloadMultilingualVariantFiles(const std::string& variantPath, const fs::path& repoFolder,
                                      const ProgressHandler& progress) {
  DownloadUtils::downloadFiles(
      Repo::nemotronMultilingual, variantPath, repoFolder, DownloadConfig::defaultConfig(),
      progress,
      [](const std::string& path) { return path.find(".mlpackage") != std::string::npos; });
}

// A signed 64-bit decimal key, optional sign, nothing else.
std::optional<std::int64_t> decimalTokenKey(std::string_view key) {
  if (key.empty()) return std::nullopt;
  std::string_view digits = key;
  bool negative = false;
  if (digits.front() == '+' || digits.front() == '-') {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || digits.front() == '+' || digits.front() == '-') return std::nullopt;
  std::int64_t value = 0;
  const std::string text = negative ? "-" + std::string(digits) : std::string(digits);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::shared_ptr<const platform::ml::MLModel> optionalModel(
    const fs::path& folder, std::string_view name,
    const platform::ml::MLModelConfiguration& configuration) {
  std::error_code ignored;
  if (!fs::exists(folder / (std::string(name) + ".mlmodelc"), ignored) &&
      !fs::exists(folder / (std::string(name) + ".mlpackage"), ignored)) {
    return nullptr;
  }
  return StreamingNemotronMultilingualAsrManager::loadModel(folder, name, configuration);
}

}  // namespace

std::string StreamingNemotronMultilingualAsrManager::variantName(std::string_view languageCode) {
  std::string lowered(languageCode);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const std::string_view prefix : {"en", "es", "fr", "it", "pt", "de"}) {
    if (lowered.starts_with(prefix)) return "latin";
  }
  return "multilingual";
}

std::vector<std::string> StreamingNemotronMultilingualAsrManager::missingVariantFiles(
    const fs::path& folder) {
  std::vector<std::string> missing;
  std::error_code ignored;
  for (const std::string_view name : multilingualVariantFiles) {
    const fs::path file = folder / std::string(name);
    const bool present =
        name.ends_with(".mlmodelc")
            ? fs::is_directory(file, ignored) && !platform::ml::missingCompiledModelFile(file)
            : fs::is_regular_file(file, ignored);
    if (!present) missing.emplace_back(name);
  }
  return missing;
}

bool StreamingNemotronMultilingualAsrManager::hasCorruptBlankEntry(const fs::path& tokenizerFile,
                                                                   const fs::path& metadataFile) {
  try {
    const NemotronMultilingualStreamingConfig config =
        NemotronMultilingualStreamingConfig::read(metadataFile);
    const auto document = platform::json::JsonDocument::parseFile(tokenizerFile.string());
    const platform::json::JsonValue root = document.root();
    if (!root.isObject()) return false;
    for (const auto& [key, value] : root.members()) {
      if (!value.isString()) return false;
    }
    for (const auto& [key, value] : root.members()) {
      if (value.asString() != "<blank>") continue;
      const auto id = decimalTokenKey(key);
      if (id && *id != config.blankIdx) return true;
    }
  } catch (const std::exception&) {
    return false;
  }
  return false;
}

fs::path StreamingNemotronMultilingualAsrManager::downloadVariant(
    std::string_view languageCode, std::int64_t chunkMs, const std::optional<fs::path>& modelsRoot,
    const ProgressHandler& progress) {
  const AppLogger logger("NemotronMultilingualStreaming");
  const std::string path =
      variantName(languageCode) + "/" + platform::text::integerText(chunkMs) + "ms";
  const fs::path base =
      modelsRoot ? *modelsRoot
                 : MLModelConfigurationUtils::applicationSupportFolder() / "Corvane" / "Models";
  const fs::path repoFolder = base / "nemotron-multilingual";
  const fs::path folder = repoFolder / path;
  // "metadata.json" alone is no proof: a folder missing a model stays broken unless fetched.
  if (const auto missing = missingVariantFiles(folder); !missing.empty()) {
    logger.info("Downloading multilingual variant " + path + " (.mlmodelc only)...");
    downloadMultilingualVariantFiles(path, repoFolder, progress);
    if (const auto stillMissing = missingVariantFiles(folder); !stillMissing.empty()) {
      throw ASRError::processingFailed("The multilingual variant " + path + " lacks " +
                                       stillMissing.front() + " after its download");
    }
    return folder;
  }
  const fs::path tokenizer = folder / "tokenizer.json";
  if (!hasCorruptBlankEntry(tokenizer, folder / "metadata.json")) {
    logger.info("Using cached multilingual variant at " + folder.string());
    return folder;
  }
  logger.warning("Cached tokenizer.json at " + tokenizer.string() +
                 " has a corrupt duplicate '<blank>' entry — re-downloading the fixed file");
  fs::path backup = tokenizer;
  backup += ".corrupt";
  std::error_code ignored;
  fs::remove(backup, ignored);
  fs::rename(tokenizer, backup);
  try {
    downloadMultilingualVariantFiles(path, repoFolder, progress);
  } catch (const std::exception& error) {
    fs::rename(backup, tokenizer, ignored);
    logger.warning(std::string("Could not re-download tokenizer.json (") + error.what() +
                   "); keeping the cached copy");
    return folder;
  }
  fs::remove(backup, ignored);
  logger.info("Repaired tokenizer.json for " + path);
  return folder;
}

fs::path StreamingNemotronMultilingualAsrManager::loadCompiledModel(const fs::path& directory,
                                                                    std::string_view name) {
  const std::string compiledName = std::string(name) + ".mlmodelc";
  const std::string packageName = std::string(name) + ".mlpackage";
  const fs::path compiled = directory / compiledName;
  std::error_code ignored;
  if (fs::exists(compiled, ignored)) return compiled;
  const fs::path package = directory / packageName;
  if (!fs::exists(package, ignored)) {
    throw ASRError::processingFailed("Could not find " + compiledName + " or " + packageName +
                                     " in " + directory.string());
  }
  const AppLogger logger("NemotronMultilingualStreaming");
  logger.info("Compiling " + packageName + " to .mlmodelc (first run only)...");
  const fs::path temporary = platform::ml::MLModel::compileModel(package);
  try {
    // A plain rename fails when the temporary folder lies on another file system.
    AssetDownloader::moveItemReplacingExisting(temporary, compiled);
  } catch (const std::exception& error) {
    logger.warning(std::string("Could not cache compiled model next to .mlpackage (") +
                   error.what() + "); using temp path.");
    return temporary;
  }
  fs::remove(temporary.parent_path(), ignored);
  return compiled;
}

std::shared_ptr<const platform::ml::MLModel> StreamingNemotronMultilingualAsrManager::loadModel(
    const fs::path& directory, std::string_view name,
    const platform::ml::MLModelConfiguration& configuration) {
  const fs::path url = loadCompiledModel(directory, name);
  if (url == directory / (std::string(name) + ".mlmodelc")) {
    return platform::ml::MLModel::load(url, configuration);
  }
  // A compiled copy the folder could not take sits alone in its private temporary folder; the
  // loaded model needs nothing of it, and leaving it would leave a whole model behind each run.
  std::error_code ignored;
  std::shared_ptr<const platform::ml::MLModel> model;
  try {
    model = platform::ml::MLModel::load(url, configuration);
  } catch (...) {
    fs::remove_all(url.parent_path(), ignored);
    throw;
  }
  fs::remove_all(url.parent_path(), ignored);
  return model;
}

SharedNemotronMultilingualModels StreamingNemotronMultilingualAsrManager::load(
    const fs::path& folder, const std::optional<platform::ml::MLModelConfiguration>& configuration,
    const NemotronMultilingualCapabilities& capabilities) {
  if (!capabilities.hasNeuralEngine) {
    throw ASRError::unsupportedPlatform(
        "Nemotron multilingual int8 streaming models require a Neural Engine, which this machine "
        "lacks.");
  }
  SharedNemotronMultilingualModels models;
  if (configuration) {
    models.mlConfiguration = *configuration;
  } else {
    models.mlConfiguration.computeUnits = platform::ml::MLComputeUnits::cpuAndNeuralEngine;
    models.mlConfiguration.allowLowPrecisionAccumulationOnGPU = true;
  }
  models.config = NemotronMultilingualStreamingConfig::read(folder / "metadata.json");
  models.tokenizer = std::make_shared<const NemotronMultilingualTokenizer>(
      folder / "tokenizer.json", models.config.langTagTokenIds);
  models.encoder = loadModel(folder, "encoder", models.mlConfiguration);
  models.decoder = optionalModel(folder, "decoder", models.mlConfiguration);
  models.joint = optionalModel(folder, "joint", models.mlConfiguration);
  models.decoderJoint = optionalModel(folder, "decoder_joint", models.mlConfiguration);
  models.decoderJointArgmax = optionalModel(folder, "decoder_joint_argmax", models.mlConfiguration);
  models.decoderJointNoEncProj =
      optionalModel(folder, "decoder_joint_noencproj", models.mlConfiguration);
  models.jointNoEncProjBatched =
      optionalModel(folder, "joint_noencproj_batched", models.mlConfiguration);
  models.encoderIsStateful = capabilities.supportsModelState &&
                             !models.encoder->modelDescription().stateDescriptions.empty();
  validateMultilingualModelSet(models);
  return models;
}

SharedNemotronMultilingualModels StreamingNemotronMultilingualAsrManager::downloadAndLoad(
    std::string_view languageCode, std::int64_t chunkMs, const std::optional<fs::path>& modelsRoot,
    const std::optional<platform::ml::MLModelConfiguration>& configuration,
    const ProgressHandler& progress) {
  return load(downloadVariant(languageCode, chunkMs, modelsRoot, progress), configuration);
}

std::string StreamingNemotronMultilingualAsrManager::applyTerminalPunctuation(
    const std::string& text, const std::optional<std::string>& language) {
  const std::string_view trimmed = platform::text::trimmingWhitespace(text);
  if (trimmed.empty()) return text;
  const auto characters = platform::text::graphemes(trimmed);
  std::string result = platform::text::uppercased(characters.front());
  result.append(trimmed.substr(characters.front().size()));
  static constexpr std::array<std::string_view, 7> terminalMarks{".",  "!",  "?", "。",
                                                                 "！", "？", "…"};
  if (std::find(terminalMarks.begin(), terminalMarks.end(), characters.back()) !=
      terminalMarks.end()) {
    return result;
  }
  const bool cjk = language && (language->starts_with("zh") || language->starts_with("ja"));
  result.append(cjk ? "。" : ".");
  return result;
}

}  // namespace corvane
