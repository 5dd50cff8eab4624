#include <filesystem>

#include "platform/audio/pcm_buffer.h"
#include "platform/error/error.h"
#include "whisper/core/whisper_error.h"
#include "whisper/decoding/audio_encoder.h"
#include "whisper/decoding/audio_processing.h"
#include "whisper/decoding/constants.h"
#include "whisper/decoding/feature_extractor.h"
#include "whisper/decoding/token_sampler.h"
#include "whisper/decoding/whisper_tokenizer.h"
#include "whisper/shell/audio_file_loading.h"
#include "whisper/shell/larkspur.h"

namespace larkspur {

using ferrowind::Logging;
using ferrowind::ModelState;
using ferrowind::WhisperError;
using ferrowind::WhisperErrorKind;

Larkspur::LanguageDetection Larkspur::detectLanguage(const std::filesystem::path& audioPath,
                                                     std::stop_token stop) {
  // The first window is all the decoder's language step looks at.
  auto buffer = loadAudio(audioPath, AudioInputConfig::SumChannels{}, 0.0, 30.0);
  const std::vector<float> samples = convertBufferToArray(*buffer, 1024);
  return detectLangauge(samples, stop);
}

Larkspur::LanguageDetection Larkspur::detectLangauge(std::span<const float> audioArray,
                                                     std::stop_token stop) {
  {
    const std::lock_guard lock(loadMutex_);
    if (modelState_ != ModelState::loaded) loadModels(false, stop);
  }
  if (!textDecoder_->isModelMultilingual()) {
    throw WhisperError(WhisperErrorKind::decodingFailed,
                       "Language detection not supported for this model");
  }
  if (!tokenizer_) {
    throw WhisperError(WhisperErrorKind::tokenizerUnavailable, "Tokenizer is unavailable");
  }
  DecodingOptions options;
  options.verbose = Logging::shared().logLevel() != Logging::LogLevel::none;
  const SpecialTokens& special = tokenizer_->specialTokens();
  DecodingInputs inputs = textDecoder_->prepareDecoderInputs({special.startOfTranscriptToken});
  const std::int64_t windowSamples =
      featureExtractor_->windowSamples().value_or(Constants::defaultWindowSamples);
  const MultiArray window = audioProcessor_->padOrTrim(audioArray, 0, windowSamples);
  if (!window) throw WhisperError(WhisperErrorKind::transcriptionFailed, "Audio samples are nil");
  const MultiArray mel = featureExtractor_->logMelSpectrogram(window, stop);
  if (!mel) throw WhisperError(WhisperErrorKind::transcriptionFailed, "Mel output is nil");
  const MultiArray encoded = audioEncoder_->encodeFeatures(mel, stop);
  if (!encoded) throw WhisperError(WhisperErrorKind::transcriptionFailed, "Encoder output is nil");
  GreedyTokenSampler sampler(0, special.endToken, options);
  DecodingResult result;
  try {
    result = textDecoder_->detectLanguage(encoded, inputs, sampler, options, 0, stop);
  } catch (const platform::CancellationError&) {
    throw;
  } catch (const std::exception& error) {
    Logging::error("Language detection failed:", error.what());
    throw WhisperError(WhisperErrorKind::decodingFailed, "Language detection failed");
  }
  return {result.language, result.languageProbs};
}

}  // namespace larkspur
