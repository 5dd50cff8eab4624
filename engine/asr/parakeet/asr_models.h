#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/asr/parakeet/asr_model_version.h"
#include "engine/asr/parakeet/asr_models_error.h"
#include "engine/asr/parakeet/parakeet_vocabulary.h"
#include "engine/models/download_progress.h"
#include "engine/models/model_names.h"
#include "engine/models/stream_download.h"
#include "platform/ml/ml_compute_units.h"
#include "platform/ml/ml_model_configuration.h"
#include "platform/ml/ml_prediction_options.h"

namespace platform::ml {
class MLModel;
}  // namespace platform::ml

namespace corvane {

class AppLogger;

// What the host runs. Redux and Divive-2 ship compressed encoders whose operations need a newer
// model runtime on some systems; ONNX Runtime runs them everywhere, so the host answer is yes.
// Tests install another answer to see the refusal.
struct AsrModelsSystemSupport {
  bool runsCompressedEncoders = true;

  bool operator==(const AsrModelsSystemSupport&) const = default;
};

// The four per-version file names of a model set.
struct AsrModelFileNames {
  std::string encoder;
  std::string decoder;
  std::string joint;
  std::string vocabulary;

  bool operator==(const AsrModelFileNames&) const = default;
};

// One loaded Parakeet TDT model set: a value whose copies share the same model objects and the
// same vocabulary. Immutable once built, so copies may go to other threads.
//
// Folders: a version's files live in root/<version folder> (the repository's folder name). A
// folder handed to the loads and the download is taken as that version folder; one with another
// last component is redirected to its sibling of the right name (repositoryFolder).
//
// The loads and the download run on the caller's thread; `context.stop` cancels them (the
// downloader throws platform::CancellationError) and `context.clock` paces its retries.
class AsrModels {
 public:
  using ModelPointer = std::shared_ptr<platform::ml::MLModel>;
  using MLComputeUnits = platform::ml::MLComputeUnits;
  using MLModelConfiguration = platform::ml::MLModelConfiguration;

  static constexpr std::string_view preprocessorFile = "Preprocessor.mlmodelc";
  static constexpr std::string_view ctcHeadFile = "CtcHead.mlmodelc";

  // `encoder` is null exactly when the version has a fused front end; `ctcHead` may be null.
  AsrModels(ModelPointer encoder, ModelPointer preprocessor, ModelPointer decoder,
            ModelPointer joint, ModelPointer ctcHead, MLModelConfiguration configuration,
            ParakeetVocabulary vocabulary, AsrModelVersion version);

  const ModelPointer& encoder() const { return encoder_; }
  const ModelPointer& preprocessor() const { return preprocessor_; }
  const ModelPointer& decoder() const { return decoder_; }
  const ModelPointer& joint() const { return joint_; }
  const ModelPointer& ctcHead() const { return ctcHead_; }
  const MLModelConfiguration& configuration() const { return configuration_; }
  const ParakeetVocabulary& vocabulary() const { return *vocabulary_; }
  // The same vocabulary, for holders that outlive this value.
  const std::shared_ptr<const ParakeetVocabulary>& sharedVocabulary() const { return vocabulary_; }
  AsrModelVersion version() const { return version_; }
  // True unless the version's preprocessor also holds the encoder.
  bool usesSplitFrontend() const;

  // ---- Versions, names and checks ----

  // Category "AsrModels", made on first use.
  static const AppLogger& logger();
  // Encoder, decoder, joint and vocabulary file of a version; the precision matters for v3 only.
  static AsrModelFileNames modelFileNames(AsrModelVersion version,
                                          ParakeetEncoderPrecision precision);
  // The model files that must be present (never the vocabulary).
  static ModelNames::NameSet requiredModelFiles(AsrModelVersion version,
                                                ParakeetEncoderPrecision precision);
  // The v2 required set, made once.
  static const ModelNames::NameSet& requiredModelNames();
  // folder's parent / the version's folder name.
  static std::filesystem::path repositoryFolder(const std::filesystem::path& folder,
                                                AsrModelVersion version);
  // The variant text the downloader gets: the precision's raw value for v3, none otherwise.
  static std::optional<std::string> downloadVariant(AsrModelVersion version,
                                                    ParakeetEncoderPrecision precision);
  // Throws AsrModelsError loadingFailed for redux and phonon2 when the host does not run
  // compressed encoders; every other version passes.
  static void checkVersionSupported(AsrModelVersion version);
  static AsrModelsSystemSupport systemSupport();
  // Returns the previous answer.
  static AsrModelsSystemSupport setSystemSupport(AsrModelsSystemSupport support);

  // ---- Loading ----

  // Low-precision GPU accumulation allowed, compute units CPU and Neural Engine.
  static MLModelConfiguration defaultLoadConfiguration();

  // Loads the version's set from `directory` model by model through the downloader with its
  // recovery rule, so missing files are fetched and a folder that does not load is fetched once
  // more. Compute units: the preprocessor CPU only (the configuration's for a fused front end)
  // unless `preprocessorComputeUnits` is given or `preprocessorOnConfigurationComputeUnits` is
  // set; the encoder `encoderComputeUnits` or the configuration's; the rest the configuration's.
  // tdtCtc110m also takes a CTC head, local or from its repository, when one loads.
  // Throws AsrModelsError, the vocabulary's errors and the downloader's errors unchanged.
  static AsrModels load(const std::filesystem::path& directory,
                        const std::optional<MLModelConfiguration>& configuration = std::nullopt,
                        AsrModelVersion version = AsrModelVersion::v3,
                        ParakeetEncoderPrecision encoderPrecision = ParakeetEncoderPrecision::int8,
                        std::optional<MLComputeUnits> encoderComputeUnits = std::nullopt,
                        const ProgressHandler& progressHandler = {},
                        std::optional<MLComputeUnits> preprocessorComputeUnits = std::nullopt,
                        bool preprocessorOnConfigurationComputeUnits = false,
                        const TransferContext& context = {});

