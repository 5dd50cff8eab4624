#include "app/transcription/engines/whisper_decoding_options.h"

namespace sayl {

WhisperDecodingOptions whisperDecodingOptions() {
  WhisperDecodingOptions options;
  options.verbose = false;
  options.task = WhisperDecodingTask::transcribe;
  options.language = std::nullopt;
  options.temperature = 0.0f;
  options.temperatureIncrementOnFallback = 0.2f;
  options.temperatureFallbackCount = 2;
  options.sampleLength = 224;
  options.topK = 5;
  options.usePrefillPrompt = true;
  options.usePrefillCache = true;
  options.detectLanguage = true;
  options.skipSpecialTokens = true;
  options.withoutTimestamps = false;
  options.wordTimestamps = false;
  options.maxInitialTimestamp = std::nullopt;
  options.maxWindowSeek = std::nullopt;
  options.clipTimestamps = {};
  options.windowClipTime = 1.0f;
  options.promptTokens = std::nullopt;
  options.prefixTokens = std::nullopt;
  options.suppressBlank = false;
  options.supressTokens = {};
  options.compressionRatioThreshold = 2.4f;
  options.logProbThreshold = -1.0f;
  options.firstTokenLogProbThreshold = -1.5f;
  options.noSpeechThreshold = 0.6f;
  options.concurrentWorkerCount = 16;
  options.chunkingStrategy = WhisperChunkingStrategy::none;
  return options;
}

WhisperDecodingOptions whisperWarmUpOptions() {
  WhisperDecodingOptions options = whisperDecodingOptions();
  options.language = "en";
  options.detectLanguage = false;
  options.temperatureFallbackCount = 0;
  options.sampleLength = 8;
  return options;
}

}  // namespace sayl
