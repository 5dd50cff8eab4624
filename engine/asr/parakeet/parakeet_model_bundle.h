#pragma once

#include <concepts>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/asr/parakeet/parakeet_vocabulary.h"
#include "engine/foundation/app_logger.h"
#include "engine/models/download_progress.h"
#include "engine/models/repo.h"
#include "engine/models/stream_download.h"
#include "platform/ml/ml_model_configuration.h"

namespace platform::ml {
class MLModel;
}  // namespace platform::ml

namespace corvane {

// What a Parakeet repository offers, as static members of a configuration type:
//   static constexpr int blankId; static constexpr Repo repo;
//   static constexpr std::string_view displayName, logCategory, preprocessorFile, encoderFile,
//                                     decoderFile, vocabularyFile;
//   static constexpr std::optional<std::string_view> jointFile;        // none: no joint model
//   static constexpr bool hasEncoderChoice;                            // an fp32 encoder too
//   static constexpr std::optional<std::string_view> fp32EncoderFile;
// encoderFile is the only encoder, or the int8 one when there is a choice.
template <typename Config>
concept ParakeetLanguageModelConfig = requires {
  { Config::blankId } -> std::convertible_to<int>;
  { Config::repo } -> std::convertible_to<Repo>;
  { Config::displayName } -> std::convertible_to<std::string_view>;
  { Config::logCategory } -> std::convertible_to<std::string_view>;
  { Config::preprocessorFile } -> std::convertible_to<std::string_view>;
  { Config::encoderFile } -> std::convertible_to<std::string_view>;
  { Config::decoderFile } -> std::convertible_to<std::string_view>;
  { Config::vocabularyFile } -> std::convertible_to<std::string_view>;
  { Config::jointFile } -> std::convertible_to<std::optional<std::string_view>>;
  { Config::hasEncoderChoice } -> std::convertible_to<bool>;
  { Config::fp32EncoderFile } -> std::convertible_to<std::optional<std::string_view>>;
};

// A configuration type's values at run time, so the bundle's work is compiled once.
struct ParakeetLanguageModelDescription {
  int blankId = 0;
  Repo repo = Repo::parakeetV3;
  std::string displayName;
  std::string logCategory;
  std::string preprocessorFile;
  std::string encoderFile;
  std::string decoderFile;
  std::string vocabularyFile;
  std::optional<std::string> jointFile;
  bool hasEncoderChoice = false;
  std::optional<std::string> fp32EncoderFile;

  template <ParakeetLanguageModelConfig Config>
  static ParakeetLanguageModelDescription of() {
    const auto text = [](std::optional<std::string_view> value) -> std::optional<std::string> {
      if (!value) return std::nullopt;
      return std::string(*value);
    };
    return {Config::blankId,
            Config::repo,
            std::string(Config::displayName),
            std::string(Config::logCategory),
            std::string(Config::preprocessorFile),
            std::string(Config::encoderFile),
            std::string(Config::decoderFile),
            std::string(Config::vocabularyFile),
            text(Config::jointFile),
            Config::hasEncoderChoice,
            text(Config::fp32EncoderFile)};
  }
};

// The models and vocabulary of one loaded bundle.
struct ParakeetModelBundle {
  std::shared_ptr<platform::ml::MLModel> preprocessor;
  std::shared_ptr<platform::ml::MLModel> encoder;
  std::shared_ptr<platform::ml::MLModel> decoder;
  std::shared_ptr<platform::ml::MLModel> joint;  // null when the repository has no joint model
  platform::ml::MLModelConfiguration configuration;
  ParakeetVocabulary vocabulary;
  int blankId = 0;

