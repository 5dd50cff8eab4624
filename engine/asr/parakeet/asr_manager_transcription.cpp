#include <chrono>
#include <cmath>
#include <exception>

#include "engine/asr/parakeet/asr_manager.h"
#include "engine/asr/parakeet/asr_manager_installed.h"
#include "engine/asr/parakeet/chunk_processor.h"
#include "engine/foundation/array_audio_sample_source.h"
#include "engine/foundation/asr_constants.h"
#include "engine/foundation/asr_error.h"
#include "engine/foundation/audio_converter.h"
#include "engine/foundation/audio_source_factory.h"
#include "platform/audio/audio_file.h"
#include "platform/audio/pcm_buffer.h"
#include "platform/text/characters.h"

namespace corvane {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

bool isBlankText(std::string_view text) { return platform::text::trimmingWhitespace(text).empty(); }

// The length of `frames` at `sourceRate` once resampled to `targetRate`, rounded up. Whole rates
// are computed exactly: 30 s at 44.1 kHz is exactly 480000 samples at 16 kHz, and a floating-point
// product a hair above it must not push such a file over a streaming threshold of 480000.
std::int64_t resampledLength(std::uint64_t frames, double sourceRate, int targetRate) {
  const auto wholeRate = static_cast<std::int64_t>(sourceRate);
  if (static_cast<double>(wholeRate) == sourceRate && wholeRate > 0) {
    const auto numerator = static_cast<std::int64_t>(frames) * targetRate;
    return (numerator + wholeRate - 1) / wholeRate;
  }
  return static_cast<std::int64_t>(
      std::ceil(static_cast<double>(frames) * (targetRate / sourceRate)));
}

}  // namespace

ASRResult AsrManager::finishingProgress(std::int64_t sampleCount,
                                        const std::function<ASRResult()>& work) {
  const bool reportsProgress = sampleCount > windowSamples;
  if (reportsProgress) progressEmitter_->progressStream();
  try {
    ASRResult result = work();
    if (reportsProgress) progressEmitter_->finish();
    return result;
  } catch (...) {
    if (reportsProgress) progressEmitter_->finishWithError(std::current_exception());
    throw;
  }
}

ASRResult AsrManager::transcribeSamples(std::span<const float> samples,
                                        TdtDecoderState& decoderState,
                                        std::optional<Language> language, std::stop_token stop) {
  return finishingProgress(static_cast<std::int64_t>(samples.size()), [&] {
    return transcribeWithState(samples, decoderState, language, stop);
  });
}

ASRResult AsrManager::transcribeBuffer(const platform::audio::PcmBuffer& buffer,
                                       TdtDecoderState& decoderState,
                                       std::optional<Language> language, std::stop_token stop) {
  const std::vector<float> samples =
      audioConverter_->matchesTargetFormat(*buffer.format())
          ? AudioConverter::extractFloatArray(buffer)
          : audioConverter_->convertBuffer(buffer, audioConverter_->targetFormat());
  return transcribeSamples(samples, decoderState, language, stop);
}

ASRResult AsrManager::transcribeFile(const std::filesystem::path& file,
                                     TdtDecoderState& decoderState,
                                     std::optional<Language> language, std::stop_token stop) {
  if (config_.streamingEnabled) {
    std::int64_t length = 0;
    {
      const platform::audio::AudioFileReader reader(file);
      length = resampledLength(reader.lengthInFrames(), reader.processingFormat()->sampleRate,
                               config_.sampleRate);
    }
    if (length > config_.streamingThreshold) {
      return transcribeFileStreaming(file, language, stop);
    }
  }
  const std::vector<float> samples = audioConverter_->resampleAudioFile(file);
  return transcribeSamples(samples, decoderState, language, stop);
}

ASRResult AsrManager::transcribeFileStreaming(const std::filesystem::path& file,
                                              std::optional<Language> language,
                                              std::stop_token stop) {
  if (!isAvailable()) throw ASRError::notInitialized();
  const Clock::time_point startTime = Clock::now();
  const AudioSourceFactory factory;
  auto source = std::make_shared<const DiskBackedAudioSampleSource>(
      factory.makeDiskBackedSource(file, config_.sampleRate).source);
  // The temporary sample file goes on every outcome, the early refusal included.
  struct Cleanup {
    const DiskBackedAudioSampleSource& source;
    ~Cleanup() { source.cleanup(); }
  } const cleanup{*source};
  const std::int64_t sampleCount = source->sampleCount();
  if (sampleCount < ASRConstants::minimumSamples(config_.sampleRate)) {
    throw ASRError::invalidAudioData();
  }
  return finishingProgress(sampleCount,
                           [&] { return transcribeChunked(source, startTime, language, stop); });
}

ASRResult AsrManager::transcribeChunked(std::shared_ptr<const AudioSampleSource> source,
                                        std::chrono::steady_clock::time_point startTime,
                                        std::optional<Language> language, std::stop_token stop) {
  const ChunkProcessor processor = ChunkProcessor::standard(std::move(source));
  return processor.process(*this, startTime, relayProgress(), language, stop);
}

ASRResult AsrManager::transcribeWithState(std::span<const float> samples,
                                          TdtDecoderState& decoderState,
                                          std::optional<Language> language, std::stop_token stop) {
  if (!isAvailable()) throw ASRError::notInitialized();
  const auto sampleCount = static_cast<std::int64_t>(samples.size());
  if (sampleCount < ASRConstants::minimumSamples(config_.sampleRate)) {
    throw ASRError::invalidAudioData();
  }
  const Clock::time_point startTime = Clock::now();

  if (sampleCount > windowSamples) {
    auto source = std::make_shared<const ArrayAudioSampleSource>(
        std::vector<float>(samples.begin(), samples.end()));
    return transcribeChunked(std::move(source), startTime, language, stop);
  }

  std::vector<float> window(samples.begin(), samples.end());
  const int validLength = padToWholeFrames(window, true);
  if (window.size() < static_cast<std::size_t>(windowSamples)) window.resize(windowSamples, 0.0f);

  InferencePassOptions options;
  options.validSampleCount = validLength;
  options.isLastChunk = true;
  options.language = language;
  const InferenceResult decoded = decodeWithLengthPolicyRetry(window, options, decoderState, stop);
  const TdtHypothesis& hypothesis = decoded.hypothesis;

  ASRResult result;
  result.processingTime = secondsSince(startTime);
  result.text = convertTokensToText(hypothesis.ySequence);
  result.tokenTimings = buildTokenTimings(hypothesis.ySequence, hypothesis.timestamps,
                                          hypothesis.tokenConfidences, hypothesis.tokenDurations);
  result.confidence = calculateConfidence(static_cast<int>(hypothesis.ySequence.size()),
                                          isBlankText(result.text), hypothesis.tokenConfidences);
  result.duration = static_cast<double>(sampleCount) / config_.sampleRate;
  return result;
}

}  // namespace corvane
