#include "engine/asr/parakeet/asr_manager.h"

#include <algorithm>
#include <utility>

#include "engine/asr/parakeet/asr_manager_installed.h"
#include "engine/foundation/asr_constants.h"
#include "engine/foundation/audio_converter.h"
#include "engine/foundation/ml_array_cache.h"
#include "platform/audio/audio_format.h"

namespace corvane {

namespace {

// The shapes one window pass takes from the pool: its audio, its audio length, one LSTM state.
std::vector<std::pair<MLArrayCache::Shape, platform::ml::MLMultiArrayDataType>> windowShapes() {
  using platform::ml::MLMultiArrayDataType;
  return {{{1, AsrManager::windowSamples}, MLMultiArrayDataType::float32},
          {{1}, MLMultiArrayDataType::int32},
          {{2, 1, TdtDecoderState::kHiddenSize}, MLMultiArrayDataType::float32}};
}

std::set<int> defaultPunctuationTokenIds() {
  return {ASRConstants::punctuationTokenIds.begin(), ASRConstants::punctuationTokenIds.end()};
}

}  // namespace

const AsrManager::InferenceLengthPolicy AsrManager::InferenceLengthPolicy::encoderFull{1};
const AsrManager::InferenceLengthPolicy AsrManager::InferenceLengthPolicy::preprocessorFull{2};
const AsrManager::InferenceLengthPolicy AsrManager::InferenceLengthPolicy::trimmedTail{4};

AsrManager::InferenceLengthPolicy::InferenceLengthPolicy(
    std::initializer_list<InferenceLengthPolicy> options) {
  for (const InferenceLengthPolicy option : options) rawValue_ |= option.rawValue_;
}

std::string AsrManager::InferenceLengthPolicy::description() const {
  std::string text;
  const auto append = [&](InferenceLengthPolicy option, const char* name) {
    if (!contains(option)) return;
    if (!text.empty()) text += "+";
    text += name;
  };
  append(encoderFull, "encoderFull");
  append(preprocessorFull, "preprocessorFull");
  append(trimmedTail, "trimmedTail");
  return text.empty() ? "actual" : text;
}

const std::array<AsrManager::InferenceLengthPolicy, 5>&
AsrManager::InferenceLengthPolicy::retryOrder() {
  static const std::array<InferenceLengthPolicy, 5> order{encoderFull, preprocessorFull,
                                                          trimmedTail, encoderFull | trimmedTail,
                                                          preprocessorFull | trimmedTail};
  return order;
}

AsrManager::AsrManager(ASRConfig config, std::optional<AsrModels> models)
    : config_(std::move(config)),
      audioConverter_(std::make_unique<AudioConverter>(
          platform::audio::makeFormat(ASRConstants::sampleRate, 1), false)),
      progressEmitter_(std::make_shared<ProgressEmitter>()),
      installed_(std::make_shared<const Installed>(
          Installed{std::nullopt, nullptr, nullptr, nullptr, nullptr,
                    std::make_shared<const ParakeetVocabulary>(), defaultPunctuationTokenIds()})) {
  if (models) install(std::move(*models));
  startBackgroundTask([] { MLArrayCache::shared().prewarm(windowShapes()); });
  // Opening the stream marks the emitter active and sends 0.0, so a listener that subscribes
  // before the first long transcription sees where it starts.
  progressEmitter_->progressStream();
}

AsrManager::~AsrManager() { waitForBackgroundTasks(); }

void AsrManager::initialize(AsrModels models) {
  logger_.info("Loading AsrManager with provided models");
  install(std::move(models));
  logger_.info("AsrManager loaded successfully with provided models");
}

void AsrManager::install(AsrModels models) {
  auto vocabulary = std::make_shared<const ParakeetVocabulary>(models.vocabulary());
  std::set<int> punctuation = ASRConstants::sentenceEndTokenIds(*vocabulary);
  auto next = std::make_shared<const Installed>(
      Installed{models, models.preprocessor(), models.encoder(), models.decoder(), models.joint(),
                std::move(vocabulary), std::move(punctuation)});
  const std::lock_guard lock(mutex_);
  installed_ = std::move(next);
}

void AsrManager::cleanup() {
  {
    const std::lock_guard lock(mutex_);
    installed_ = std::make_shared<const Installed>(
        Installed{std::nullopt, nullptr, nullptr, nullptr, nullptr, installed_->vocabulary,
                  installed_->punctuationTokenIds});
  }
  clearArrayCache();
  logger_.info("AsrManager resources cleaned up");
}

void AsrManager::clearArrayCache() {
  startBackgroundTask([] { MLArrayCache::shared().clear(); });
}

void AsrManager::startBackgroundTask(std::function<void()> task) {
  const std::lock_guard lock(mutex_);
  std::erase_if(backgroundTasks_, [](const std::future<void>& pending) {
    return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
  backgroundTasks_.push_back(std::async(std::launch::async, std::move(task)));
}

void AsrManager::waitForBackgroundTasks() {
  std::vector<std::future<void>> pending;
  {
    const std::lock_guard lock(mutex_);
    pending.swap(backgroundTasks_);
  }
  for (std::future<void>& task : pending) task.wait();
}

std::shared_ptr<const AsrManager::Installed> AsrManager::installed() const {
  const std::lock_guard lock(mutex_);
  return installed_;
}

bool AsrManager::Installed::isAvailable() const {
  if (!decoder || !joint) return false;
  if (!asrModels || asrModels->version() == AsrModelVersion::tdtCtc110m) {
    return preprocessor != nullptr;
  }
  return preprocessor && encoder;
}

bool AsrManager::isAvailable() const { return installed()->isAvailable(); }

bool AsrManager::usesMelChunkContext() const {
  if (config_.melChunkContextOverride) return *config_.melChunkContextOverride;
  const auto current = installed();
  return !(current->asrModels && isV3Family(current->asrModels->version()));
}

std::optional<bool> AsrManager::isTdtCtc110mModel() const {
  const auto current = installed();
  if (current->asrModels && current->asrModels->version() == AsrModelVersion::tdtCtc110m) {
    return true;
  }
  return std::nullopt;
}

std::optional<AsrModels> AsrManager::asrModels() const { return installed()->asrModels; }

std::shared_ptr<const ParakeetVocabulary> AsrManager::vocabulary() const {
  return installed()->vocabulary;
}

std::set<int> AsrManager::punctuationTokenIds() const { return installed()->punctuationTokenIds; }

ProgressStream AsrManager::progressStream() { return progressEmitter_->progressStream(); }

std::function<void(double)> AsrManager::relayProgress() const {
  return [emitter = std::weak_ptr<ProgressEmitter>(progressEmitter_)](double fraction) {
    if (const auto alive = emitter.lock()) alive->report(fraction);
  };
}

std::string AsrManager::convertTokensToText(std::span<const int> tokenIds) const {
  if (tokenIds.empty()) return {};
  const auto current = installed();
  std::string text;
  for (const int id : tokenIds) {
    const auto piece = current->vocabulary->find(id);
    if (piece != current->vocabulary->end()) text += piece->second;
  }
  static constexpr std::string_view marker = ASRConstants::wordBoundaryPrefix;
  std::string spaced;
  spaced.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    if (text.compare(at, marker.size(), marker) == 0) {
      spaced += ' ';
      at += marker.size();
    } else {
      spaced += text[at++];
    }
  }
  const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  const auto first = std::find_if_not(spaced.begin(), spaced.end(), isBlank);
  const auto last = std::find_if_not(spaced.rbegin(), spaced.rend(), isBlank).base();
  return first < last ? std::string(first, last) : std::string();
}

}  // namespace corvane
