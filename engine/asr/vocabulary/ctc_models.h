#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/asr/vocabulary/ctc_vocabulary.h"
#include "engine/models/repo.h"
#include "platform/ml/ml_model_configuration.h"

namespace platform::ml {
class MLModel;
}

namespace corvane {

enum class CtcModelVariant { ctc110m, ctc06b };

std::span<const CtcModelVariant> allCtcModelVariants();
std::string_view rawValue(CtcModelVariant variant);
std::optional<CtcModelVariant> ctcModelVariantFromRawValue(std::string_view text);
std::string_view displayName(CtcModelVariant variant);
Repo repo(CtcModelVariant variant);

// A model loaded straight from its folder with the configuration.
std::shared_ptr<platform::ml::MLModel> loadMLModel(
    const std::filesystem::path& url, const platform::ml::MLModelConfiguration& configuration);

// The mel-spectrogram and CTC encoder models of a variant with their vocabulary. Copies share the
// loaded models.
struct CtcModels {
  std::shared_ptr<platform::ml::MLModel> melSpectrogram;
  std::shared_ptr<platform::ml::MLModel> encoder;
  platform::ml::MLModelConfiguration configuration;
  CtcVocabulary vocabulary;
  CtcModelVariant variant = CtcModelVariant::ctc110m;
  // The folder the vocabulary was read from; its tokenizer spells terms for these models.
  std::filesystem::path folder;

  static inline const std::vector<std::string> modelFileNames = {"MelSpectrogram.mlmodelc",
                                                                 "AudioEncoder.mlmodelc"};

  static std::filesystem::path defaultCacheDirectory(CtcModelVariant variant);
  static platform::ml::MLModelConfiguration defaultConfiguration();
  static bool modelsExist(const std::filesystem::path& folder);

  // The variant's folder once its models are on disk and loadable (and its vocabulary there).
  static std::filesystem::path download(const std::optional<std::filesystem::path>& directory,
                                        CtcModelVariant variant, bool force);
  static CtcModels load(const std::filesystem::path& directory, CtcModelVariant variant);
  static CtcModels downloadAndLoad(const std::optional<std::filesystem::path>& directory,
                                   CtcModelVariant variant);
  static CtcModels loadDirect(const std::filesystem::path& directory, CtcModelVariant variant);
  // An empty vocabulary when the file is JSON of another shape.
  static CtcVocabulary loadVocabulary(const std::filesystem::path& folder);
};

}  // namespace corvane
