#include <algorithm>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/common/transcription_language_hint.h"
#include "app/text/engine_text_sanitizer.h"
#include "app/transcription/engine_transcription_service_internal.h"
#include "app/transcription/max_model_language.h"
#include "app/transcription/model_manager_error.h"
#include "app/transcription/split_at_quiet_points.h"
#include "app/transcription/transcription_error.h"
#include "engine/foundation/audio_converter.h"
#include "platform/error/error.h"
#include "platform/log/logger.h"

namespace sayl {
namespace {

constexpr int cohereSampleRate = 16000;
constexpr int cohereMaxNewTokens = 108;
constexpr int cohereNoRepeatNgramSize = 3;
constexpr float cohereRepetitionPenalty = 1.1f;
// The decoder's positions: prompt and generated ids together.
constexpr int cohereDecoderPositions = 108;
constexpr int cohereMaxSeconds = 20;

std::string_view trimmedWhitespace(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

}  // namespace

CohereLanguage EngineTranscriptionService::maxModelLanguage() const {
  return maxModelLanguageCode(defaults_, environment_.localeLanguage());
}

QCoro::Task<void> EngineTranscriptionService::loadCohere(EngineProgressHandler progress) {
  if (environment_.physicalMemory < cohereMinimumMemory) {
    throw TranscriptionError::modelLoadFailed(cohereNeedsMoreMemoryMessage);
  }
  if (progress) progress(0.3);
  const auto folder = corvaneEngineDirectory(environment_.corvaneModelsDirectory,
                                             CorvaneEngine::of(CorvaneEngine::Kind::cohere));
  auto load = onBatchEngine([pipeline = coherePipeline_, folder] {
    return pipeline->loadModels(folder, CohereDecoderVariant::v2);
  });
  std::shared_ptr<CohereModelSet> models = co_await std::move(load);
  cohereModels_ = models;
  if (progress) progress(0.9);

  auto warmUp = onBatchEngine([pipeline = coherePipeline_, models, language = maxModelLanguage()] {
    try {
      pipeline->transcribeSegment(std::vector<float>(16000, 0.0f), *models, language, 1,
                                  cohereNoRepeatNgramSize, cohereRepetitionPenalty);
    } catch (const std::exception& error) {
      transcriptionServiceLog().debug("Cohere warm-up failed: %{public}s", error.what());
    }
  });
  co_await std::move(warmUp);
}

QCoro::Task<TranscriptionResult> EngineTranscriptionService::transcribeWithCohere(
    std::filesystem::path url, std::stop_token stop) {
  if (!cohereModels_) throw TranscriptionError::noModelLoaded();
  const auto models = cohereModels_;
  auto convert = onBatchEngine([url] { return corvane::AudioConverter().resampleAudioFile(url); });
  std::vector<float> samples = co_await std::move(convert);

  auto transcribe = transcribeCohereSamples(std::move(samples), models, cohereMaxSeconds, stop);
  const std::vector<std::string> pieces = co_await std::move(transcribe);
  std::string text;
  for (const std::string& piece : pieces) {
    if (!text.empty()) text += ' ';
    text += piece;
  }
  TranscriptionResult result;
  result.language = languageHint_.recordLanguage(cohereLanguageCode(maxModelLanguage()));
  result.text = sanitizeEngineText(text, false);
  co_return result;
}

QCoro::Task<std::vector<std::string>> EngineTranscriptionService::transcribeCohereSamples(
    std::vector<float> samples, std::shared_ptr<CohereModelSet> models, int maxSeconds,
    std::stop_token stop) {
  const CohereLanguage language = maxModelLanguage();
  const std::vector<std::vector<float>> pieces =
      splitAtQuietPoints(samples, cohereSampleRate, maxSeconds);
  // A decode that used every position the prompt left was cut off, not finished.
  const auto pipeline = coherePipeline_;
  const int cutOffIds = cohereDecoderPositions + 1 - pipeline->decoderPromptLength(language);

  std::vector<std::string> texts;
  for (const std::vector<float>& piece : pieces) {
    if (stop.stop_requested()) throw platform::CancellationError();
    auto decode = onBatchEngine([pipeline, models, &piece, language] {
      return pipeline->transcribeSegment(piece, *models, language, cohereMaxNewTokens,
                                         cohereNoRepeatNgramSize, cohereRepetitionPenalty);
    });
    const CohereSegmentResult decoded = co_await std::move(decode);
    const int halfSeconds = maxSeconds / 2;
    if (static_cast<int>(decoded.tokenIds.size()) >= cutOffIds && maxSeconds >= 10 &&
        static_cast<std::size_t>(halfSeconds) * cohereSampleRate < piece.size()) {
      auto again = transcribeCohereSamples(piece, models, halfSeconds, stop);
      const std::vector<std::string> halves = co_await std::move(again);
      texts.insert(texts.end(), halves.begin(), halves.end());
      continue;
    }
    const std::string_view trimmed = trimmedWhitespace(decoded.text);
    if (!trimmed.empty()) texts.emplace_back(trimmed);
  }
  co_return texts;
}

}  // namespace sayl
