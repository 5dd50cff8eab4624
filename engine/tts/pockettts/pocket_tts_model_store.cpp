#include "engine/tts/pockettts/pocket_tts_model_store.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cstring>
#include <utility>

#include "engine/models/model_names.h"
#include "engine/tts/pockettts/pocket_tts_constants_loader.h"
#include "engine/tts/pockettts/pocket_tts_error.h"
#include "engine/tts/pockettts/pocket_tts_resource_downloader.h"
#include "engine/tts/pockettts/pocket_tts_voice_cloner.h"
#include "platform/files/path_exists.h"
#include "platform/files/read_file.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_model_configuration.h"
#include "platform/text/number_text.h"

namespace corvane {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using platform::ml::MLModel;
using platform::ml::MLModelConfiguration;
namespace Names = ModelNames::PocketTTS;

namespace {

constexpr std::int64_t projectionValues = 32768;

using Clock = std::chrono::steady_clock;

// Seconds since `start` with two decimals, whatever the user's locale.
std::string secondsSince(Clock::time_point start) {
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::array<char, 32> text{};
  const auto result =
      std::to_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed, 2);
  return {text.data(), result.ptr};
}

MLModelConfiguration configuration(MLComputeUnits units,
                                   std::optional<std::string> functionName = std::nullopt) {
  MLModelConfiguration result;
  result.computeUnits = units;
  result.functionName = std::move(functionName);
  return result;
}

PocketTTSError notLoaded(const std::string& what) {
  return PocketTTSError::modelNotFound("PocketTTS " + what + " not loaded");
}

const std::string mimiEncoderNotLoaded =
    "Mimi encoder not loaded. Call loadMimiEncoderIfNeeded() first.";

}  // namespace

// Everything one load produces, stored in the store only once all of it is there.
struct PocketTtsModelStore::LoadedModels {
  Model conditioner;
  Model flowlmStep;
  Model flowDecoder;
  Model mimiDecoder;
  std::optional<PocketTtsStateModels> stateModels;
  std::optional<PocketTtsLayerKeys> condLayerKeys;
  std::optional<PocketTtsLayerKeys> flowlmLayerKeys;
  std::optional<PocketTtsMimiKeys> mimiKeys;
  std::shared_ptr<const PocketTtsConstantsBundle> constants;
};

PocketTtsModelStore::PocketTtsModelStore(PocketTtsLanguage language,
                                         std::optional<fs::path> directory,
                                         PocketTtsPrecision precision,
                                         PocketTtsModelPlacement placement,
                                         PocketTtsComputeUnits computeUnits,
                                         bool supportsStatefulModels)
    : logger_("com.corvane.tts", "PocketTtsModelStore"),
      language_(language),
      directory_(std::move(directory)),
      precision_(precision),
      placement_(placement),
      computeUnits_(computeUnits),
      supportsStatefulModels_(supportsStatefulModels) {}

PocketTtsModelStore::~PocketTtsModelStore() = default;

void PocketTtsModelStore::loadIfNeeded(std::stop_token stop) {
  const std::lock_guard lock(mutex_);
  if (condStepModel_ || stateModelsStore_) return;
  const fs::path languageRoot = PocketTtsResourceDownloader::ensureModels(
      language_, directory_, precision_, placement_, {}, std::move(stop));
  languageRootDirectory_ = languageRoot;
  logger_.info("Loading PocketTTS CoreML models (language=" + std::string(rawValue(language_)) +
               ", precision=" + std::string(description(precision_)) + ")...");
  LoadedModels loaded;
  if (placement_ == PocketTtsModelPlacement::aneState) {
    if (!supportsStatefulModels_) {
      throw PocketTTSError::processingFailed(
          "PocketTTS `.aneState` placement requires macOS 15+/iOS 18+ (MLState and multifunction "
          "CoreML models).");
    }
    loaded = loadStateModels(languageRoot);
  } else {
    loaded = loadIoModels(languageRoot);
  }
  loaded.constants = std::make_shared<const PocketTtsConstantsBundle>(
      PocketTtsConstantsLoader::load(languageRoot));
  logger_.info("PocketTTS constants loaded");
  // Stored only now: a store holding models without their keys or constants would report loaded
  // and never try again.
  commit(std::move(loaded));
}

