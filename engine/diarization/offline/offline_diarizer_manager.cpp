#include "engine/diarization/offline/offline_diarizer_manager.h"

#include <chrono>
#include <string_view>

#include "engine/diarization/diarization_log.h"
#include "engine/diarization/offline/offline_diarization_error.h"
#include "engine/diarization/offline/offline_diarization_log.h"
#include "engine/diarization/offline/offline_embedding_extractor.h"
#include "engine/diarization/offline/plda_transform.h"
#include "engine/foundation/zero_copy_diarizer_feature_provider.h"
#include "engine/models/hub_request.h"
#include "engine/models/retry_policy.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/text/number_text.h"

namespace corvane {
namespace {

using platform::text::fixedPointText;

constexpr std::string_view kCpuPathDefectWarning =
    "System version 14 has a known bug in its CPU neural-network library that can crash offline "
    "diarization (a bad memory access inside that library) when predictions run on its CPU path. "
    "Reproduced 1200/1200 with the CPU and Neural Engine compute units on hosts without a Neural "
    "Engine; serialization does not help. Routing to all compute units is reported to stop "
    "reproduction but is unverified. Fixed in version 15.";

bool hasCpuPathDefect(const OfflineDiarizerManager::SystemVersion& version) {
  return version.major == 14;
}

// The repository's folder under the models folder, where every diarizer's models live.
std::filesystem::path diarizerCacheFolder(const std::filesystem::path& folder) {
  return folder / "speaker-diarization";
}

void purgeDiarizerCache(const std::filesystem::path& folder) {
  const auto target = diarizerCacheFolder(folder);
  std::error_code error;
  if (!std::filesystem::exists(target, error)) return;
  std::filesystem::remove_all(target);
}

// A failure no fresh download cures, and one whose purge would throw away shared files for
// nothing.
bool keepsTheCache(const std::exception_ptr& error) {
  return DownloadUtils::offlineMode() || RetryPolicy::isCancellation(error) ||
         RetryPolicy::isRetryable(error);
}

std::string loadErrorDescription(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& exception) {
    return exception.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

OfflineDiarizerManager::OfflineDiarizerManager(OfflineDiarizerConfig config,
                                               SystemVersion systemVersion)
    : config_(std::move(config)), systemVersion_(systemVersion) {}

void OfflineDiarizerManager::initialize(OfflineDiarizerModels models) {
  if (hasCpuPathDefect(systemVersion_)) offlineDiarizerLog().warning(kCpuPathDefectWarning);
  models_ = std::move(models);
  offlineDiarizerLog().info("Offline diarizer models initialized");
}

void OfflineDiarizerManager::prepareModels(
    const std::optional<std::filesystem::path>& directory,
    const std::optional<platform::ml::MLModelConfiguration>& configuration, bool forceRedownload) {
  const AppLogger& log = offlineDiarizerLog();
  if (!forceRedownload && models_) {
    log.debug("Offline diarizer models already prepared; skipping load");
    return;
  }
  const std::filesystem::path folder =
      std::filesystem::absolute(directory.value_or(OfflineDiarizerModels::defaultModelsDirectory()))
          .lexically_normal();
  if (forceRedownload) {
    // Offline, a purge could only lose the models every diarizer shares.
    if (DownloadUtils::offlineMode()) {
      throw OfflineDiarizationError::modelNotLoaded(
          "a forced reload needs the network, and offline mode is on");
    }
    try {
      purgeDiarizerCache(folder);
    } catch (const std::exception& error) {
      log.warning(std::string("Failed to purge diarizer cache during forced reload: ") +
                  error.what());
    }
  }
  try {
    initialize(OfflineDiarizerModels::load(folder, configuration));
    prewarmModels();
    log.info("Offline diarizer models loaded from " + folder.string());
    return;
  } catch (...) {
    const std::exception_ptr first = std::current_exception();
    log.error("Initial offline diarizer model load failed: " + loadErrorDescription(first));
    if (keepsTheCache(first)) throw;
  }
  log.info("Attempting fallback download and compilation");
  try {
    purgeDiarizerCache(folder);
  } catch (const std::exception& error) {
    log.warning(std::string("Failed to remove cached diarizer repo before fallback: ") +
                error.what());
  }
  try {
    initialize(OfflineDiarizerModels::load(folder, configuration));
  } catch (const std::exception& error) {
    log.error(std::string("Fallback offline diarizer model load failed: ") + error.what());
    throw;
  }
  prewarmModels();
  log.info("Fallback download + compile completed in " +
           fixedPointText(models_->compilationDuration, 2) + "s at " + folder.string());
}

void OfflineDiarizerManager::prewarmModels() const {
  const AppLogger& log = offlineDiarizerLog();
  const std::int64_t window = config_.samplesPerWindow();
  auto start = std::chrono::steady_clock::now();
  try {
    const auto audio = platform::ml::MLMultiArray::create(
        {1, 1, window}, platform::ml::MLMultiArrayDataType::float32);
    models_->segmentationModel->prediction(
        ZeroCopyDiarizerFeatureProvider({{"audio", platform::ml::MLFeatureValue(audio)}}));
    log.debug("Segmentation model prewarmed in " + fixedPointText(secondsSince(start), 3) + "s");
  } catch (const std::exception& error) {
    log.debug(std::string("Segmentation prewarm skipped: ") + error.what());
  }
  start = std::chrono::steady_clock::now();
  try {
    const auto extractor = OfflineEmbeddingExtractor::make(
        models_->fbankModel, models_->embeddingModel,
        PLDATransform(models_->pldaRhoModel, models_->pldaPsi), config_);
    SegmentationOutput silence;
    silence.logProbs = {{{0.0f}}};
    silence.speakerWeights = {{{1.0f}}};
    silence.numChunks = 1;
    silence.numFrames = 1;
    silence.numSpeakers = 1;
    silence.chunkOffsets = {0.0};
    silence.frameDuration = std::max(config_.segmentation.windowDurationSeconds, 0.001);
    extractor.extractEmbeddings(std::vector<float>(static_cast<std::size_t>(window), 0.0f),
                                silence);
    log.debug("Embedding stack prewarmed in " + fixedPointText(secondsSince(start), 3) + "s");
  } catch (const std::exception& error) {
    log.debug(std::string("Embedding prewarm skipped: ") + error.what());
  }
}

}  // namespace corvane