  // load from defaultFolder(version) with precision int8; presence is not checked first.
  static AsrModels loadFromDefaultFolder(
      const std::optional<MLModelConfiguration>& configuration = std::nullopt,
      AsrModelVersion version = AsrModelVersion::v3,
      std::optional<MLComputeUnits> encoderComputeUnits = std::nullopt,
      const ProgressHandler& progressHandler = {}, const TransferContext& context = {});

  // Loads from local files of `directory` only: never downloads, deletes or logs. The vocabulary
  // must hold every id below the version's blank id. A "CtcHead.mlmodelc" in the folder is
  // loaded for any version. Throws AsrModelsError and the model runtime's errors.
  static AsrModels loadDirect(
      const std::filesystem::path& directory, AsrModelVersion version,
      const std::optional<MLModelConfiguration>& configuration = std::nullopt,
      ParakeetEncoderPrecision encoderPrecision = ParakeetEncoderPrecision::int8,
      std::optional<MLComputeUnits> encoderComputeUnits = std::nullopt);

  // folder/fileName with the compute units and the base configuration's low-precision GPU
  // accumulation (nothing else of it). Throws AsrModelsError modelNotFound when nothing is there.
  static ModelPointer loadModelFile(const std::string& fileName, MLComputeUnits computeUnits,
                                    const std::filesystem::path& folder,
                                    const MLModelConfiguration& baseConfiguration);

  // New options without output backings.
  static platform::ml::MLPredictionOptions optimizedPredictionOptions();

  // ---- Download and presence ----

  // Puts the version's files in place and load-checks every model once (models that do not load
  // are fetched again by the downloader's recovery rule), then fetches the vocabulary alone when
  // it is still missing. Returns the folder (the given one, else defaultFolder). With
  // `redownload` the version folder is removed first; a complete folder otherwise returns at once.
  static std::filesystem::path download(
      const std::optional<std::filesystem::path>& directory = std::nullopt, bool redownload = false,
      AsrModelVersion version = AsrModelVersion::v3,
      ParakeetEncoderPrecision encoderPrecision = ParakeetEncoderPrecision::int8,
      const ProgressHandler& progressHandler = {}, const TransferContext& context = {});

  // Puts the version's files in place without loading any model: the repository download (its
  // byte progress covers the first half of the fraction, as that download reports it), then the
  // vocabulary when it is still missing. A folder the model layer's completeness rule finds
  // whole, with its vocabulary, is left as it is. Returns `directory`.
  static std::filesystem::path fetchFiles(const std::filesystem::path& directory,
                                          AsrModelVersion version,
                                          ParakeetEncoderPrecision encoderPrecision,
                                          const ProgressHandler& progressHandler = {},
                                          const TransferContext& context = {});

  // <models directory>/<version folder>. Throws ModelsDirectoryError without a data folder.
  static std::filesystem::path defaultFolder(AsrModelVersion version);

  // Every required model file and the vocabulary exist in repositoryFolder(folder, version).
  // Never throws.
  static bool modelsExist(const std::filesystem::path& folder, AsrModelVersion version,
                          ParakeetEncoderPrecision encoderPrecision);
  // The version named in the folder's path (v3 when none), precision int8.
  static bool modelsExist(const std::filesystem::path& folder);

  // Fetches the version's vocabulary file from the hub when it is missing.
  static void fetchVocabularyDirectly(AsrModelVersion version,
                                      ParakeetEncoderPrecision encoderPrecision,
                                      const std::filesystem::path& folder,
                                      const TransferContext& context = {});

  // load of the v3 set with precision int8 from `directory`, else from defaultFolder(v3).
  static AsrModels loadDefault(
      const std::optional<std::filesystem::path>& directory = std::nullopt,
      const std::optional<MLModelConfiguration>& configuration = std::nullopt,
      std::optional<MLComputeUnits> encoderComputeUnits = std::nullopt,
      const ProgressHandler& progressHandler = {}, const TransferContext& context = {});

  // download (redownload false), then load of the folder it returns.
  static AsrModels downloadAndLoad(
      const std::optional<std::filesystem::path>& directory = std::nullopt,
      const std::optional<MLModelConfiguration>& configuration = std::nullopt,
      AsrModelVersion version = AsrModelVersion::v3,
      ParakeetEncoderPrecision encoderPrecision = ParakeetEncoderPrecision::int8,
      std::optional<MLComputeUnits> encoderComputeUnits = std::nullopt,
      const ProgressHandler& progressHandler = {}, const TransferContext& context = {});

  // CPU only when the environment has a variable "CI", else CPU and Neural Engine.
  static MLModelConfiguration defaultConfiguration(bool allowLowPrecisionAccumulationOnGPU);

  // ---- Vocabulary ----

  // Reads a vocabulary file. Missing: AsrModelsError modelNotFound (its name, its path);
  // unreadable or not JSON: loadingFailed "Vocabulary parsing failed"; JSON of neither shape:
  // loadingFailed "Vocabulary file has unexpected format".
  static ParakeetVocabulary loadVocabulary(const std::filesystem::path& file);

 private:
  ModelPointer encoder_;
  ModelPointer preprocessor_;
  ModelPointer decoder_;
  ModelPointer joint_;
  ModelPointer ctcHead_;
  MLModelConfiguration configuration_;
  std::shared_ptr<const ParakeetVocabulary> vocabulary_;
  AsrModelVersion version_;
};

}  // namespace corvane