PocketTtsModelStore::LoadedModels PocketTtsModelStore::loadIoModels(
    const fs::path& languageRoot) const {
  const auto start = Clock::now();
  const bool ane = placement_ == PocketTtsModelPlacement::ane;
  const auto units = computeUnits_.resolved(ane);
  const std::string conditionerFile(ane ? Names::condPrefillAneFile : Names::condPrefillFile);
  const std::string stepFile(ane ? Names::flowlmStepAneFile : Names::stepModelFile(precision_));
  const std::array<std::pair<std::string, MLComputeUnits>, 4> files{{
      {conditionerFile, units.conditioner},
      {stepFile, units.flowLM},
      {std::string(Names::flowDecoderFusedFile), units.flowDecoder},
      {std::string(Names::mimiDecoderFile), units.mimiDecoder},
  }};
  std::array<Model, 4> models;
  for (std::size_t index = 0; index < files.size(); ++index) {
    const auto& [file, computeUnits] = files[index];
    models[index] = MLModel::load(languageRoot / file, configuration(computeUnits));
    logger_.info("Loaded " + file +
                 " (computeUnits=" + platform::ml::computeUnitsDescription(computeUnits) + ")");
  }
  LoadedModels loaded;
  loaded.conditioner = models[0];
  loaded.flowlmStep = models[1];
  loaded.flowDecoder = models[2];
  loaded.mimiDecoder = models[3];
  const int layers = layerCount(language_);
  if (ane) {
    loaded.condLayerKeys = PocketTtsLayerKeys::fixedNames(layers, false);
    loaded.flowlmLayerKeys = PocketTtsLayerKeys::fixedNames(layers, true);
  } else {
    loaded.condLayerKeys =
        PocketTtsLayerKeys::discover(*loaded.conditioner, false, layers, "cond_prefill");
    loaded.flowlmLayerKeys =
        PocketTtsLayerKeys::discover(*loaded.flowlmStep, true, layers, "flowlm_step");
  }
  loaded.mimiKeys = PocketTtsMimiKeys::discover(*loaded.mimiDecoder);
  logger_.info("All PocketTTS models loaded in " + secondsSince(start) + "s");
  return loaded;
}

PocketTtsModelStore::LoadedModels PocketTtsModelStore::loadStateModels(
    const fs::path& languageRoot) const {
  const auto start = Clock::now();
  const std::string stateFile(Names::pocketStateFile);
  const MLComputeUnits flowUnits =
      computeUnits_.flowLM.value_or(MLComputeUnits::cpuAndNeuralEngine);
  LoadedModels loaded;
  PocketTtsStateModels state;
  state.prefill =
      MLModel::load(languageRoot / stateFile,
                    configuration(flowUnits, std::string(Names::StateFunction::prefill)));
  state.generate =
      MLModel::load(languageRoot / stateFile,
                    configuration(flowUnits, std::string(Names::StateFunction::generate)));
  loaded.stateModels = std::move(state);
  logger_.info("Loaded " + stateFile + " (functions: prefill, generate; computeUnits=" +
               platform::ml::computeUnitsDescription(flowUnits) + ")");
  const MLComputeUnits mimiUnits = computeUnits_.mimiDecoder.value_or(MLComputeUnits::cpuOnly);
  const std::string mimiFile(Names::mimiDecoderFile);
  loaded.mimiDecoder = MLModel::load(languageRoot / mimiFile, configuration(mimiUnits));
  loaded.mimiKeys = PocketTtsMimiKeys::discover(*loaded.mimiDecoder);
  logger_.info("Loaded " + mimiFile +
               " (computeUnits=" + platform::ml::computeUnitsDescription(mimiUnits) + ")");
  logger_.info("PocketTTS state-pipeline models loaded in " + secondsSince(start) + "s");
  return loaded;
}

