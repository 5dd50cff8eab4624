#include <chrono>
#include <cstdio>

#include "platform/files/path_exists.h"
#include "platform/text/number_text.h"
#include "whisper/core/hub_api.h"
#include "whisper/core/model_utilities.h"
#include "whisper/core/whisper_error.h"
#include "whisper/decoding/audio_encoder.h"
#include "whisper/decoding/feature_extractor.h"
#include "whisper/decoding/text_decoder.h"
#include "whisper/decoding/whisper_ml_model.h"
#include "whisper/shell/larkspur.h"
#include "whisper/shell/tokenizer_loading.h"

namespace larkspur {

namespace fs = std::filesystem;
using ferrowind::Logging;
using ferrowind::ModelState;
using ferrowind::WhisperError;
using ferrowind::WhisperErrorKind;

namespace {

using LoadClock = std::chrono::steady_clock;

double secondsSince(LoadClock::time_point start) {
  return std::chrono::duration<double>(LoadClock::now() - start).count();
}

std::string twoDecimals(double value) { return platform::text::fixedPointText(value, 2); }

}  // namespace

void Larkspur::prewarmModels(std::stop_token stop) { loadModels(true, stop); }

void Larkspur::loadModels(bool prewarmMode, std::stop_token stop) {
  setModelState(prewarmMode ? ModelState::prewarming : ModelState::loading);
  const auto start = LoadClock::now();
  if (!modelFolder_) {
    throw WhisperError(WhisperErrorKind::modelsUnavailable, "Model folder is not set.");
  }
  const fs::path& folder = *modelFolder_;
  Logging::debug("Loading models from " + folder.string() +
                 " with prewarmMode: " + (prewarmMode ? "true" : "false"));
  const fs::path melURL = ferrowind::ModelUtilities::modelURL(folder, "MelSpectrogram");
  const fs::path encoderURL = ferrowind::ModelUtilities::modelURL(folder, "AudioEncoder");
  const fs::path decoderURL = ferrowind::ModelUtilities::modelURL(folder, "TextDecoder");
  const fs::path prefillURL =
      ferrowind::ModelUtilities::modelURL(folder, "TextDecoderContextPrefill");
  for (const fs::path& required : {melURL, encoderURL, decoderURL}) {
    if (!platform::files::pathExists(required)) {
      throw WhisperError(WhisperErrorKind::modelsUnavailable,
                         "Model file not found at " + required.string());
    }
  }

  if (auto* model = dynamic_cast<WhisperMLModel*>(featureExtractor_.get())) {
    Logging::debug("Loading feature extractor");
    model->loadModel(melURL, modelCompute_.melCompute, prewarmMode);
    Logging::debug("Loaded feature extractor");
  }
  if (platform::files::pathExists(prefillURL)) {
    Logging::debug("Loading text decoder prefill data");
    auto prefill = std::make_shared<TextDecoderContextPrefill>();
    prefill->loadModel(prefillURL, modelCompute_.prefillCompute, prewarmMode);
    textDecoder_->setPrefillData(std::move(prefill));
    Logging::debug("Loaded text decoder prefill data");
  }
  double decoderSeconds = 0;
  double encoderSeconds = 0;
  if (auto* model = dynamic_cast<WhisperMLModel*>(textDecoder_.get())) {
    Logging::debug("Loading text decoder");
    const auto decoderStart = LoadClock::now();
    model->loadModel(decoderURL, modelCompute_.textDecoderCompute, prewarmMode);
    decoderSeconds = secondsSince(decoderStart);
    Logging::debug("Loaded text decoder in " + twoDecimals(decoderSeconds) + "s");
  }
  if (auto* model = dynamic_cast<WhisperMLModel*>(audioEncoder_.get())) {
    Logging::debug("Loading audio encoder");
    const auto encoderStart = LoadClock::now();
    model->loadModel(encoderURL, modelCompute_.audioEncoderCompute, prewarmMode);
    encoderSeconds = secondsSince(encoderStart);
    Logging::debug("Loaded audio encoder in " + twoDecimals(encoderSeconds) + "s");
  }

  if (prewarmMode) {
    {
      const std::lock_guard lock(sharedStateMutex_);
      currentTimings_.decoderSpecializationTime = decoderSeconds;
      currentTimings_.encoderSpecializationTime = encoderSeconds;
      currentTimings_.prewarmLoadTime = secondsSince(start);
    }
    setModelState(ModelState::prewarmed);
    return;
  }
  loadTokenizerIfNeeded(stop);
  double modelLoading = 0;
  {
    const std::lock_guard lock(sharedStateMutex_);
    currentTimings_.decoderLoadTime = decoderSeconds;
    currentTimings_.encoderLoadTime = encoderSeconds;
    currentTimings_.modelLoading = secondsSince(start) + currentTimings_.prewarmLoadTime;
    modelLoading = currentTimings_.modelLoading;
  }
  setModelState(ModelState::loaded);
  Logging::info("Loaded models for whisper size: " + std::string(description(modelVariant_)) +
                " in " + twoDecimals(modelLoading) + "s");
}

void Larkspur::loadTokenizerIfNeeded(std::stop_token stop) {
  const std::optional<std::int64_t> vocabularySize = textDecoder_->logitsSize();
  const std::optional<std::int64_t> embeddingWidth = audioEncoder_->embedSize();
  if (tokenizer_ && (!tokenizerVariant_ || !vocabularySize || !embeddingWidth)) {
    // A tokenizer the caller gave, or one whose model cannot tell its size, stays.
    Logging::debug("Tokenizer already exists on Larkspur, skipping load");
    return;
  }
  if (!vocabularySize || !embeddingWidth) {
    throw WhisperError(WhisperErrorKind::tokenizerUnavailable, "Tokenizer is unavailable");
  }
  // Each load may bring another model: its size decides the tokenizer, not the last one's.
  textDecoder_->setIsModelMultilingual(*vocabularySize != 51864);
  const ModelVariant variant = variantForModelShape(*vocabularySize, *embeddingWidth);
  if (tokenizer_ && tokenizerVariant_ == variant) {
    Logging::debug("Tokenizer already exists on Larkspur, skipping load");
    return;
  }
  modelVariant_ = variant;
  Logging::debug("Loading tokenizer for " + std::string(description(modelVariant_)));
  const auto start = LoadClock::now();
  std::vector<fs::path> searchPaths;
  if (modelFolder_) {
    searchPaths.push_back(*modelFolder_);
    searchPaths.push_back(ferrowind::HubApi(ferrowind::HubApiConfig{.downloadBase = modelFolder_})
                              .localRepoLocation(tokenizerRepositoryName(modelVariant_)));
  }
  auto loaded = loadTokenizer(modelVariant_, tokenizerFolder_, searchPaths,
                              useBackgroundDownloadSession_, stop);
  const double seconds = secondsSince(start);
  {
    const std::lock_guard lock(sharedStateMutex_);
    currentTimings_.tokenizerLoadTime = seconds;
  }
  setTokenizer(std::move(loaded));
  tokenizerVariant_ = modelVariant_;
  Logging::debug("Loaded tokenizer in " + twoDecimals(seconds) + "s");
}

void Larkspur::unloadModels() {
  setModelState(ModelState::unloading);
  for (WhisperMLModel* model : {dynamic_cast<WhisperMLModel*>(featureExtractor_.get()),
                                dynamic_cast<WhisperMLModel*>(audioEncoder_.get()),
                                dynamic_cast<WhisperMLModel*>(textDecoder_.get())}) {
    if (model) model->unloadModel();
  }
  setModelState(ModelState::unloaded);
  Logging::info("Unloaded all models");
}

void Larkspur::clearState() {
  const std::lock_guard lock(sharedStateMutex_);
  currentTimings_ = resetTimings();
}

}  // namespace larkspur
