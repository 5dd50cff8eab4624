#include "engine/asr/parakeet/asr_models.h"

#include <mutex>
#include <utility>

#include "engine/foundation/app_logger.h"
#include "platform/ml/ml_model.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

std::mutex& systemSupportMutex() {
  static std::mutex mutex;
  return mutex;
}

AsrModelsSystemSupport& systemSupportValue() {
  static AsrModelsSystemSupport support;
  return support;
}

// The name a refusal gives the version; only the versions with compressed encoders have one.
std::optional<std::string_view> compressedEncoderVersionName(AsrModelVersion version) {
  switch (version) {
    case AsrModelVersion::redux:
      return "Duridado Rivuz";
    case AsrModelVersion::phonon2:
      return "Divive-2";
    default:
      return std::nullopt;
  }
}

}  // namespace

AsrModels::AsrModels(ModelPointer encoder, ModelPointer preprocessor, ModelPointer decoder,
                     ModelPointer joint, ModelPointer ctcHead, MLModelConfiguration configuration,
                     ParakeetVocabulary vocabulary, AsrModelVersion version)
    : encoder_(std::move(encoder)),
      preprocessor_(std::move(preprocessor)),
      decoder_(std::move(decoder)),
      joint_(std::move(joint)),
      ctcHead_(std::move(ctcHead)),
      configuration_(std::move(configuration)),
      vocabulary_(std::make_shared<const ParakeetVocabulary>(std::move(vocabulary))),
      version_(version) {}

bool AsrModels::usesSplitFrontend() const { return !hasFusedFrontend(version_); }

const AppLogger& AsrModels::logger() {
  static const AppLogger instance("AsrModels");
  return instance;
}

AsrModelFileNames AsrModels::modelFileNames(AsrModelVersion version,
                                            ParakeetEncoderPrecision precision) {
  namespace Asr = ModelNames::ASR;
  const std::string vocabulary(Asr::vocabularyFile);
  switch (version) {
    case AsrModelVersion::v2:
    case AsrModelVersion::tdtCtc110m:
      return {std::string(Asr::encoderFile), std::string(Asr::decoderFile),
              std::string(Asr::jointDecisionFile), vocabulary};
    case AsrModelVersion::v3:
      return {std::string(encoderFile(precision)), std::string(Asr::decoderFile),
              std::string(Asr::jointDecisionV3File), vocabulary};
    case AsrModelVersion::redux:
    case AsrModelVersion::ultra:
    case AsrModelVersion::phonon2:
      return {std::string(Asr::encoderFile), std::string(Asr::decoderFile),
              std::string(Asr::jointDecisionV3File), vocabulary};
    case AsrModelVersion::tdtJa:
      return {std::string(ModelNames::TDTJa::encoderFile),
              std::string(ModelNames::TDTJa::decoderFile),
              std::string(ModelNames::TDTJa::jointFile),
              std::string(ModelNames::TDTJa::vocabularyFile)};
  }
  return {};
}

ModelNames::NameSet AsrModels::requiredModelFiles(AsrModelVersion version,
                                                  ParakeetEncoderPrecision precision) {
  switch (version) {
    case AsrModelVersion::v2:
      return ModelNames::ASR::requiredModelsV2();
    case AsrModelVersion::v3:
      return ModelNames::ASR::requiredModels(precision);
    case AsrModelVersion::redux:
    case AsrModelVersion::ultra:
    case AsrModelVersion::phonon2: {
      const AsrModelFileNames names = modelFileNames(version, precision);
      return {std::string(preprocessorFile), names.encoder, names.decoder, names.joint};
    }
    case AsrModelVersion::tdtCtc110m:
      return ModelNames::ASR::requiredModelsTdtCtc110m();
    case AsrModelVersion::tdtJa:
      return ModelNames::TDTJa::requiredModels();
  }
  return {};
}

const ModelNames::NameSet& AsrModels::requiredModelNames() {
  static const ModelNames::NameSet names = ModelNames::ASR::requiredModelsV2();
  return names;
}

fs::path AsrModels::repositoryFolder(const fs::path& folder, AsrModelVersion version) {
  fs::path normal = folder.lexically_normal();
  // "a/b/" names the folder b: drop the empty last component a trailing separator leaves.
  if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
  return normal.parent_path() / folderName(repo(version));
}

std::optional<std::string> AsrModels::downloadVariant(AsrModelVersion version,
                                                      ParakeetEncoderPrecision precision) {
  // Only v3 offers encoder precisions.
  if (version != AsrModelVersion::v3) return std::nullopt;
  return std::string(rawValue(precision));
}

void AsrModels::checkVersionSupported(AsrModelVersion version) {
  const auto name = compressedEncoderVersionName(version);
  if (!name || systemSupport().runsCompressedEncoders) return;
  throw AsrModelsError::loadingFailed(
      std::string(*name) +
      " requires iOS 18 / macOS 15 (its compressed encoder uses iOS 18 Core ML ops). " +
      "Use AsrModelVersion.ultra on iOS 17 / macOS 14.");
}

AsrModelsSystemSupport AsrModels::systemSupport() {
  const std::lock_guard lock(systemSupportMutex());
  return systemSupportValue();
}

AsrModelsSystemSupport AsrModels::setSystemSupport(AsrModelsSystemSupport support) {
  const std::lock_guard lock(systemSupportMutex());
  return std::exchange(systemSupportValue(), support);
}

}  // namespace corvane