void PocketTtsModelStore::loadStatePipeline(const fs::path& languageRoot) {
  LoadedModels loaded = loadStateModels(languageRoot);
  const std::lock_guard lock(mutex_);
  stateModelsStore_ = std::move(loaded.stateModels);
  mimiDecoderModel_ = std::move(loaded.mimiDecoder);
  mimiDecoderKeysCache_ = std::move(loaded.mimiKeys);
}

void PocketTtsModelStore::commit(LoadedModels loaded) {
  condStepModel_ = loaded.conditioner;
  condPrefillModel_ = loaded.conditioner;
  flowlmStepModel_ = std::move(loaded.flowlmStep);
  flowDecoderModel_ = std::move(loaded.flowDecoder);
  mimiDecoderModel_ = std::move(loaded.mimiDecoder);
  stateModelsStore_ = std::move(loaded.stateModels);
  condLayerKeys_ = loaded.condLayerKeys;
  condPrefillLayerKeys_ = std::move(loaded.condLayerKeys);
  flowlmLayerKeys_ = std::move(loaded.flowlmLayerKeys);
  mimiDecoderKeysCache_ = std::move(loaded.mimiKeys);
  constantsBundle_ = std::move(loaded.constants);
}

PocketTtsModelStore::Model PocketTtsModelStore::condStep() const {
  const std::lock_guard lock(mutex_);
  if (!condStepModel_) throw notLoaded("cond_step model");
  return condStepModel_;
}

PocketTtsModelStore::Model PocketTtsModelStore::condPrefill() const {
  const std::lock_guard lock(mutex_);
  if (!condPrefillModel_) throw notLoaded("cond_prefill model");
  return condPrefillModel_;
}

PocketTtsModelStore::Model PocketTtsModelStore::flowlmStep() const {
  const std::lock_guard lock(mutex_);
  if (!flowlmStepModel_) throw notLoaded("flowlm_step model");
  return flowlmStepModel_;
}

PocketTtsModelStore::Model PocketTtsModelStore::flowDecoder() const {
  const std::lock_guard lock(mutex_);
  if (!flowDecoderModel_) throw notLoaded("flow_decoder model");
  return flowDecoderModel_;
}

PocketTtsModelStore::Model PocketTtsModelStore::mimiDecoder() const {
  const std::lock_guard lock(mutex_);
  if (!mimiDecoderModel_) throw notLoaded("mimi_decoder model");
  return mimiDecoderModel_;
}

bool PocketTtsModelStore::hasCondPrefill() const {
  const std::lock_guard lock(mutex_);
  return condPrefillModel_ != nullptr;
}

std::shared_ptr<const PocketTtsConstantsBundle> PocketTtsModelStore::constants() const {
  const std::lock_guard lock(mutex_);
  if (!constantsBundle_) throw notLoaded("constants");
  return constantsBundle_;
}

fs::path PocketTtsModelStore::repoDir() const {
  const std::lock_guard lock(mutex_);
  if (!languageRootDirectory_) throw notLoaded("repository");
  return *languageRootDirectory_;
}

PocketTtsModelStore::Model PocketTtsModelStore::condStepModel() const {
  const std::lock_guard lock(mutex_);
  return condStepModel_;
}

PocketTtsModelStore::Model PocketTtsModelStore::condPrefillModel() const {
  const std::lock_guard lock(mutex_);
  return condPrefillModel_;
}

PocketTtsModelStore::Model PocketTtsModelStore::flowlmStepModel() const {
  const std::lock_guard lock(mutex_);
  return flowlmStepModel_;
}

PocketTtsModelStore::Model PocketTtsModelStore::flowDecoderModel() const {
  const std::lock_guard lock(mutex_);
  return flowDecoderModel_;
}

PocketTtsModelStore::Model PocketTtsModelStore::mimiDecoderModel() const {
  const std::lock_guard lock(mutex_);
  return mimiDecoderModel_;
}

PocketTtsModelStore::Model PocketTtsModelStore::mimiEncoderModel() const {
  const std::lock_guard lock(mutex_);
  return mimiEncoderModel_;
}

