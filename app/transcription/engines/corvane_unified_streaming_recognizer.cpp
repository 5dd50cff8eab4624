#include "app/transcription/engines/corvane_unified_streaming_recognizer.h"

#include <utility>

#include "app/transcription/engines/corvane_progress_relay.h"
#include "engine/asr/streaming/streaming_unified_asr_manager.h"
#include "engine/asr/streaming/unified_config.h"
#include "engine/models/download_progress.h"

namespace sayl {

CorvaneUnifiedStreamingRecognizer::CorvaneUnifiedStreamingRecognizer(
    const UnifiedConfig& config, UnifiedEncoderPrecision precision,
    std::filesystem::path modelsDirectory)
    : recognizer_(
          std::make_unique<corvane::StreamingUnifiedAsrManager>(std::nullopt, config, precision)),
      modelsDirectory_(std::move(modelsDirectory)) {}

CorvaneUnifiedStreamingRecognizer::~CorvaneUnifiedStreamingRecognizer() = default;

void CorvaneUnifiedStreamingRecognizer::downloadAndLoadModels(
    const EngineProgressHandler& progress) {
  const corvane::ProgressHandler relay = corvaneProgressRelay(progress);
  recognizer_->downloadAndLoadModels(modelsDirectory_, std::nullopt, relay);
}

void CorvaneUnifiedStreamingRecognizer::appendAudio(const platform::audio::PcmBuffer& buffer) {
  recognizer_->appendAudio(buffer);
}

void CorvaneUnifiedStreamingRecognizer::processBufferedAudio() {
  recognizer_->processBufferedAudio();
}

std::string CorvaneUnifiedStreamingRecognizer::finish() { return recognizer_->finish(); }

void CorvaneUnifiedStreamingRecognizer::reset() { recognizer_->reset(); }

void CorvaneUnifiedStreamingRecognizer::cleanup() { recognizer_->cleanup(); }

void CorvaneUnifiedStreamingRecognizer::setPartialTranscriptCallback(
    PartialTranscriptHandler handler) {
  recognizer_->setPartialTranscriptCallback(std::move(handler));
}

}  // namespace sayl
