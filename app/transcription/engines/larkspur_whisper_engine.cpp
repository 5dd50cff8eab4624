#include "app/transcription/engines/larkspur_whisper_engine.h"

#include <exception>
#include <utility>

#include "platform/log/app_subsystem.h"
#include "platform/log/logger.h"
#include "whisper/decoding/decoding_options.h"
#include "whisper/shell/larkspur.h"

namespace sayl {

namespace {

const platform::log::Logger& larkspurEngineLog() {
  static const platform::log::Logger logger(std::string(platform::log::kAppSubsystem),
                                            "TranscriptionService");
  return logger;
}

platform::ml::MLComputeUnits computeUnits(WhisperComputeUnits units) {
  switch (units) {
    case WhisperComputeUnits::cpuOnly:
      return platform::ml::MLComputeUnits::cpuOnly;
    case WhisperComputeUnits::cpuAndGPU:
      return platform::ml::MLComputeUnits::cpuAndGPU;
    case WhisperComputeUnits::cpuAndNeuralEngine:
      return platform::ml::MLComputeUnits::cpuAndNeuralEngine;
    case WhisperComputeUnits::all:
      break;
  }
  return platform::ml::MLComputeUnits::all;
}

ferrowind::Logging::LogLevel logLevel(WhisperLogLevel level) {
  switch (level) {
    case WhisperLogLevel::debug:
      return ferrowind::Logging::LogLevel::debug;
    case WhisperLogLevel::info:
      return ferrowind::Logging::LogLevel::info;
    case WhisperLogLevel::error:
      return ferrowind::Logging::LogLevel::error;
    case WhisperLogLevel::none:
      break;
  }
  return ferrowind::Logging::LogLevel::none;
}

std::vector<WhisperTranscription> transcriptionsOf(
    const std::vector<std::shared_ptr<larkspur::TranscriptionResult>>& results) {
  std::vector<WhisperTranscription> transcriptions;
  for (const auto& result : results) {
    WhisperTranscription transcription{
        .text = result->text(), .segments = {}, .language = result->language()};
    for (const auto& segment : result->segments()) {
      transcription.segments.push_back({.text = segment.text,
                                        .start = segment.start,
                                        .end = segment.end,
                                        .avgLogprob = segment.avgLogprob,
                                        .compressionRatio = segment.compressionRatio});
    }
    transcriptions.push_back(std::move(transcription));
  }
  return transcriptions;
}

}  // namespace

larkspur::DecodingOptions LarkspurWhisperEngine::decodingOptions(
    const WhisperDecodingOptions& options) {
  larkspur::DecodingOptions mapped;
  mapped.verbose = options.verbose;
  mapped.task = options.task == WhisperDecodingTask::translate ? larkspur::DecodingTask::translate
                                                               : larkspur::DecodingTask::transcribe;
  mapped.language = options.language;
  mapped.temperature = options.temperature;
  mapped.temperatureIncrementOnFallback = options.temperatureIncrementOnFallback;
  mapped.temperatureFallbackCount = options.temperatureFallbackCount;
  mapped.sampleLength = options.sampleLength;
  mapped.topK = options.topK;
  mapped.usePrefillPrompt = options.usePrefillPrompt;
  mapped.usePrefillCache = options.usePrefillCache;
  mapped.detectLanguage = options.detectLanguage;
  mapped.skipSpecialTokens = options.skipSpecialTokens;
  mapped.withoutTimestamps = options.withoutTimestamps;
  mapped.wordTimestamps = options.wordTimestamps;
  mapped.maxInitialTimestamp = options.maxInitialTimestamp;
  mapped.maxWindowSeek = options.maxWindowSeek;
  mapped.clipTimestamps = options.clipTimestamps;
  mapped.windowClipTime = options.windowClipTime;
  if (options.promptTokens) {
    mapped.promptTokens.emplace(options.promptTokens->begin(), options.promptTokens->end());
  }
  if (options.prefixTokens) {
    mapped.prefixTokens.emplace(options.prefixTokens->begin(), options.prefixTokens->end());
  }
  mapped.suppressBlank = options.suppressBlank;
  mapped.supressTokens.assign(options.supressTokens.begin(), options.supressTokens.end());
  mapped.compressionRatioThreshold = options.compressionRatioThreshold;
  mapped.logProbThreshold = options.logProbThreshold;
  mapped.firstTokenLogProbThreshold = options.firstTokenLogProbThreshold;
  mapped.noSpeechThreshold = options.noSpeechThreshold;
  mapped.concurrentWorkerCount = options.concurrentWorkerCount;
  if (options.chunkingStrategy) {
    mapped.chunkingStrategy = *options.chunkingStrategy == WhisperChunkingStrategy::vad
                                  ? larkspur::ChunkingStrategy::vad
                                  : larkspur::ChunkingStrategy::none;
  }
  return mapped;
}

LarkspurWhisperEngine::LarkspurWhisperEngine(const WhisperEngineSettings& settings) {
  const larkspur::ModelComputeOptions compute{
      .melCompute = computeUnits(settings.computeOptions.melCompute),
      .audioEncoderCompute = computeUnits(settings.computeOptions.audioEncoderCompute),
      .textDecoderCompute = computeUnits(settings.computeOptions.textDecoderCompute),
      .prefillCompute = computeUnits(settings.computeOptions.prefillCompute)};
  larkspur_ = std::make_unique<larkspur::Larkspur>(
      std::nullopt, std::nullopt, std::nullopt, settings.modelFolder, settings.tokenizerFolder,
      compute, nullptr, nullptr, nullptr, nullptr, std::nullopt, nullptr, settings.verbose,
      logLevel(settings.logLevel), std::nullopt, std::nullopt, settings.download,
      settings.useBackgroundDownloadSession);
}

LarkspurWhisperEngine::~LarkspurWhisperEngine() = default;

std::vector<std::optional<std::vector<WhisperTranscription>>>
LarkspurWhisperEngine::transcribeArrays(const std::vector<std::vector<float>>& arrays,
                                        const WhisperDecodingOptions& options) {
  const auto outcomes = larkspur_->transcribeWithOptions(
      arrays, std::vector<std::optional<larkspur::DecodingOptions>>(arrays.size(),
                                                                    decodingOptions(options)));
  std::vector<std::optional<std::vector<WhisperTranscription>>> results;
  for (const auto& outcome : outcomes) {
    if (outcome.error) {
      try {
        std::rethrow_exception(outcome.error);
      } catch (const std::exception& error) {
        larkspurEngineLog().error("Whisper transcription of an array failed: %{public}s",
                                  std::string(error.what()));
      } catch (...) {
        larkspurEngineLog().error("Whisper transcription of an array failed");
      }
      results.push_back(std::nullopt);
    } else {
      results.push_back(transcriptionsOf(outcome.results));
    }
  }
  return results;
}

std::vector<WhisperTranscription> LarkspurWhisperEngine::transcribeFile(
    const std::filesystem::path& audioPath, const WhisperDecodingOptions& options,
    std::stop_token stop) {
  return transcriptionsOf(
      larkspur_->transcribeFile(audioPath, decodingOptions(options), nullptr, std::move(stop)));
}

}  // namespace sayl