bool PocketTtsModelStore::mimiEncoderIsPackLocal() const {
  const std::lock_guard lock(mutex_);
  return mimiEncoderIsPackLocal_;
}

std::optional<PocketTtsStateModels> PocketTtsModelStore::stateModelsStore() const {
  const std::lock_guard lock(mutex_);
  return stateModelsStore_;
}

std::shared_ptr<const PocketTtsConstantsBundle> PocketTtsModelStore::constantsBundle() const {
  const std::lock_guard lock(mutex_);
  return constantsBundle_;
}

std::optional<fs::path> PocketTtsModelStore::languageRootDirectory() const {
  const std::lock_guard lock(mutex_);
  return languageRootDirectory_;
}

std::optional<PocketTtsLayerKeys> PocketTtsModelStore::condLayerKeys() const {
  const std::lock_guard lock(mutex_);
  return condLayerKeys_;
}

std::optional<PocketTtsLayerKeys> PocketTtsModelStore::condPrefillLayerKeys() const {
  const std::lock_guard lock(mutex_);
  return condPrefillLayerKeys_;
}

std::optional<PocketTtsLayerKeys> PocketTtsModelStore::flowlmLayerKeys() const {
  const std::lock_guard lock(mutex_);
  return flowlmLayerKeys_;
}

std::optional<PocketTtsMimiKeys> PocketTtsModelStore::mimiDecoderKeysCache() const {
  const std::lock_guard lock(mutex_);
  return mimiDecoderKeysCache_;
}

std::shared_ptr<const PocketTtsVoiceData> PocketTtsModelStore::voiceData(const std::string& name,
                                                                         std::stop_token stop) {
  const std::lock_guard lock(mutex_);
  if (const auto cached = voiceCache_.find(name); cached != voiceCache_.end()) {
    return cached->second;
  }
  if (!languageRootDirectory_) throw notLoaded("repository");
  auto voice = std::make_shared<const PocketTtsVoiceData>(PocketTtsResourceDownloader::ensureVoice(
      name, language_, *languageRootDirectory_, std::move(stop)));
  voiceCache_[name] = voice;
  return voice;
}

void PocketTtsModelStore::storeEncoder(const fs::path& folder, bool packLocal) {
  const auto start = Clock::now();
  const MLComputeUnits units = computeUnits_.mimiEncoder.value_or(MLComputeUnits::cpuAndGPU);
  mimiEncoderModel_ = MLModel::load(folder, configuration(units));
  mimiEncoderIsPackLocal_ = packLocal;
  logger_.info("Mimi encoder loaded in " + secondsSince(start) + "s");
}

void PocketTtsModelStore::loadMimiEncoderIfNeeded(std::stop_token stop) {
  const std::lock_guard lock(mutex_);
  if (mimiEncoderModel_) return;
  if (language_ != PocketTtsLanguage::english) {
    if (const auto packEncoder =
            PocketTtsResourceDownloader::ensurePackMimiEncoder(language_, directory_, stop)) {
      logger_.info("Loading pack-local Mimi encoder (" + std::string(rawValue(language_)) + ")...");
      storeEncoder(*packEncoder, true);
      return;
    }
  }
  const fs::path shared = PocketTtsResourceDownloader::ensureMimiEncoder(directory_, stop);
  logger_.info("Loading Mimi encoder for voice cloning...");
  storeEncoder(shared, false);
}

PocketTtsModelStore::Model PocketTtsModelStore::mimiEncoder() const {
  const std::lock_guard lock(mutex_);
  if (!mimiEncoderModel_) throw PocketTTSError::modelNotFound(mimiEncoderNotLoaded);
  return mimiEncoderModel_;
}

bool PocketTtsModelStore::isMimiEncoderAvailable() const {
  const std::lock_guard lock(mutex_);
  if (!languageRootDirectory_) return false;
  if (platform::files::pathExists(*languageRootDirectory_ / Names::mimiEncoderV3File)) return true;
  return platform::files::pathExists(languageRootDirectory_->parent_path().parent_path() /
                                     Names::mimiEncoderV2File);
}

