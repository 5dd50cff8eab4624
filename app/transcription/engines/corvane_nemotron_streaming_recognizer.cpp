#include "app/transcription/engines/corvane_nemotron_streaming_recognizer.h"

#include <optional>
#include <utility>

#include "app/transcription/engines/corvane_progress_relay.h"
#include "engine/asr/nemotron/nemotron_chunk_size.h"
#include "engine/asr/nemotron/streaming_nemotron_asr_manager.h"
#include "engine/models/download_progress.h"

namespace sayl {

CorvaneNemotronStreamingRecognizer::CorvaneNemotronStreamingRecognizer(
    NemotronChunkSize chunkSize, std::filesystem::path modelsDirectory)
    : recognizer_(std::make_unique<corvane::StreamingNemotronAsrManager>(std::nullopt, chunkSize)),
      modelsDirectory_(std::move(modelsDirectory)) {}

CorvaneNemotronStreamingRecognizer::~CorvaneNemotronStreamingRecognizer() = default;

void CorvaneNemotronStreamingRecognizer::downloadAndLoadModels(
    const EngineProgressHandler& progress) {
  const corvane::ProgressHandler relay = corvaneProgressRelay(progress);
  recognizer_->downloadAndLoadModels(modelsDirectory_, std::nullopt, relay);
}

std::string CorvaneNemotronStreamingRecognizer::processAudio(
    const platform::audio::PcmBuffer& buffer) {
  return recognizer_->processAudio(buffer);
}

std::string CorvaneNemotronStreamingRecognizer::finish() { return recognizer_->finish(); }

void CorvaneNemotronStreamingRecognizer::reset() { recognizer_->reset(); }

void CorvaneNemotronStreamingRecognizer::cleanup() { recognizer_->cleanup(); }

void CorvaneNemotronStreamingRecognizer::setPartialTranscriptCallback(
    PartialTranscriptHandler handler) {
  recognizer_->setPartialTranscriptCallback(std::move(handler));
}

}  // namespace sayl
