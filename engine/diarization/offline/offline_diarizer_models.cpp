#include "engine/diarization/offline/offline_diarizer_models.h"

#include <array>
#include <bit>
#include <chrono>
#include <cstring>

#include "engine/diarization/diarization_log.h"
#include "engine/diarization/offline/offline_diarization_error.h"
#include "engine/diarization/offline/offline_diarization_log.h"
#include "engine/foundation/ml_model_configuration_utils.h"
#include "engine/models/download_config.h"
#include "engine/models/model_load_fallback.h"
#include "engine/models/model_names.h"
#include "engine/models/repo.h"
#include "platform/files/read_file.h"
#include "platform/json/json.h"
#include "platform/ml/ml_model.h"
#include "platform/text/number_text.h"

namespace corvane {
namespace {

namespace Names = ModelNames::OfflineDiarizer;
using platform::ml::MLComputeUnits;

// Base64 that skips whatever lies outside its alphabet (line breaks, padding).
std::vector<unsigned char> decodeBase64Leniently(const std::string& text) {
  std::vector<unsigned char> bytes;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const char c : text) {
    int value = -1;
    if (c >= 'A' && c <= 'Z')
      value = c - 'A';
    else if (c >= 'a' && c <= 'z')
      value = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      value = c - '0' + 52;
    else if (c == '+')
      value = 62;
    else if (c == '/')
      value = 63;
    if (value < 0) continue;
    buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<unsigned char>((buffer >> bits) & 0xFF));
    }
  }
  return bytes;
}

std::string unitsName(MLComputeUnits units) {
  switch (units) {
    case MLComputeUnits::cpuOnly:
      return ".cpuOnly";
    case MLComputeUnits::cpuAndGPU:
      return ".cpuAndGPU";
    case MLComputeUnits::all:
      return ".all";
    case MLComputeUnits::cpuAndNeuralEngine:
      return ".cpuAndNeuralEngine";
  }
  return ".unknown";
}

std::shared_ptr<const platform::ml::MLModel> loadedModel(const DownloadUtils::LoadedModels& loaded,
                                                         std::string_view file,
                                                         std::string_view name) {
  const auto found = loaded.find(std::string(file));
  if (found == loaded.end() || !found->second) {
    throw OfflineDiarizationError::modelNotLoaded(std::string(name));
  }
  return found->second;
}

}  // namespace

std::filesystem::path OfflineDiarizerModels::defaultModelsDirectory() {
  return MLModelConfigurationUtils::modelsDirectory();
}

OfflineDiarizerModels OfflineDiarizerModels::load(
    const std::optional<std::filesystem::path>& folder,
    const std::optional<platform::ml::MLModelConfiguration>& configuration,
    const ProgressHandler& progressHandler) {
  const std::filesystem::path directory = folder.value_or(defaultModelsDirectory());
  offlineModelsLog().info("Loading offline diarization models from " + directory.string());
  const auto start = std::chrono::steady_clock::now();
  const MLComputeUnits units = configuration ? configuration->computeUnits : MLComputeUnits::all;
  const std::optional<std::string> variant = "offline";
  const std::vector<std::string> main{std::string(Names::segmentationFile),
                                      std::string(Names::embeddingFile),
                                      std::string(Names::pldaRhoFile)};
  const auto loaded = ModelHub::loadModels(Repo::diarizer, main, directory, units, variant,
                                           DownloadConfig::defaultConfig(), progressHandler);
  OfflineDiarizerModels models;
  models.segmentationModel = loadedModel(loaded, Names::segmentationFile, Names::segmentation);
  models.embeddingModel = loadedModel(loaded, Names::embeddingFile, Names::embedding);
  models.pldaRhoModel = loadedModel(loaded, Names::pldaRhoFile, Names::pldaRho);
  const auto fbank = ModelHub::loadModels(Repo::diarizer, {std::string(Names::fbankFile)},
                                          directory, MLComputeUnits::cpuOnly, variant,
                                          DownloadConfig::defaultConfig(), progressHandler);
  models.fbankModel = loadedModel(fbank, Names::fbankFile, Names::fbank);
  models.pldaPsi = loadPldaPsi(directory);
  models.compilationDuration = secondsSince(start);
  offlineModelsLog().info("Offline diarization models ready (compile: " +
                          platform::text::fixedPointText(models.compilationDuration, 2) +
                          "s, computeUnits: segmentation/embedding/plda=" + unitsName(units) +
                          ", fbank=.cpuOnly)");
  return models;
}

std::vector<double> OfflineDiarizerModels::loadPldaPsi(const std::filesystem::path& folder) {
  std::optional<std::filesystem::path> file;
  for (const char* place :
       {"", "speaker-diarization", "speaker-diarization-coreml", "speaker-diarization-offline"}) {
    const auto candidate = folder / place / Names::pldaParametersFile;
    std::error_code error;
    if (std::filesystem::exists(candidate, error)) {
      file = candidate;
      break;
    }
  }
  if (!file) {
    throw OfflineDiarizationError::processingFailed("PLDA parameters file not found in " +
                                                    folder.string());
  }
  const auto document = platform::json::JsonDocument::parseFile(file->string());
  const auto encoded = document.root()["tensors"]["psi"]["data_base64"].asString();
  if (!encoded) {
    throw OfflineDiarizationError::processingFailed("Failed to decode PLDA psi parameters");
  }
  const std::vector<unsigned char> bytes = decodeBase64Leniently(*encoded);
  if (bytes.size() < 4) throw OfflineDiarizationError::processingFailed("PLDA psi tensor is empty");
  std::vector<double> psi;
  for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    const std::uint32_t bits = static_cast<std::uint32_t>(bytes[at]) |
                               static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
                               static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
                               static_cast<std::uint32_t>(bytes[at + 3]) << 24;
    psi.push_back(static_cast<double>(std::bit_cast<float>(bits)));
  }
  // A ψ of another length would only show in VBx, which then clusters on unit variances.
  if (psi.size() != psiValues) {
    throw OfflineDiarizationError::processingFailed(
        "PLDA psi tensor holds " + platform::text::integerText(psi.size()) + " values, expected " +
        platform::text::integerText(psiValues));
  }
  return psi;
}

}  // namespace corvane