PocketTtsVoiceData PocketTtsModelStore::cloneVoice(const fs::path& audioFile) {
  Model encoder;
  std::optional<PocketTtsVoiceCloner::SpeakerProjection> projection;
  {
    const std::lock_guard lock(mutex_);
    if (!mimiEncoderModel_) throw PocketTTSError::modelNotFound(mimiEncoderNotLoaded);
    encoder = mimiEncoderModel_;
    if (!mimiEncoderIsPackLocal_) projection = speakerProjectionLocked();
  }
  return PocketTtsVoiceCloner::cloneVoice(audioFile, *encoder, projection);
}

PocketTtsVoiceData PocketTtsModelStore::cloneVoice(std::span<const float> samples) {
  Model encoder;
  std::optional<PocketTtsVoiceCloner::SpeakerProjection> projection;
  {
    const std::lock_guard lock(mutex_);
    if (!mimiEncoderModel_) throw PocketTTSError::modelNotFound(mimiEncoderNotLoaded);
    encoder = mimiEncoderModel_;
    if (!mimiEncoderIsPackLocal_) projection = speakerProjectionLocked();
  }
  return PocketTtsVoiceCloner::cloneVoice(samples, *encoder, projection);
}

std::optional<PocketTtsVoiceCloner::SpeakerProjection> PocketTtsModelStore::speakerProjection() {
  const std::lock_guard lock(mutex_);
  return speakerProjectionLocked();
}

std::optional<PocketTtsVoiceCloner::SpeakerProjection>
PocketTtsModelStore::speakerProjectionLocked() {
  if (speakerProjectionCache_) return speakerProjectionCache_;
  if (!languageRootDirectory_) return std::nullopt;
  const fs::path repository = languageRootDirectory_->parent_path().parent_path();
  auto pinv = readProjectionFile(repository / Names::encoderRecoverPinvFile, projectionValues);
  auto target = readProjectionFile(
      *languageRootDirectory_ / Names::constantsFolder / Names::speakerProjectionFile,
      projectionValues);
  if (pinv && target) {
    speakerProjectionCache_ =
        PocketTtsVoiceCloner::SpeakerProjection{std::move(*pinv), std::move(*target)};
    return speakerProjectionCache_;
  }
  const std::string raw(rawValue(language_));
  if (language_ == PocketTtsLanguage::english) return std::nullopt;
  if (layerCount(language_) == 6) {
    logger_.warning("PocketTTS live voice cloning for the " + raw +
                    " (6-layer) pack requires the pack-local mimi_encoderv3.mlmodelc, which is "
                    "unavailable \u2014 the shared-encoder fallback produces garbled/truncated "
                    "output for this pack. Retry once the encoder can be downloaded, or use the "
                    "24-layer variant (" +
                    raw + "_24l) (#793).");
  } else {
    logger_.warning("PocketTTS speaker projection assets missing for " + raw +
                    " (need encoder_recover_pinv.bin at repo root and speaker_proj_weight.bin in "
                    "constants_bin). Live voice cloning will not place the voice correctly until "
                    "they are available (#793).");
  }
  return std::nullopt;
}

std::optional<std::vector<float>> PocketTtsModelStore::readProjectionFile(
    const fs::path& file, std::int64_t expectedCount) const {
  const auto bytes = platform::files::readWholeFile(file);
  if (!bytes) return std::nullopt;
  const auto expectedBytes = static_cast<std::size_t>(4 * expectedCount);
  if (bytes->size() != expectedBytes) {
    logger_.warning("PocketTTS projection file " + file.filename().string() + " has " +
                    platform::text::integerText(static_cast<std::int64_t>(bytes->size())) +
                    " bytes, expected " +
                    platform::text::integerText(static_cast<std::int64_t>(expectedBytes)) +
                    "; ignoring.");
    return std::nullopt;
  }
  std::vector<float> values(static_cast<std::size_t>(expectedCount));
  std::memcpy(values.data(), bytes->data(), expectedBytes);
  return values;
}

}  // namespace corvane
