#include "whisper/shell/larkspur.h"

#include <set>

#include "engine/models/download_paths.h"
#include "whisper/core/device_information.h"
#include "whisper/core/hub_api.h"
#include "whisper/core/whisper_error.h"
#include "whisper/decoding/audio_encoder.h"
#include "whisper/decoding/audio_processing.h"
#include "whisper/decoding/constants.h"
#include "whisper/decoding/feature_extractor.h"
#include "whisper/decoding/segment_seeker.h"
#include "whisper/decoding/text_decoder.h"
#include "whisper/decoding/transcription_progress_counter.h"
#include "whisper/shell/model_support_fetch.h"

namespace larkspur {

namespace fs = std::filesystem;
using ferrowind::Logging;
using ferrowind::ModelState;
using ferrowind::WhisperError;
using ferrowind::WhisperErrorKind;

namespace {

constexpr const char* defaultModelRepo = "ferrowindinc/larkspur-coreml";

std::string hubEndpointOrDefault(const std::optional<std::string>& endpoint) {
  return endpoint.value_or(std::string(Constants::defaultRemoteEndpoint));
}

// The distinct top folders of the listed names. A top folder becomes a local path below the
// snapshot, so one that could leave it is refused.
std::set<std::string> topFolders(const std::vector<std::string>& names) {
  std::set<std::string> folders;
  for (const std::string& name : names) {
    const std::string top = name.substr(0, name.find('/'));
    if (!corvane::DownloadUtils::isContainedRelativePath(top) || top.empty() || top == ".") {
      throw WhisperError(WhisperErrorKind::modelsUnavailable,
                         "The model hub listed an unsafe model folder: " + top);
    }
    folders.insert(top);
  }
  return folders;
}

LarkspurConfig convenienceConfig(
    std::optional<std::string> model, std::optional<fs::path> downloadBase,
    std::optional<std::string> modelRepo, std::optional<fs::path> modelFolder,
    std::optional<fs::path> tokenizerFolder, std::optional<ModelComputeOptions> computeOptions,
    std::shared_ptr<AudioProcessing> audioProcessor,
    std::shared_ptr<FeatureExtracting> featureExtractor,
    std::shared_ptr<AudioEncoding> audioEncoder, std::shared_ptr<TextDecoding> textDecoder,
    std::optional<std::vector<std::shared_ptr<LogitsFiltering>>> logitsFilters,
    std::shared_ptr<SegmentSeeking> segmentSeeker, bool verbose, Logging::LogLevel logLevel,
    std::optional<bool> prewarm, std::optional<bool> load, bool download,
    bool useBackgroundDownloadSession) {
  LarkspurConfig config;
  config.model = std::move(model);
  config.downloadBase = std::move(downloadBase);
  config.modelRepo = std::move(modelRepo);
  config.modelFolder = std::move(modelFolder);
  config.tokenizerFolder = std::move(tokenizerFolder);
  config.computeOptions = computeOptions;
  config.audioProcessor = std::move(audioProcessor);
  config.featureExtractor = std::move(featureExtractor);
  config.audioEncoder = std::move(audioEncoder);
  config.textDecoder = std::move(textDecoder);
  config.logitsFilters = std::move(logitsFilters);
  config.segmentSeeker = std::move(segmentSeeker);
  config.verbose = verbose;
  config.logLevel = logLevel;
  config.prewarm = prewarm;
  config.load = load;
  config.download = download;
  config.useBackgroundDownloadSession = useBackgroundDownloadSession;
  return config;
}

}  // namespace

Larkspur::Larkspur(const LarkspurConfig& config, std::stop_token stop)
    : modelCompute_(config.computeOptions.value_or(ModelComputeOptions{})),
      audioInputConfig_(config.audioInputConfig.value_or(AudioInputConfig{})),
      audioProcessor_(config.audioProcessor ? config.audioProcessor
                                            : std::make_shared<AudioProcessor>()),
      featureExtractor_(config.featureExtractor ? config.featureExtractor
                                                : std::make_shared<FeatureExtractor>()),
      audioEncoder_(config.audioEncoder ? config.audioEncoder : std::make_shared<AudioEncoder>()),
      textDecoder_(config.textDecoder ? config.textDecoder : std::make_shared<TextDecoder>()),
      segmentSeeker_(config.segmentSeeker ? config.segmentSeeker
                                          : std::make_shared<SegmentSeeker>()),
      voiceActivityDetector_(config.voiceActivityDetector),
      currentTimings_(resetTimings()),
      progress_(std::make_shared<TranscriptionProgressCounter>()),
      tokenizerFolder_(config.tokenizerFolder ? config.tokenizerFolder : config.downloadBase),
      useBackgroundDownloadSession_(config.useBackgroundDownloadSession) {
  if (config.logitsFilters) {
    textDecoder_->setLogitsFilters({config.logitsFilters->begin(), config.logitsFilters->end()});
  }
  Logging::shared().setLogLevel(config.verbose ? config.logLevel : Logging::LogLevel::none);

  setupModels(config.model, config.downloadBase, config.modelRepo, config.modelToken,
              config.modelFolder, config.download, std::string(Constants::defaultRemoteConfigName),
              hubEndpointOrDefault(config.modelEndpoint), stop);
  if (config.prewarm.value_or(false)) {
    Logging::info("Prewarming models...");
    prewarmModels(stop);
  }
  if (config.load.value_or(config.modelFolder.has_value())) {
    Logging::info("Loading models...");
    loadModels(false, stop);
  }
}

Larkspur::Larkspur(std::optional<std::string> model, std::optional<fs::path> downloadBase,
                   std::optional<std::string> modelRepo, std::optional<fs::path> modelFolder,
                   std::optional<fs::path> tokenizerFolder,
                   std::optional<ModelComputeOptions> computeOptions,
                   std::shared_ptr<AudioProcessing> audioProcessor,
                   std::shared_ptr<FeatureExtracting> featureExtractor,
                   std::shared_ptr<AudioEncoding> audioEncoder,
                   std::shared_ptr<TextDecoding> textDecoder,
                   std::optional<std::vector<std::shared_ptr<LogitsFiltering>>> logitsFilters,
                   std::shared_ptr<SegmentSeeking> segmentSeeker, bool verbose,
                   Logging::LogLevel logLevel, std::optional<bool> prewarm,
                   std::optional<bool> load, bool download, bool useBackgroundDownloadSession,
                   std::stop_token stop)
    : Larkspur(convenienceConfig(std::move(model), std::move(downloadBase), std::move(modelRepo),
                                 std::move(modelFolder), std::move(tokenizerFolder), computeOptions,
                                 std::move(audioProcessor), std::move(featureExtractor),
                                 std::move(audioEncoder), std::move(textDecoder),
                                 std::move(logitsFilters), std::move(segmentSeeker), verbose,
                                 logLevel, prewarm, load, download, useBackgroundDownloadSession),
               stop) {}

Larkspur::~Larkspur() = default;

TranscriptionTimings Larkspur::resetTimings() { return TranscriptionTimings{}; }

TranscriptionTimings Larkspur::currentTimings() const {
  const std::lock_guard lock(sharedStateMutex_);
  return currentTimings_;
}

std::shared_ptr<TranscriptionProgressCounter> Larkspur::progress() const {
  const std::lock_guard lock(sharedStateMutex_);
  return progress_;
}

void Larkspur::setTokenizer(std::shared_ptr<const WhisperTokenizer> tokenizer) {
  tokenizer_ = tokenizer;
  tokenizerVariant_.reset();
  textDecoder_->setTokenizer(std::move(tokenizer));
}

void Larkspur::setModelState(ModelState state) {
  const ModelState previous = modelState_;
  modelState_ = state;
  if (modelStateCallback_) modelStateCallback_(previous, state);
}

void Larkspur::setupModels(const std::optional<std::string>& model,
                           const std::optional<fs::path>& downloadBase,
                           const std::optional<std::string>& modelRepo,
                           const std::optional<std::string>& modelToken,
                           const std::optional<fs::path>& modelFolder, bool download,
                           const std::string& remoteConfigName, const std::string& endpoint,
                           std::stop_token stop) {
  if (modelFolder) {
    modelFolder_ = *modelFolder;
    return;
  }
  if (!download) return;
  const std::string repo = modelRepo.value_or(defaultModelRepo);
  std::string name;
  if (model) {
    name = *model;
  } else {
    name = fetchModelSupportConfig(repo, downloadBase, modelToken, remoteConfigName, endpoint)
               .modelSupport(deviceName())
               .defaultModel;
  }
  try {
    modelFolder_ = Larkspur::download(name, downloadBase, useBackgroundDownloadSession_, repo,
                                      modelToken, endpoint, nullptr, stop);
  } catch (const std::exception& error) {
    throw WhisperError(
        WhisperErrorKind::modelsUnavailable,
        std::string(
            "Model not found. Please check the model or repo name and try again.\nError: ") +
            error.what());
  }
}

fs::path Larkspur::download(const std::string& variant, const std::optional<fs::path>& downloadBase,
                            bool useBackgroundSession, const std::string& repo,
                            const std::optional<std::string>& token, const std::string& endpoint,
                            const DownloadProgress& progressCallback, std::stop_token stop) {
  const ferrowind::HubApi hub(
      ferrowind::HubApiConfig{.downloadBase = downloadBase,
                              .token = token,
                              .endpoint = endpoint,
                              .useBackgroundSession = useBackgroundSession});
  try {
    std::string pattern = "*" + variant + "/*";
    Logging::debug("Searching for models matching \"" + pattern + "\" in " + repo + " (model)");
    std::set<std::string> folders = topFolders(hub.getFilenames(repo, "main", {pattern}, stop));
    if (folders.size() != 1) {
      Logging::debug("Multiple models found matching \"" + pattern + "\"");
      pattern = "*openai*" + variant + "/*";
      Logging::debug("Searching for models matching \"" + pattern + "\" in " + repo + " (model)");
      folders = topFolders(hub.getFilenames(repo, "main", {pattern}, stop));
    }
    if (folders.size() != 1) {
      throw WhisperError(WhisperErrorKind::modelsUnavailable,
                         std::string(folders.size() < 2 ? "No" : "Multiple") +
                             " models found matching \"" + pattern + "\" in " + repo + " (model)");
    }
    const std::string folderName = *folders.begin();
    Logging::debug("Downloading model " + folderName + "...");
    const fs::path snapshot = hub.snapshot(
        repo, "main", {pattern},
        [&](double fraction) {
          Logging::debug("Download progress:", fraction);
          if (progressCallback) progressCallback(fraction);
        },
        stop);
    return snapshot / folderName;
  } catch (const std::exception& error) {
    Logging::debug(error.what());
    throw;
  }
}

std::string Larkspur::deviceName() {
  return ferrowind::DeviceInformation::current().hardwareModelName;
}

ModelSupport Larkspur::recommendedModels() {
  const std::string device = deviceName();
  Logging::debug("Running on " + device);
  return Constants::fallbackModelSupportConfig().modelSupport(device);
}

ModelSupport Larkspur::recommendedRemoteModels(const std::string& repo,
                                               const std::optional<fs::path>& base,
                                               const std::optional<std::string>& token,
                                               const std::string& remoteConfigName,
                                               const std::string& endpoint) {
  return larkspur::fetchModelSupportConfig(repo, base, token, remoteConfigName, endpoint)
      .modelSupport(deviceName());
}

ModelSupportConfig Larkspur::fetchModelSupportConfig(const std::string& repo,
                                                     const std::optional<fs::path>& base,
                                                     const std::optional<std::string>& token,
                                                     const std::string& remoteConfigName,
                                                     const std::string& endpoint) {
  return larkspur::fetchModelSupportConfig(repo, base, token, remoteConfigName, endpoint);
}

void Larkspur::loggingCallback(std::function<void(const std::string&)> callback) {
  Logging::shared().setLoggingCallback(std::move(callback));
}

}  // namespace larkspur
