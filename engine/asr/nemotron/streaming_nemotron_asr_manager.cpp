#include "engine/asr/nemotron/streaming_nemotron_asr_manager.h"

#include <utility>

#include "engine/foundation/asr_error.h"
#include "platform/text/number_text.h"

namespace corvane {

StreamingNemotronAsrManager::StreamingNemotronAsrManager(
    platform::ml::MLModelConfiguration configuration, NemotronChunkSize chunkSize)
    : configuration_(std::move(configuration)), chunkSize_(chunkSize) {}

std::string StreamingNemotronAsrManager::displayName() const {
  return "Nemotron 0.6B (" + platform::text::integerText(rawValue(chunkSize_)) + "ms)";
}

void StreamingNemotronAsrManager::loadModels() {
  throw ASRError::unsupportedPlatform(
      "The streaming Nemotron engine is not available in this build");
}

// Nothing can be loaded, so nothing can be appended or decoded; refusing keeps a caller from
// believing audio was taken.
void StreamingNemotronAsrManager::appendAudio(const platform::audio::PcmBuffer&) {
  throw ASRError::notInitialized();
}

void StreamingNemotronAsrManager::processBufferedAudio() { throw ASRError::notInitialized(); }

std::string StreamingNemotronAsrManager::finish() { throw ASRError::notInitialized(); }

void StreamingNemotronAsrManager::reset() {}

void StreamingNemotronAsrManager::cleanup() {
  logger_.info("StreamingNemotronAsrManager resources cleaned up");
}

// No text is ever decoded, so the callback would never be called.
void StreamingNemotronAsrManager::setPartialTranscriptCallback(PartialTranscriptCallback) {}

std::string StreamingNemotronAsrManager::partialTranscript() const { return {}; }

}  // namespace corvane
