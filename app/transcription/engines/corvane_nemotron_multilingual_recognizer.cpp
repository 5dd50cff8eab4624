#include "app/transcription/engines/corvane_nemotron_multilingual_recognizer.h"

#include <stdexcept>
#include <utility>

#include "app/transcription/engines/corvane_progress_relay.h"
#include "engine/asr/nemotron/streaming_nemotron_multilingual_asr_manager.h"
#include "engine/models/download_progress.h"

namespace sayl {

CorvaneNemotronMultilingualModelSet::CorvaneNemotronMultilingualModelSet(
    corvane::SharedNemotronMultilingualModels models)
    : models_(
          std::make_unique<const corvane::SharedNemotronMultilingualModels>(std::move(models))) {}

CorvaneNemotronMultilingualModelSet::~CorvaneNemotronMultilingualModelSet() = default;

CorvaneNemotronMultilingualRecognizer::CorvaneNemotronMultilingualRecognizer()
    : recognizer_(std::make_unique<corvane::StreamingNemotronMultilingualAsrManager>()) {}

CorvaneNemotronMultilingualRecognizer::~CorvaneNemotronMultilingualRecognizer() = default;

void CorvaneNemotronMultilingualRecognizer::loadSharedModels(
    std::shared_ptr<const NemotronMultilingualModelSet> models) {
  const auto* set = dynamic_cast<const CorvaneNemotronMultilingualModelSet*>(models.get());
  if (set == nullptr) {
    throw std::invalid_argument("The multilingual recognizer takes only the engine's model sets");
  }
  recognizer_->loadSharedModels(set->models());
}

std::string CorvaneNemotronMultilingualRecognizer::processAudio(
    const platform::audio::PcmBuffer& buffer) {
  return recognizer_->processAudio(buffer);
}

std::string CorvaneNemotronMultilingualRecognizer::flush() { return recognizer_->flush(); }

void CorvaneNemotronMultilingualRecognizer::reset() { recognizer_->reset(); }

void CorvaneNemotronMultilingualRecognizer::cleanup() { recognizer_->cleanup(); }

void CorvaneNemotronMultilingualRecognizer::setPartialTranscriptCallback(
    PartialTranscriptHandler handler) {
  recognizer_->setPartialTranscriptCallback(std::move(handler));
}

std::optional<std::string> CorvaneNemotronMultilingualRecognizer::detectedLanguage() {
  return recognizer_->detectedLanguage();
}

std::filesystem::path downloadCorvaneMultilingualVariant(
    const std::filesystem::path& modelsDirectory, const std::string& language,
    int chunkMilliseconds, const EngineProgressHandler& progress) {
  const corvane::ProgressHandler relay = corvaneProgressRelay(progress);
  return corvane::StreamingNemotronMultilingualAsrManager::downloadVariant(
      language, chunkMilliseconds, modelsDirectory, relay);
}

std::shared_ptr<const NemotronMultilingualModelSet> loadCorvaneMultilingualModels(
    const std::filesystem::path& variantFolder) {
  return std::make_shared<const CorvaneNemotronMultilingualModelSet>(
      corvane::StreamingNemotronMultilingualAsrManager::load(variantFolder));
}

}  // namespace sayl