  // The work behind ParakeetLanguageModels, for a description and the bundle's logger. The
  // folder is the repository's own folder; the downloader fetches and loads from its parent /
  // the repository's folder name, while the presence test and the vocabulary use the folder.
  static platform::ml::MLModelConfiguration defaultConfiguration();
  static std::filesystem::path defaultFolder(const ParakeetLanguageModelDescription& description);
  static bool modelsExist(const ParakeetLanguageModelDescription& description,
                          const std::filesystem::path& folder);
  static std::filesystem::path download(const ParakeetLanguageModelDescription& description,
                                        const AppLogger& logger,
                                        const std::optional<std::filesystem::path>& folder,
                                        bool useInt8Encoder, bool downloadBothEncoders, bool force,
                                        const ProgressHandler& progressHandler,
                                        const TransferContext& context);
  static ParakeetModelBundle load(
      const ParakeetLanguageModelDescription& description, const AppLogger& logger,
      const std::filesystem::path& folder, bool useInt8Encoder,
      const std::optional<platform::ml::MLModelConfiguration>& configuration,
      const ProgressHandler& progressHandler, const TransferContext& context);
  // Missing: AsrModelsError modelNotFound; unreadable: std::filesystem::filesystem_error; not a
  // vocabulary: AsrModelsError loadingFailed.
  static ParakeetVocabulary loadVocabulary(const ParakeetLanguageModelDescription& description,
                                           const AppLogger& logger,
                                           const std::filesystem::path& folder);
};

// A ready-made bundle for any Parakeet repository with a preprocessor, an encoder, a decoder, an
// optional joint model and a vocabulary, described by `Config`. Operations run on the caller's
// thread and keep nothing between calls; `context.stop` cancels them.
template <ParakeetLanguageModelConfig Config>
struct ParakeetLanguageModels : ParakeetModelBundle {
  static const AppLogger& logger() {
    static const AppLogger instance{std::string(Config::logCategory)};
    return instance;
  }
  static const ParakeetLanguageModelDescription& description() {
    static const ParakeetLanguageModelDescription instance =
        ParakeetLanguageModelDescription::of<Config>();
    return instance;
  }

  // <models directory>/<repository folder>.
  static std::filesystem::path defaultFolder() {
    return ParakeetModelBundle::defaultFolder(description());
  }
  // Every file a load needs is in the folder (either encoder when there is a choice).
  static bool modelsExist(const std::filesystem::path& folder) {
    return ParakeetModelBundle::modelsExist(description(), folder);
  }
  // Fetches and load-checks the repository's models unless they are present; `force` removes
  // the repository's folder first. Returns the folder.
  static std::filesystem::path download(
      const std::optional<std::filesystem::path>& folder = std::nullopt, bool useInt8Encoder = true,
      bool downloadBothEncoders = false, bool force = false,
      const ProgressHandler& progressHandler = {}, const TransferContext& context = {}) {
    return ParakeetModelBundle::download(description(), logger(), folder, useInt8Encoder,
                                         downloadBothEncoders, force, progressHandler, context);
  }
  static ParakeetLanguageModels load(
      const std::filesystem::path& folder, bool useInt8Encoder = true,
      const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
      const ProgressHandler& progressHandler = {}, const TransferContext& context = {}) {
    return ParakeetLanguageModels(ParakeetModelBundle::load(
        description(), logger(), folder, useInt8Encoder, configuration, progressHandler, context));
  }
  static ParakeetLanguageModels downloadAndLoad(
      const std::optional<std::filesystem::path>& folder = std::nullopt, bool useInt8Encoder = true,
      const std::optional<platform::ml::MLModelConfiguration>& configuration = std::nullopt,
      const ProgressHandler& progressHandler = {}, const TransferContext& context = {}) {
    const std::filesystem::path ready =
        download(folder, useInt8Encoder, false, false, progressHandler, context);
    return load(ready, useInt8Encoder, configuration, progressHandler, context);
  }
  static ParakeetVocabulary loadVocabulary(const std::filesystem::path& folder) {
    return ParakeetModelBundle::loadVocabulary(description(), logger(), folder);
  }

 private:
  explicit ParakeetLanguageModels(ParakeetModelBundle bundle)
      : ParakeetModelBundle(std::move(bundle)) {}
};

}  // namespace corvane
